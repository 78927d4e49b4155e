// The record table and the trend series under a long recording session: a
// million decoded rows, a million chart points, and paging through them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QLocale>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "records/RecordTable.h"
#include "records/TrendSeries.h"

namespace {

using ohmwise::records::RecordTable;
using ohmwise::records::TrendSeries;
using WallClock = ohmwise::decode::WallClock;

constexpr int kRows = 1'000'000;
constexpr const char* kLabel = "12:34:56\r\n23/01/05";

// Bytes the allocator has handed out and not taken back: what the
// containers hold, with the allocator's own headers, whatever pages earlier
// benchmarks left behind.
size_t LiveHeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Resident set size from /proc/self/statm (second field, in pages).
size_t ResidentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

long MinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Main texts as the decoder formats them ("1.2345"), auxiliary ones ("50.00").
std::vector<std::string> Texts(const char* format, double scale) {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, format, std::sin(i) * scale);
        texts.emplace_back(text);
    }
    return texts;
}

void AppendRows(RecordTable& table, const std::vector<std::string>& mains,
                const std::vector<std::string>& auxes) {
    const auto start = WallClock::now();
    for (int i = 0; i < kRows; ++i) {
        const bool auxPresent = (i & 1) != 0;  // half the readings carry a frequency
        const char* remark = (i % 10 == 0) ? "*" : "";
        table.AppendRecord({.stamp = start + std::chrono::milliseconds(100) * i,
                            .rangeMin = -6,
                            .rangeMax = 6,
                            .mainText = mains[static_cast<size_t>(i % 1000)],
                            .mainUnit = "VDC",
                            .auxPresent = auxPresent,
                            .auxText = auxes[static_cast<size_t>(i % 1000)],
                            .auxUnit = "Hz",
                            .remark = remark});
    }
}

void BM_AppendRecord(benchmark::State& state) {
    const auto mains = Texts("%.4f", 6.0);
    const auto auxes = Texts("%.2f", 60.0);
    double rssPerRow = 0;
    double ownPerRow = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<RecordTable>(QLocale::c());
        const size_t before = ResidentBytes();
        state.ResumeTiming();

        AppendRows(*table, mains, auxes);

        state.PauseTiming();
        if (table->RowCount() != kRows) state.SkipWithError("rows lost");
        // The largest figure over the iterations: later ones may reuse pages
        // that the allocator kept from the one before.
        rssPerRow = std::max(rssPerRow, static_cast<double>(ResidentBytes() - before) / kRows);
        ownPerRow = static_cast<double>(table->MemoryBytes()) / kRows;
        table.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["bytes_per_row"] = rssPerRow;
    state.counters["bytes_per_row_own"] = ownPerRow;
}
BENCHMARK(BM_AppendRecord)->Unit(benchmark::kMillisecond);

void FillRising(TrendSeries& series, int64_t count) {
    for (int64_t i = 1; i <= count; ++i) {
        series.AddTrendPoint(static_cast<double>(i), std::sin(static_cast<double>(i)), kLabel,
                             true);
    }
}

// The steady cost of one live point at a given series size. A fixed number of
// points per run keeps the size near the argument (10 stays small) and
// repetitions start from a fresh series.
void BM_AddTrendPoint(benchmark::State& state) {
    TrendSeries series(QLocale::c());
    FillRising(series, state.range(0));
    double x = static_cast<double>(state.range(0));
    const long faultsBefore = MinorPageFaults();
    for (auto _ : state) {
        x += 1;
        series.AddTrendPoint(x, 1.5, kLabel, true);
    }
    state.SetItemsProcessed(state.iterations());
    // First touches of fresh memory at the end of a large series show here.
    state.counters["page_faults"] = static_cast<double>(MinorPageFaults() - faultsBefore);
    state.counters["points"] = static_cast<double>(series.Count());
}
BENCHMARK(BM_AddTrendPoint)
    ->Arg(10)
    ->Arg(1'000'000)
    ->Iterations(20'000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A million points from empty: the amortised cost, vector growth included.
void BM_AddTrendPointsFromEmpty(benchmark::State& state) {
    double ownPerPoint = 0;
    for (auto _ : state) {
        TrendSeries series(QLocale::c());
        FillRising(series, kRows);
        ownPerPoint = static_cast<double>(series.MemoryBytes()) / kRows;
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["bytes_per_point_own"] = ownPerPoint;
}
BENCHMARK(BM_AddTrendPointsFromEmpty)->Unit(benchmark::kMillisecond);

// What the chart needs to draw a page: its points, its labels and the
// automatic axis range, out of a series of the given size.
void BM_TrendPage(benchmark::State& state) {
    TrendSeries series(QLocale::c());
    FillRising(series, state.range(0));
    series.SetLeftAxisAutomatic(true);
    const int page = series.PageCount() / 2 + 1;
    for (auto _ : state) {
        const auto points = series.PagePoints(page);
        const auto axis = series.EffectiveLeftAxis(page);
        size_t labelBytes = 0;
        for (const auto& point : points) labelBytes += series.Label(point).size();
        benchmark::DoNotOptimize(axis);
        benchmark::DoNotOptimize(labelBytes);
    }
    state.SetItemsProcessed(state.iterations() * TrendSeries::MaxPointsPerPage);
}
BENCHMARK(BM_TrendPage)->Arg(10'000)->Arg(1'000'000);

}  // namespace

// A day's log held in memory: the table and the chart's series together at
// a million records, as the live decoder fills them at 10 readings a second
// (a new time label every tenth reading). Bytes per record from the live
// heap, from the resident set (run the benchmark alone for that figure: a
// process that ran others first reuses their freed pages) and from the
// containers' own accounting.
void BM_RecordsInMemory(benchmark::State& state) {
    const auto mains = Texts("%.4f", 6.0);
    const auto auxes = Texts("%.2f", 60.0);
    double rssPerRecord = 0;
    double heapPerRecord = 0;
    double ownPerRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        auto table = std::make_unique<RecordTable>(QLocale::c());
        auto series = std::make_unique<TrendSeries>(QLocale::c());
        const size_t before = ResidentBytes();
        const size_t heapBefore = LiveHeapBytes();
        state.ResumeTiming();

        const auto start = WallClock::now();
        char label[32] = "";
        for (int i = 0; i < kRows; ++i) {
            const bool auxPresent = (i & 1) != 0;
            const char* remark = (i % 10 == 0) ? "*" : "";
            const auto at = static_cast<size_t>(i % 1000);
            const int32_t no =
                table->AppendRecord({.stamp = start + std::chrono::milliseconds(100) * i,
                                     .rangeMin = -6,
                                     .rangeMax = 6,
                                     .mainText = mains[at],
                                     .mainUnit = "VDC",
                                     .auxPresent = auxPresent,
                                     .auxText = auxes[at],
                                     .auxUnit = "Hz",
                                     .remark = remark});
            if (i % 10 == 0) {
                const int second = i / 10;
                std::snprintf(label, sizeof label, "%02d:%02d:%02d\r\n27/01/%02d",
                              second / 3600 % 24, second / 60 % 60, second % 60,
                              1 + second / 86400 % 28);
            }
            series->AddTrendPoint(no, std::sin(i * 0.001) * 6.0, label, true);
        }

        state.PauseTiming();
        if (table->RowCount() != kRows || series->Count() != kRows)
            state.SkipWithError("records lost");
        rssPerRecord =
            std::max(rssPerRecord, static_cast<double>(ResidentBytes() - before) / kRows);
        heapPerRecord = static_cast<double>(LiveHeapBytes() - heapBefore) / kRows;
        ownPerRecord = static_cast<double>(table->MemoryBytes() + series->MemoryBytes()) / kRows;
        series.reset();
        table.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["bytes_per_record"] = heapPerRecord;
    state.counters["bytes_per_record_rss"] = rssPerRecord;
    state.counters["bytes_per_record_own"] = ownPerRecord;
}
BENCHMARK(BM_RecordsInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
