// What the record journal adds per row: a live row and its chart point
// appended with the journal attached, against the same without it. The
// journal file lives in a temporary folder; the timed flushes of a running
// console are replaced by writing out every 64 KiB (the journal's own
// threshold) plus one flush at the end, so the figure is CPU and write cost,
// not waiting.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QLocale>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "records/RecordJournal.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"

namespace {

using ohmwise::records::RecordJournal;
using ohmwise::records::RecordTable;
using ohmwise::records::TrendSeries;
using WallClock = ohmwise::decode::WallClock;

constexpr int kRows = 200'000;

void AppendLive(RecordTable& table, TrendSeries& series) {
    const auto start = WallClock::now();
    for (int i = 0; i < kRows; ++i) {
        const int32_t no = table.AppendRecord({.stamp = start + std::chrono::milliseconds(100) * i,
                                               .rangeMin = -6,
                                               .rangeMax = 6,
                                               .mainText = i % 2 ? "1.2345" : "-0.0012",
                                               .mainUnit = "VDC",
                                               .auxPresent = (i & 1) != 0,
                                               .auxText = "50.00",
                                               .auxUnit = "Hz"});
        series.AddTrendPoint(no, i * 0.001, "12:34:56\r\n23/01/05", true);
    }
}

void BM_AppendWithJournal(benchmark::State& state) {
    // The journal's flush timer lives in the application's thread, as in the console.
    ohmwise::bench::App();
    const bool journaled = state.range(0) != 0;
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/ohmwise/records.journal").toStdString();
    double bytesPerRow = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<RecordTable>(QLocale::c());
        auto series = std::make_unique<TrendSeries>(QLocale::c());
        std::unique_ptr<RecordJournal> journal;
        if (journaled) {
            std::string why;
            journal = RecordJournal::Open(path, &why);
            if (!journal) state.SkipWithError(why.c_str());
            journal->Discard();
            journal->Attach(*table, *series);
        }
        state.ResumeTiming();

        AppendLive(*table, *series);
        if (journal) journal->Flush(false);

        state.PauseTiming();
        if (journal) {
            bytesPerRow = static_cast<double>(std::filesystem::file_size(path)) / kRows;
            journal.reset();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["journal_bytes_per_row"] = bytesPerRow;
}
BENCHMARK(BM_AppendWithJournal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Restoring a crashed run of 200,000 rows and points.
void BM_RestoreJournal(benchmark::State& state) {
    ohmwise::bench::App();
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/ohmwise/records.journal").toStdString();
    {
        RecordTable table(QLocale::c());
        TrendSeries series(QLocale::c());
        std::string why;
        auto journal = RecordJournal::Open(path, &why);
        journal->Discard();
        journal->Attach(table, series);
        AppendLive(table, series);
    }
    for (auto _ : state) {
        RecordTable table(QLocale::c());
        TrendSeries series(QLocale::c());
        std::string why;
        auto journal = RecordJournal::Open(path, &why);
        journal->Restore(table, series);
        if (table.RowCount() != kRows) state.SkipWithError("rows lost");
        // Gone without the clean mark: the file stays as it is for the next round.
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RestoreJournal)->Unit(benchmark::kMillisecond);

}  // namespace
