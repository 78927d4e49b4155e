// The statistics strip's cost per reading: one Welford step, and one table
// row taken in (parse of its main text, group check, limits check).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "records/RecordStatistics.h"
#include "records/RecordTable.h"

namespace {

using ohmwise::records::RecordStatistics;
using ohmwise::records::RecordTable;
using ohmwise::records::RunningStatistics;
using WallClock = ohmwise::decode::WallClock;

void BM_StatisticsAdd(benchmark::State& state) {
    std::vector<double> values;
    for (int i = 0; i < 4096; ++i) values.push_back(1.0 + std::sin(i) * 1e-3);
    RunningStatistics figures;
    size_t at = 0;
    for (auto _ : state) {
        figures.Add(values[at], static_cast<int64_t>(at));
        at = (at + 1) & 4095;
    }
    benchmark::DoNotOptimize(figures.StandardDeviation());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatisticsAdd);

// A table of 1,000,000 live rows with limits set, taken in row by row.
void BM_StatisticsRow(benchmark::State& state) {
    constexpr int kRows = 1'000'000;
    RecordTable table;
    table.SetLimits({.low = -0.5, .high = 0.5, .unit = "VDC"});
    const auto start = WallClock::now();
    for (int i = 0; i < kRows; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", std::sin(i));
        table.AppendRecord({.stamp = start + std::chrono::milliseconds(100 * i),
                            .rangeMin = 0,
                            .rangeMax = 6,
                            .mainText = text,
                            .mainUnit = "VDC"});
    }
    RecordStatistics statistics(table);
    qsizetype row = 0;
    for (auto _ : state) {
        statistics.AddRow(row);
        if (++row == kRows) row = 0;
    }
    benchmark::DoNotOptimize(statistics.Current().Mean());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatisticsRow);

}  // namespace
