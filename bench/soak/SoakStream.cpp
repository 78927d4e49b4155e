// Day-long logging: streams live readings from the stand-in meter through
// the virtual CP2110 cable and the real main window as fast as the link
// carries them, then checks that every reading became exactly one
// row and one chart point, in order, with no gap in `No`. Prints readings/s,
// resident memory, bytes per row and the longest main-thread stall.
// Not a test: run it by hand (under Xvfb, or with QT_QPA_PLATFORM=offscreen).
//   ohmwise_soak [READINGS] [STREAM_PERIOD_MS]
// The frame timer takes one frame per 10 ms tick and the receive queue
// refuses chunks beyond 100 bytes, and a 9600-baud line carries about 45
// live frames a second: periods under about 25 ms (the default) lose
// readings by design.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "app/uMain.h"
#include "bench/ProcessStatus.h"
#include "bench/soak/MeterFrames.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "records/RecordTable.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"

namespace {

using namespace ohmwise;
using bench::StatusKib;
using ohmwise::app::testing::ConsoleWindow;
using Clock = std::chrono::steady_clock;

// The stand-in meter, letting through exactly `limit` live readings (code
// 02) and everything else it sends. Transmit hands out whole frames.
class CountedMeter : public sim::MeterLink {
public:
    CountedMeter(std::shared_ptr<sim::StandInMeter> meter, int64_t limit)
        : meter_(std::move(meter)), limit_(limit) {}

    uint32_t BaudRate() const override { return meter_->BaudRate(); }
    void Receive(std::span<const uint8_t> bytes) override { meter_->Receive(bytes); }

    std::vector<uint8_t> Transmit(sim::SimClock::time_point now) override {
        const std::vector<uint8_t> bytes = meter_->Transmit(now);
        std::vector<uint8_t> out;
        const size_t at = bench::ForEachFrame(bytes, [&](std::span<const uint8_t> frame) {
            const bool live = frame[4] == 0x02;
            std::lock_guard lock(mutex_);
            if (!live || sent_ < limit_) {
                out.insert(out.end(), frame.begin(), frame.end());
                if (live) ++sent_;
            }
        });
        // Anything that is no whole frame passes unchanged.
        out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.end());
        return out;
    }

    int64_t Sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::shared_ptr<sim::StandInMeter> meter_;
    const int64_t limit_;
    mutable std::mutex mutex_;
    int64_t sent_ = 0;
};

// The longest time the main thread did not come back to its event loop,
// seen by a timer that wants to run every few milliseconds. On a loaded
// machine a gap can be time the thread waited for a core; the thread's own
// CPU time in the gap tells the console's share.
class StallWatch {
public:
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = since_.restart();
            const qint64 cpu = ThreadCpuUs();
            const qint64 busyMs = (cpu - cpuAtTickUs_) / 1000;
            cpuAtTickUs_ = cpu;
            if (gap - kTickMs > longestMs_) {
                longestMs_ = gap - kTickMs;
                longestAtMs_ = watched_.elapsed();
            }
            longestWarmMs_ = std::max(longestWarmMs_, gap - kTickMs);
            busiestWarmMs_ = std::max(busiestWarmMs_, busyMs);
        });
        since_.start();
        watched_.start();
        cpuAtTickUs_ = ThreadCpuUs();
        timer_.start(kTickMs);
    }
    qint64 LongestMs() const { return longestMs_; }
    // When the longest stall ended, in ms since the watch began.
    qint64 LongestAtMs() const { return longestAtMs_; }
    // Connecting and the first page of the chart stall once; what counts for
    // a day of logging is the longest stall after them.
    void Warm() {
        longestWarmMs_ = 0;
        busiestWarmMs_ = 0;
    }
    qint64 LongestWarmMs() const { return longestWarmMs_; }
    // The most CPU time the thread itself spent in one gap after warm-up.
    qint64 BusiestWarmMs() const { return busiestWarmMs_; }

private:
    static constexpr qint64 kTickMs = 5;
    QTimer timer_;
    QElapsedTimer since_;
    QElapsedTimer watched_;
    qint64 longestMs_ = 0;
    qint64 longestAtMs_ = 0;
    qint64 longestWarmMs_ = 0;
    qint64 busiestWarmMs_ = 0;
    qint64 cpuAtTickUs_ = 0;

    static qint64 ThreadCpuUs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    }
};

struct Outcome {
    int64_t rows = 0;
    int64_t points = 0;
    int64_t firstBadRow = -1;
};

// Rows numbered 1, 2, 3, ... and the point of row i at x = its `No`, from
// row `from` on (the rows before it were checked already).
Outcome Check(ConsoleWindow& window, qsizetype from = 0) {
    Outcome outcome;
    auto& table = window.DM().cdsRecords;
    auto& series = window.Series2();
    outcome.rows = table.RowCount();
    outcome.points = series.Count();
    const int noColumn = records::RecordTable::FieldIndex("No");
    for (qsizetype row = from; row < table.RowCount(); ++row) {
        const auto no = table.Integer(row, noColumn);
        const bool rowOk = no && *no == row + 1;
        const bool pointOk =
            row < series.Count() && series.Point(row).x == static_cast<double>(row + 1);
        if (!rowOk || !pointOk) {
            outcome.firstBadRow = row;
            break;
        }
    }
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t readings = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    const int periodMs = argc > 2 ? std::atoi(argv[2]) : 25;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvel DM");
    // The window journals every row: a folder of its own keeps a run's
    // journal out of the user's, where the next console would offer to
    // restore a soak's million rows.
    QTemporaryDir stateHome;
    if (!stateHome.isValid()) {
        std::fprintf(stderr, "soak: cannot create a temporary folder\n");
        return 1;
    }
    qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());

    auto bus = std::make_shared<platform::hid::VirtualHidBus>();
    auto previousBus = platform::hid::InstallBus(bus);
    sim::StandInMeterOptions meterOptions;
    meterOptions.streamPeriod = std::chrono::milliseconds(periodMs);
    auto meter =
        std::make_shared<CountedMeter>(std::make_shared<sim::StandInMeter>(meterOptions), readings);
    sim::chips::VirtualCp2110::Options chipOptions;
    chipOptions.path = "vhid:soak";
    chipOptions.pumpInterval = std::chrono::milliseconds(1);
    sim::chips::VirtualCp2110 cable(meter, chipOptions);
    cable.Plug(*bus);
    platform::dialogs::ScriptedDialogs dialogs;

    int result = 0;
    {
        ConsoleWindow window;
        window.show();
        QApplication::processEvents();
        const long rssBefore = StatusKib("VmRSS:");
        StallWatch stalls;
        const auto began = Clock::now();
        window.actConnExecute();
        if (!window.DeviceSelector1().Actived()) {
            std::fprintf(stderr, "soak: the cable did not open\n");
            return 1;
        }
        auto lastReport = began;
        auto lastProgress = began;
        qsizetype rowsSeen = 0;
        qsizetype rowsChecked = 0;
        // Caches that fill once (glyphs, pixmaps, the chart's first page)
        // are not growth per row: the steady rate is taken from here on.
        const qsizetype warmRows = std::min<qsizetype>(2000, readings / 5);
        long rssWarm = 0;
        qsizetype rowsWarm = 0;
        // Done once every reading the meter sent has become a row and the
        // queue has run dry. The stall watch's timer wakes the wait every few
        // milliseconds; a loop that did not wait would take a core from the
        // console and the meter.
        while (meter->Sent() < readings || window.DM().cdsRecords.RowCount() < meter->Sent() ||
               !window.Assembler().FReciveSL.Empty()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto now = Clock::now();
            // The running figures let a run that is cut short still tell
            // how far it got sound.
            if (now - lastReport > std::chrono::seconds(10)) {
                lastReport = now;
                const Outcome sofar = Check(window, rowsChecked);
                if (sofar.firstBadRow < 0) rowsChecked = std::min(sofar.rows, sofar.points);
                const long rss = StatusKib("VmRSS:");
                std::fprintf(
                    stderr,
                    "soak: %lld sent, %lld rows, %s, RSS %.1f MiB (%.0f B/row), "
                    "longest stall %lld ms (%lld after warm-up, busy %lld), "
                    "%llu reports dropped, %lld chunks refused\n",
                    static_cast<long long>(meter->Sent()), static_cast<long long>(sofar.rows),
                    sofar.firstBadRow < 0 ? "in order" : "OUT OF ORDER", rss / 1024.0,
                    sofar.rows ? (rss - rssBefore) * 1024.0 / static_cast<double>(sofar.rows) : 0.0,
                    static_cast<long long>(stalls.LongestMs()),
                    static_cast<long long>(stalls.LongestWarmMs()),
                    static_cast<long long>(stalls.BusiestWarmMs()),
                    static_cast<unsigned long long>(cable.Device()->DroppedInputs()),
                    static_cast<long long>(window.Assembler().RefusedChunks()));
            }
            if (window.DM().cdsRecords.RowCount() != rowsSeen) {
                rowsSeen = window.DM().cdsRecords.RowCount();
                lastProgress = now;
                if (rowsWarm == 0 && warmRows > 0 && rowsSeen >= warmRows) {
                    rssWarm = StatusKib("VmRSS:");
                    stalls.Warm();
                    rowsWarm = rowsSeen;
                }
            }
            // Readings that were lost never come: stop waiting for them.
            if (now - lastProgress > std::chrono::seconds(10)) break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        // Anything still on its way would show as an extra row.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const long rssAfter = StatusKib("VmRSS:");
        const Outcome outcome = Check(window);
        const int64_t sent = meter->Sent();

        std::printf("readings sent:        %lld\n", static_cast<long long>(sent));
        std::printf("rows / chart points:  %lld / %lld\n", static_cast<long long>(outcome.rows),
                    static_cast<long long>(outcome.points));
        std::printf("order and No:         %s\n",
                    outcome.firstBadRow < 0
                        ? "1..n without a gap"
                        : ("broken at row " + std::to_string(outcome.firstBadRow)).c_str());
        std::printf("readings/s:           %.0f (%.1f s)\n",
                    static_cast<double>(outcome.rows) / seconds, seconds);
        std::printf("RSS before/after:     %.1f / %.1f MiB (peak %.1f MiB)\n", rssBefore / 1024.0,
                    rssAfter / 1024.0, StatusKib("VmHWM:") / 1024.0);
        std::printf("RSS growth per row:   %.0f bytes\n",
                    outcome.rows
                        ? (rssAfter - rssBefore) * 1024.0 / static_cast<double>(outcome.rows)
                        : 0.0);
        if (rowsWarm > 0 && outcome.rows > rowsWarm) {
            std::printf("RSS growth per row after the first %lld rows: %.0f bytes\n",
                        static_cast<long long>(rowsWarm),
                        (rssAfter - rssWarm) * 1024.0 /
                            static_cast<double>(outcome.rows - rowsWarm));
        }
        std::printf("longest main-thread stall: %lld ms (ended %.1f s in)\n",
                    static_cast<long long>(stalls.LongestMs()), stalls.LongestAtMs() / 1000.0);
        if (rowsWarm > 0) {
            std::printf("longest stall after the first %lld rows: %lld ms, of which the "
                        "thread was busy at most %lld ms\n",
                        static_cast<long long>(rowsWarm),
                        static_cast<long long>(stalls.LongestWarmMs()),
                        static_cast<long long>(stalls.BusiestWarmMs()));
        }
        // A reader held up longer than the cable's queue of unread reports
        // lasts (64 reports, about 64 ms of a 9600-baud line) loses bytes,
        // and so does a receive queue over its limit: these tell a loss on
        // the way from one inside the console.
        std::printf("input reports dropped: %llu (the reader fell behind)\n",
                    static_cast<unsigned long long>(cable.Device()->DroppedInputs()));
        std::printf("chunks refused:        %lld (the receive queue was full)\n",
                    static_cast<long long>(window.Assembler().RefusedChunks()));
        const bool whole =
            outcome.rows == sent && outcome.points == sent && outcome.firstBadRow < 0;
        std::printf("%s\n", whole ? "nothing lost" : "READINGS LOST OR OUT OF ORDER");
        result = whole ? 0 : 1;
        window.actDisConnExecute();
    }
    cable.Unplug();
    platform::hid::InstallBus(previousBus);
    return result;
}
