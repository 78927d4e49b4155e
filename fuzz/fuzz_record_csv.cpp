// Arbitrary bytes after the CSV header, through the CSV import: it must end
// without crashing, count what it appended, and what it appended must come
// back from the CSV export and a second import field for field.

#include <QBuffer>
#include <QLocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "records/RecordCsv.h"

namespace {

using namespace ohmwise::records;

void Require(bool condition) {
    if (!condition) std::abort();
}

ImportOutcome Import(QByteArray bytes, RecordTable& table, TrendSeries& series) {
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return ImportCsv(in, table, series);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes = QByteArray(kCsvHeader.data(), qsizetype(kCsvHeader.size())) + "\r\n";
    bytes.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    RecordTable table(QLocale::c());
    TrendSeries series(QLocale::c());
    const ImportOutcome outcome = Import(bytes, table, series);
    Require(outcome.rows == table.RowCount());
    Require(outcome.points == series.Count());

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Require(WriteCsvLayout(table, out));
    RecordTable again(QLocale::c());
    TrendSeries againSeries(QLocale::c());
    const ImportOutcome second = Import(out.data(), again, againSeries);
    Require(!second.failure);
    Require(again.RowCount() == table.RowCount());
    for (qsizetype row = 0; row < table.RowCount(); ++row) {
        Require(again.DateTime(row) == table.DateTime(row));
        for (int column = 0; column < RecordTable::kFieldCount; ++column) {
            Require(again.IsNull(row, column) == table.IsNull(row, column));
            Require(again.Value(row, column) == table.Value(row, column));
        }
    }
    return 0;
}
