// Ten million readings through everything below the widgets, as fast as it
// goes: the console's object graph (app/Console: pump, assembler,
// dispatcher, decoders, record table, trend series, journal) takes live
// frames of the stand-in meter chunk by chunk, with no window and no cable.
// Checks that every reading became one row and one chart point, numbered
// 1..n without a gap, and that the journal holds every row; prints the time
// and the resident memory per record. Not a test: run it by hand.
//   ohmwise_deep_soak [READINGS]
// The cable's line would carry about 45 readings a second; this leaves it
// out, so what it measures is the console's own cost per reading.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Console.h"
#include "bench/ProcessStatus.h"
#include "bench/soak/MeterFrames.h"
#include "records/RecordJournal.h"
#include "records/RecordTable.h"
#include "sim/StandInMeter.h"

namespace {

using namespace ohmwise;
using bench::StatusKib;
using Clock = std::chrono::steady_clock;
using Frame = std::vector<uint8_t>;

// Live-reading frames (code 02) of the stand-in meter, cut out of what it
// transmits as its clock runs.
std::vector<Frame> LiveFrames(size_t count) {
    sim::StandInMeterOptions options;
    options.streamPeriod = std::chrono::milliseconds(1);
    options.streamBurstLimit = 1;
    sim::StandInMeter meter(options);
    // The stream switch (code 0A) on: AB CD, length 4, 0A 01, checksum 000F.
    const uint8_t startStream[] = {0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x0F, 0x00};
    meter.Receive(startStream);
    std::vector<Frame> frames;
    sim::SimClock::time_point now = sim::SimClock::now();
    while (frames.size() < count) {
        now += std::chrono::milliseconds(1);
        const std::vector<uint8_t> bytes = meter.Transmit(now);
        bench::ForEachFrame(bytes, [&](std::span<const uint8_t> frame) {
            if (frame[4] == 0x02) frames.emplace_back(frame.begin(), frame.end());
        });
    }
    return frames;
}

// The first row whose `No` is not its place (1-based), or -1.
qsizetype FirstBadRow(records::RecordTable& table, const records::TrendSeries& series) {
    const int noColumn = records::RecordTable::FieldIndex("No");
    for (qsizetype row = 0; row < table.RowCount(); ++row) {
        const auto no = table.Integer(row, noColumn);
        if (!no || *no != row + 1 || row >= series.Count() ||
            series.Point(row).x != static_cast<double>(row + 1)) {
            return row;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t readings = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    if (readings <= 0) {
        std::fprintf(stderr, "usage: ohmwise_deep_soak [READINGS]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    // The journal and the settings of a run stay out of the user's.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "deep soak: cannot create a temporary folder\n");
        return 1;
    }
    qputenv("XDG_STATE_HOME", home.filePath("state").toUtf8());
    app::WindowOptions options;
    control::AppFolders folders =
        control::LocateAppFolders(QCoreApplication::applicationDirPath().toStdString());
    folders.settingsFolder = home.filePath("settings").toStdString();
    options.folders = folders;
    // No language file beside the bench: the designed texts serve.
    options.warn = [](const QString&) {};

    // A cycle of distinct readings; the same values come back only after it.
    const std::vector<Frame> frames = LiveFrames(4096);
    const std::string journalPath = records::RecordJournal::DefaultPath();
    int result = 0;
    {
        app::Console console(options);
        console.Pump().EnableFrameTimer(true);
        auto& table = console.DM().cdsRecords;
        const long rssBefore = StatusKib("VmRSS:");
        const auto began = Clock::now();
        auto lastReport = began;
        for (int64_t i = 0; i < readings; ++i) {
            const Frame& frame = frames[static_cast<size_t>(i) % frames.size()];
            console.Pump().OnChunk(frame.data(), static_cast<int32_t>(frame.size()));
            console.Pump().tmr1Timer();
            // The journal's flush timer and the pump's posted ticks run here,
            // as the event loop would run them between chunks.
            if ((i & 1023) == 1023) {
                QCoreApplication::processEvents();
                const auto now = Clock::now();
                if (now - lastReport > std::chrono::seconds(10)) {
                    lastReport = now;
                    std::fprintf(stderr, "deep soak: %lld readings, %lld rows, RSS %.1f MiB\n",
                                 static_cast<long long>(i + 1),
                                 static_cast<long long>(table.RowCount()),
                                 StatusKib("VmRSS:") / 1024.0);
                }
            }
        }
        QCoreApplication::processEvents();
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        const long rssAfter = StatusKib("VmRSS:");
        const qsizetype rows = table.RowCount();
        const qsizetype points = console.Series2().Count();
        const qsizetype bad = FirstBadRow(table, console.Series2());
        std::printf("readings fed:          %lld\n", static_cast<long long>(readings));
        std::printf("rows / chart points:   %lld / %lld\n", static_cast<long long>(rows),
                    static_cast<long long>(points));
        std::printf(
            "order and No:          %s\n",
            bad < 0 ? "1..n without a gap" : ("broken at row " + std::to_string(bad)).c_str());
        std::printf("time:                  %.1f s, %.2f us per reading\n", seconds,
                    seconds * 1e6 / static_cast<double>(readings));
        std::printf("RSS before/after:      %.1f / %.1f MiB (peak %.1f MiB)\n", rssBefore / 1024.0,
                    rssAfter / 1024.0, StatusKib("VmHWM:") / 1024.0);
        std::printf("RSS growth per record: %.1f bytes (table, series and journal buffer)\n",
                    (rssAfter - rssBefore) * 1024.0 / static_cast<double>(readings));
        result = rows == readings && points == readings && bad < 0 ? 0 : 1;
    }
    // The console has closed its journal; reading it back shows what a
    // restore would find.
    std::string why;
    const auto journal = records::RecordJournal::Open(journalPath, &why);
    const uint64_t journalled = journal ? journal->Found().rows : 0;
    std::printf("journal rows:          %llu%s\n", static_cast<unsigned long long>(journalled),
                journal ? "" : (" (" + why + ")").c_str());
    if (journalled != static_cast<uint64_t>(readings)) result = 1;
    std::printf("%s\n", result == 0 ? "nothing lost" : "READINGS LOST OR OUT OF ORDER");
    return result;
}
