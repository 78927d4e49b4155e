// Arbitrary bytes as one line of a record text file, through the splitter and
// the field conversion: the split must end and give values that lie inside
// the line (or its unquoted copy, never longer than the line); a tab line
// keeps one value per tab; a converted line is a row the table can store and
// export again; and the same bytes as a whole file must import without
// crashing or growing beyond one line.

#include <QBuffer>
#include <QLocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/RecordExport.h"
#include "records/RecordImport.h"
#include "records/RecordLine.h"

namespace {

using namespace ohmwise::records;

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckSplit(std::string_view line) {
    RecordLineSplitter splitter;
    const auto tokens = splitter.Split(line, RecordLineSplitter::HasTabOutsideQuotes(line));
    size_t total = 0;
    for (const std::string_view token : tokens) total += token.size();
    Require(total <= line.size());
    if (splitter.TabSeparated()) {
        size_t tabs = 0;
        for (const char c : line) tabs += c == '\t';
        Require(tokens.size() == tabs + 1);
    }
}

void CheckConvert(const QLocale& locale, std::string_view line) {
    RecordLineConverter converter(locale);
    ConvertedLine converted;
    if (converter.Convert(line, converted)) return;
    Require(converted.values.No.has_value());
    Require(converted.values.DateTime.has_value());
    Require(converted.values.remark == "Load");
    RecordTable table(locale);
    table.AppendRow(converted.values);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Require(WriteTextLayout(table, out));
}

void CheckImport(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    RecordTable table(QLocale::c());
    TrendSeries series(QLocale::c());
    const ImportOutcome outcome = ImportRecords(in, table, series);
    Require(outcome.rows == table.RowCount());
    Require(outcome.points == series.Count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    CheckSplit(line);
    static const QLocale kLocales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                       QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const QLocale& locale : kLocales) CheckConvert(locale, line);
    CheckImport(data, size);
    return 0;
}
