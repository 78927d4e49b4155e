// A million recorded rows to a file and back: the text layout, the XML layout
// and the import into the table and the chart.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ProcessStatus.h"
#include "records/RecordCsv.h"
#include "records/RecordExport.h"
#include "records/RecordImport.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"

namespace {

using namespace ohmwise::records;
using WallClock = ohmwise::decode::WallClock;
using ohmwise::bench::StatusKib;

// The export, the imports and the descending file all work on this many rows, and an import that
// returns any other count is reported as an error.
constexpr int kRows = 1'000'000;

// A recording session: ten readings a second, half of them with a frequency,
// every hundredth read back from the meter, some in overload.
std::unique_ptr<RecordTable> Session() {
    // Import builds its tables with the system locale too, so both ends of the round trip share
    // one locale.
    auto table = std::make_unique<RecordTable>(QLocale::system());
    // Formatting a thousand texts once spares a million snprintf calls. sin(i) * 5 stays within
    // the -6..6 range given below; i = 1 yields "4.2074".
    std::vector<std::string> mains;
    for (int i = 0; i < 1000; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", std::sin(i) * 5);
        mains.emplace_back(text);
    }
    const auto start = WallClock::now();
    for (int i = 0; i < kRows; ++i) {
        // The LL suffix makes the product 64-bit, so a larger kRows cannot overflow int. The last
        // row lies 99,999,900 ms after the start, nearly 28 hours.
        const auto stamp = start + std::chrono::milliseconds(100LL * i);
        const bool stored = i % 100 == 0;
        // Both views point at text that outlives the loop body: a literal or an entry of mains.
        // Rows 0, 997, 1994 and so on become "OL", 1,004 of them in all.
        const std::string_view main =
            i % 997 == 0 ? std::string_view("OL") : std::string_view(mains[i % 1000]);
        table->AppendRecord({.stamp = stamp,
                             .rangeMin = -6,
                             .rangeMax = 6,
                             .mainText = std::string(main),
                             .mainUnit = "VDC",
                             .auxPresent = (i & 1) != 0,
                             .auxText = "50.00",
                             .auxUnit = "Hz",
                             .remark = stored ? "*" : ""});
    }
    return table;
}

const RecordTable& SharedSession() {
    // Built at the first call and kept until the process ends, so the benchmarks share one table.
    // Callers fetch it before their timing loop, which keeps the build out of the figures.
    static const std::unique_ptr<RecordTable> table = Session();
    return *table;
}

QString TempPath(const char* name) {
    // One folder serves the whole process and is removed with its files at exit. Names must
    // therefore differ between uses, as records.csv and import.csv do.
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

// The extension in name is all that tells the three layouts apart, since ExportRecords gets only
// the table and the path.
void Export(benchmark::State& state, const char* name) {
    const RecordTable& table = SharedSession();
    const QString path = TempPath(name);
    for (auto _ : state) {
        const ExportOutcome outcome = ExportRecords(table, path);
        if (!outcome.written) state.SkipWithError(outcome.error.toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations() * table.RowCount());
    state.counters["file_MB"] = static_cast<double>(QFile(path).size()) / 1e6;
}

void BM_ExportText(benchmark::State& state) {
    Export(state, "records.txt");
}
// Wall time, unlike CPU time, also counts waiting for the disk.
BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportXml(benchmark::State& state) {
    Export(state, "records.xml");
}
BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportCsv(benchmark::State& state) {
    Export(state, "records.csv");
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// One import of `path` into a fresh table and into `series` as `prepare`
// leaves it (outside the timing); the table and series bytes and the
// process's peak resident size afterwards are reported (run a benchmark
// alone for the import's own peak).
template <typename Prepare>
void Import(benchmark::State& state, const QString& path, Prepare prepare) {
    size_t modelBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<RecordTable>(QLocale::system());
        auto series = std::make_unique<TrendSeries>(QLocale::system());
        prepare(*series);
        state.ResumeTiming();
        const ImportOutcome outcome = ImportRecordFile(path, *table, *series);
        if (outcome.failure || outcome.rows != kRows) {
            // The temporary std::string lives until this whole statement ends, so c_str() must
            // stay inside the call. The optional failure is dereferenced only when it is set.
            state.SkipWithError(outcome.failure
                                    ? DescribeImportFailure(*outcome.failure).toStdString().c_str()
                                    : "rows missing");
        }
        // Has to be read before the resets below; the counter reports the last round.
        modelBytes = table->MemoryBytes() + series->MemoryBytes();
        state.PauseTiming();
        // Released by hand while the clock is stopped. Left to the end of the scope, freeing a
        // million rows would fall into the timed part.
        table.reset();
        series.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["model_MB"] = static_cast<double>(modelBytes) / 1e6;
    state.counters["peak_RSS_MB"] = static_cast<double>(StatusKib("VmHWM:")) / 1e3;
}

const QString& SessionFile() {
    // The export runs once, and a failed one is remembered as an empty path, which callers test
    // before importing.
    static const QString path = [] {
        const QString name = TempPath("import.txt");
        if (!ExportRecords(SharedSession(), name).written) return QString();
        return name;
    }();
    return path;
}

// The session's rows numbered n..1, as a file sorted the other way.
const QString& DescendingFile() {
    static const QString path = [] {
        const RecordTable& session = SharedSession();
        RecordTable reversed(session.Locale());
        for (qsizetype row = 0; row < session.RowCount(); ++row) {
            RecordValues values;
            // Only the numbers are reversed: row 0 gets 1,000,000 and the last row 1, while times
            // and values keep their order.
            values.No = static_cast<int32_t>(session.RowCount() - row);
            values.DateTime = session.DateTime(row);
            values.RangMin = session.Integer(row, ColumnOf(RecordField::RangMin));
            values.RangMax = session.Integer(row, ColumnOf(RecordField::RangMax));
            values.mainValue = session.Utf8(row, ColumnOf(RecordField::mainValue));
            values.mainUnit = session.Utf8(row, ColumnOf(RecordField::mainUnit));
            values.auxValue = session.Utf8(row, ColumnOf(RecordField::auxValue));
            values.auxUnit = session.Utf8(row, ColumnOf(RecordField::auxUnit));
            values.remark = session.Utf8(row, ColumnOf(RecordField::remark));
            reversed.AppendRow(values);
        }
        const QString name = TempPath("descending.txt");
        if (!ExportRecords(reversed, name).written) return QString();
        return name;
    }();
    return path;
}

void BM_ImportText(benchmark::State& state) {
    // An error set before the loop keeps its body from running, so the empty path is not imported.
    if (SessionFile().isEmpty()) state.SkipWithError("export failed");
    Import(state, SessionFile(), [](TrendSeries&) {});
}
BENCHMARK(BM_ImportText)->Unit(benchmark::kMillisecond)->UseRealTime();

// A day's log imported beside itself: the chart already holds points 1..n.
void BM_ImportIntoFullChart(benchmark::State& state) {
    if (SessionFile().isEmpty()) state.SkipWithError("export failed");
    Import(state, SessionFile(), [](TrendSeries& series) {
        // Import makes a new series for each round, so this refill is repeated every time, with
        // the clock stopped.
        for (int no = 1; no <= kRows; ++no) series.AddTrendPoint(no, 1.0, "x", false);
    });
}
BENCHMARK(BM_ImportIntoFullChart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportDescending(benchmark::State& state) {
    if (DescendingFile().isEmpty()) state.SkipWithError("export failed");
    Import(state, DescendingFile(), [](TrendSeries&) {});
}
BENCHMARK(BM_ImportDescending)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportCsv(benchmark::State& state) {
    static const QString path = [] {
        const QString name = TempPath("import.csv");
        if (!ExportRecords(SharedSession(), name).written) return QString();
        return name;
    }();
    if (path.isEmpty()) state.SkipWithError("export failed");
    Import(state, path, [](TrendSeries&) {});
}
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
