// Importing a day's log in the window: a text file of a million rows, chosen
// in the import dialog and read into the grid and the chart, timed from the
// click to the window painted with the rows and the chart's trace on it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/uMain.h"
#include "bench/BenchSupport.h"
#include "chart/TrendChartView.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "records/RecordExport.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"
#include "records/ui/RecordGrid.h"
#include "records/ui/RecordGridArea.h"
#include "tests/app/AppTestSupport.h"

namespace {

using namespace ohmwise;
using bench::Clock;
using ohmwise::app::testing::ConsoleWindow;

constexpr int kRows = 1'000'000;
constexpr int kOverloadEvery = 997;  // rows in overload have no point
// Rows 0, 997, 1994 and so on are in overload, so the division rounds up to count row 0: 1,000,996
// / 997 gives 1004, leaving 998,996 points.
constexpr int kPoints = kRows - (kRows + kOverloadEvery - 1) / kOverloadEvery;

// Ten readings a second, half with a frequency, some in overload, written
// by the console's own export.
QString WriteLog(const QTemporaryDir& dir) {
    // Builds the whole table in memory and exports it in one go. An empty path tells the caller
    // that the export failed.
    records::RecordTable table(QLocale::system());
    // A thousand formatted sine values are reused in turn, which spares formatting a million
    // numbers. They stay within -5 and 5, inside the range of -6 to 6 given to the rows.
    std::vector<std::string> mains;
    for (int i = 0; i < 1000; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", std::sin(i) * 5);
        mains.emplace_back(text);
    }
    const auto start = decode::WallClock::now();
    for (int i = 0; i < kRows; ++i) {
        const std::string_view main = i % kOverloadEvery == 0
                                          ? std::string_view("OL")
                                          : std::string_view(mains[size_t(i % 1000)]);
        // Stamps are 100 ms apart, so the last row lies 99,999.9 seconds, nearly 28 hours, after
        // the first. Only odd rows mark the auxiliary reading as present, though its text is
        // filled in for all.
        table.AppendRecord({.stamp = start + std::chrono::milliseconds(100LL * i),
                            .rangeMin = -6,
                            .rangeMax = 6,
                            .mainText = std::string(main),
                            .mainUnit = "VDC",
                            .auxPresent = (i & 1) != 0,
                            .auxText = "50.00",
                            .auxUnit = "Hz",
                            .remark = i % 100 == 0 ? "*" : ""});
    }
    const QString path = dir.filePath(QStringLiteral("day.txt"));
    if (!records::ExportRecords(table, path).written) return {};
    return path;
}

void BM_ImportMillionRowsInWindow(benchmark::State& state) {
    bench::App();
    // Deletes its folder when it goes out of scope, so it has to live until the last import is
    // done.
    QTemporaryDir dir;
    const QString path = WriteLog(dir);
    if (path.isEmpty()) {
        state.SkipWithError("export failed");
        return;
    }
    // The window gets a virtual bus with nothing plugged in; the previous bus is put back at the
    // end.
    auto bus = std::make_shared<platform::hid::VirtualHidBus>();
    auto previous = platform::hid::InstallBus(bus);
    platform::dialogs::ScriptedDialogs dialogs;
    std::vector<double> ms;
    qsizetype rows = 0, gridRows = 0, points = 0, shownPoints = 0;
    for (auto _ : state) {
        // Each run starts with a new window, built and painted before the clock starts. The
        // benchmark's own time includes that work, so the click_to_painted counters are the
        // figures to read.
        ConsoleWindow window;
        window.show();
        (void)window.grab();
        // Queued before the click, because click() runs the button's handlers before it returns.
        dialogs.fileNames.push_back(path);
        const auto start = Clock::now();
        window.findChild<QToolButton*>(QStringLiteral("spBtnImport"))->click();
        QApplication::processEvents();
        (void)window.grab();  // the window painted with the rows and the trace
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        rows = window.DM().cdsRecords.RowCount();
        gridRows = window.findChild<records::ui::RecordGridArea*>(QStringLiteral("pnlGrid"))
                       ->DBGridEh1->View()
                       ->model()
                       ->rowCount();
        // The full series is checked against kPoints below; the count in the chart view's own
        // series is only reported.
        points = window.Series2().Count();
        shownPoints = window.findChild<chart::TrendChartView*>()->Series2->Count();
    }
    // The counts are overwritten in each run, so this checks the last one. The last information
    // box, if there was one, is printed to help explain a mismatch.
    if (rows != kRows || points != kPoints) {
        std::fprintf(stderr, "rows %lld points %lld: %s\n", static_cast<long long>(rows),
                     static_cast<long long>(points),
                     dialogs.informations.empty() ? "" : qPrintable(dialogs.informations.back()));
        state.SkipWithError("rows or points missing");
    }
    // With three runs, 0.5 picks the middle time and 1.0 the longest.
    state.counters["click_to_painted_p50_ms"] = bench::Percentile(ms, 0.5);
    state.counters["click_to_painted_max_ms"] = bench::Percentile(ms, 1.0);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["grid_rows_shown"] = static_cast<double>(gridRows);
    state.counters["points"] = static_cast<double>(points);
    state.counters["points_on_page"] = static_cast<double>(shownPoints);
    platform::hid::InstallBus(previous);
}
BENCHMARK(BM_ImportMillionRowsInWindow)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
