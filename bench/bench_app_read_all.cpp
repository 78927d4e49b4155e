// "Read ALL Data" with 500 records in the stand-in meter, through the real
// window, the virtual CP2110 cable and the progress dialog: the time from
// the click to the last row in the grid, against the pace of one request per
// 100 ms tick after the previous reply plus the time of the link itself (one
// "Read Data in Index " round trip, measured the same way). Also counts
// requests that overlapped an unanswered one and records that never came.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <algorithm>
#include <thread>

#include "app/uMain.h"
#include "bench/BenchSupport.h"
#include "control/ui/RibbonBar.h"
#include "control/ui/SetProgressFrm.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/FrameRecorder.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"

namespace {

using namespace ohmwise;
using bench::Clock;
using ohmwise::app::testing::ConsoleWindow;
using ohmwise::app::testing::WaitUntil;

constexpr int kRecords = 500;
constexpr double kTickMs = control::ui::TSetProgressFrm::kTimerMs;

// Counts the recorded frames whose fifth byte is 0x0E; the size test keeps shorter frames from
// being read past their end.
size_t ReadRequests(const sim::FrameRecorder& recorder) {
    const auto frames = recorder.Frames();
    return size_t(std::count_if(frames.begin(), frames.end(),
                                [](const auto& f) { return f.size() > 4 && f[4] == 0x0E; }));
}

void BM_ReadAll500Records(benchmark::State& state) {
    bench::App();
    auto bus = std::make_shared<platform::hid::VirtualHidBus>();
    auto previous = platform::hid::InstallBus(bus);
    auto meter = std::make_shared<sim::StandInMeter>();
    std::vector<sim::Reading> readings(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        // Main values run from 1 to 500, so each record differs from the others.
        readings[size_t(i)].measureCode = 0x02;
        readings[size_t(i)].rangeCode = 4;
        readings[size_t(i)].main = {float(i + 1), 0, sim::ValueState::Number, 0};
    }
    meter->Preload(readings);
    // The recorder wraps the meter and is what the chip talks to, so requests can be counted from
    // the recorded frames.
    auto recorder = std::make_shared<sim::FrameRecorder>(meter);
    sim::chips::VirtualCp2110::Options options;
    options.path = "vhid:bench-read-all";
    sim::chips::VirtualCp2110 chip(recorder, options);
    chip.Plug(*bus);
    platform::dialogs::ScriptedDialogs dialogs;
    {
        // This block destroys the window before the chip is unplugged and the previous bus
        // returns.
        ConsoleWindow window;
        window.show();
        auto& ribbon = *window.findChild<control::ui::RibbonBar*>("dxRibbon1");
        auto& rows = window.DM().cdsRecords;
        window.actConnExecute();
        // A first row shows that the connection delivers readings before anything is measured.
        WaitUntil([&] { return rows.RowCount() > 0; }, std::chrono::seconds(10));
        window.findChild<QAbstractButton*>("btnCurentData")->click();
        ribbon.Button("btnQueryDataCount")->click();
        // The text must match kRecords; change both together.
        WaitUntil([&] { return ribbon.Editor("barEditDataCount")->text() == "500"; },
                  std::chrono::seconds(10));
        QApplication::processEvents();

        // The link: one read request to its row, ten times.
        std::vector<double> linkMs;
        ribbon.Editor("cxEdtReadIndex")->setText("1");
        for (int i = 0; i < 10; ++i) {
            // Each new row is taken as the answer to a request, here and in the loop below, so
            // rows from another source would distort the figures.
            const auto before = rows.RowCount();
            const auto start = Clock::now();
            ribbon.Button("btnReadIndex")->click();
            WaitUntil([&] { return rows.RowCount() > before; }, std::chrono::seconds(5));
            linkMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        // Of ten sorted times this takes the sixth, the upper of the two middle ones.
        const double link = bench::Percentile(linkMs, 0.5);

        for (auto _ : state) {
            // Drops the ten single reads above, which would otherwise count as requests and look
            // like overlaps.
            recorder->Clear();
            const auto before = rows.RowCount();
            size_t overlapped = 0;
            double totalMs = 0;
            Clock::time_point start;
            // Queued before the click that opens the progress dialog. The script captures locals
            // by reference, `start` among them, which is set just before the click.
            dialogs.modalScripts.push_back([&](QDialog&) {
                WaitUntil(
                    [&] {
                        const auto answered = size_t(rows.RowCount() - before);
                        // One request may be waiting for its answer: with 10 rows in, 11 requests
                        // are fine and 12 overlap. The counter rises at each poll that sees this,
                        // so it counts sightings, not separate requests.
                        if (ReadRequests(*recorder) > answered + 1) ++overlapped;
                        if (answered < size_t(kRecords)) return false;
                        // Taken as soon as the last row is seen, so closing the dialog is not
                        // timed. It stays 0 when the wait runs out first.
                        totalMs =
                            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                        return true;
                    },
                    std::chrono::seconds(120));
                return int(QDialog::Accepted);
            });
            start = Clock::now();
            ribbon.Button("btnReadAllData")->click();
            // 500 requests have 499 ticks between them, and the last reply adds one link time: at
            // 100 ms a tick that is 49,900 ms plus `link`.
            const double paced = (kRecords - 1) * kTickMs + link;
            state.counters["total_ms"] = totalMs;
            state.counters["paced_ms"] = paced;
            state.counters["link_ms"] = link;
            // Positive when the run was slower than the pace, negative when faster.
            state.counters["deviation_pct"] = 100.0 * (totalMs - paced) / paced;
            state.counters["overlapped"] = double(overlapped);
            state.counters["lost"] = double(kRecords - (rows.RowCount() - before));
            state.counters["requests"] = double(ReadRequests(*recorder));
        }
    }
    chip.Unplug();
    platform::hid::InstallBus(previous);
}
// One iteration is enough of a wait: at the 100 ms tick it takes about 50 seconds.
BENCHMARK(BM_ReadAll500Records)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
