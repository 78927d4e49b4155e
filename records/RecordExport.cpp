/*
 * Writes a record table to a file in the layout that the chosen name's extension asks for.
 * ExportRecords settles the target, opens a QSaveFile on it, has WriteLayout pass the table to one
 * layout's writer, and commits when that writer reports success. The text and XML writers go
 * through the table row by row and keep one date formatter for the whole pass, because it caches
 * the text of the last second it saw.
 */
#include "records/RecordExport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <array>

#include "platform/IsoDateTime.h"
#include "records/BufferedRows.h"
#include "records/RecordCsv.h"

namespace ohmwise::records {
namespace {

using platform::AppendDigits;

struct XmlField {
    const char* type;
    const char* width;  // null: no WIDTH attribute
};

// By column, in table order.
constexpr std::array<XmlField, RecordTable::kFieldCount> kXmlFields{{
    {"i4", nullptr},
    {"dateTime", nullptr},
    {"i4", nullptr},
    {"i4", nullptr},
    {"string", "20"},
    {"string", "20"},
    {"string", "20"},
    {"string", "20"},
    {"string", "20"},
}};

// Strips bytes up to 32 from both ends, so tabs and line breaks there go as well as spaces. The
// cast matters where char is signed: without it the bytes of "Ω" would be negative and count as
// blanks.
std::string_view TrimmedBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// XML 1.0 has no way to write most control characters, not even escaped; a
// reader would refuse the whole file for one of them.
QString XmlSafe(QString text) {
    // Works on UTF-16 units and swaps one for one, so the length stays and surrogate pairs pass
    // through. U+0001 becomes U+FFFD, while tab, LF and CR are kept because XML allows them.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF) {
            c = QChar(0xFFFD);
        }
    }
    return text;
}

void WriteXmlMetadata(QXmlStreamWriter& xml) {
    xml.writeStartElement(QStringLiteral("METADATA"));
    xml.writeStartElement(QStringLiteral("FIELDS"));
    for (int column = 0; column < RecordTable::kFieldCount; ++column) {
        const XmlField& field = kXmlFields[static_cast<size_t>(column)];
        xml.writeEmptyElement(QStringLiteral("FIELD"));
        xml.writeAttribute(QStringLiteral("attrname"), Latin1(RecordTable::FieldName(column)));
        xml.writeAttribute(QStringLiteral("fieldtype"), QString::fromLatin1(field.type));
        if (field.width != nullptr) {
            xml.writeAttribute(QStringLiteral("WIDTH"), QString::fromLatin1(field.width));
        }
    }
    xml.writeEndElement();  // FIELDS
    xml.writeEmptyElement(QStringLiteral("PARAMS"));
    xml.writeEndElement();  // METADATA
}

// Local time as yyyymmddThh:nn:ss and the milliseconds in three digits.
class XmlDateTimeText {
public:
    QString For(RecordTime stamp) {
        const int64_t ms = stamp.time_since_epoch().count();
        // Rounds down before 1970 too, where plain division would round towards zero: -1 ms gives
        // second -1 with 999 ms left over, not second 0 with -1 ms.
        const int64_t second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        if (second != lastSecond_) {
            lastSecond_ = second;
            lastPrefix_ = clock_.At(second * 1000).toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
        }
        return lastPrefix_ + QStringLiteral("%1").arg(ms - second * 1000, 3, 10, QChar(u'0'));
    }

private:
    LocalClock clock_;
    // No millisecond count divided by 1000 reaches this value, so the first call formats its text.
    int64_t lastSecond_ = INT64_MIN;
    QString lastPrefix_;
};

// Writes one ROW with its fields as attributes, trying integer, then time, then text for a column.
// table.DateTime takes no column, so the column test beside it keeps the stamp out of the text
// fields.
void WriteXmlRow(const RecordTable& table, qsizetype row, XmlDateTimeText& dateTimes,
                 QXmlStreamWriter& xml) {
    xml.writeEmptyElement(QStringLiteral("ROW"));
    for (int column = 0; column < RecordTable::kFieldCount; ++column) {
        if (table.IsNull(row, column)) continue;
        const QString name = Latin1(RecordTable::FieldName(column));
        if (const auto number = table.Integer(row, column)) {
            xml.writeAttribute(name, QString::number(*number));
        } else if (const auto stamp = table.DateTime(row);
                   stamp && column == ColumnOf(RecordField::DateTime)) {
            xml.writeAttribute(name, dateTimes.For(*stamp));
        } else if (const auto text = table.Utf8(row, column)) {
            xml.writeAttribute(name, XmlSafe(QString::fromUtf8(
                                         text->data(), static_cast<qsizetype>(text->size()))));
        }
    }
}

}  // namespace

ExportTarget ChooseExportTarget(const QString& chosen) {
    // Looks at the last path part alone, so a dot in a folder name is no extension: "logs.csv/run"
    // becomes "logs.csv/run.xls" in the text layout.
    const QString name = QFileInfo(chosen).fileName();
    const qsizetype point = name.lastIndexOf(u'.');
    const QString ext = point < 0 ? QString() : name.mid(point).toLower();
    if (ext == QLatin1String(".xml")) return {chosen, RecordFileLayout::Xml};
    if (ext == QLatin1String(".csv")) return {chosen, RecordFileLayout::Csv};
    if (ext == QLatin1String(".txt") || ext == QLatin1String(".xls")) {
        return {chosen, RecordFileLayout::Text};
    }
    return {chosen + QStringLiteral(".xls"), RecordFileLayout::Text};
}

void TextLayoutWriter::AppendHeader(std::string& out) {
    for (int column = 0; column < RecordTable::kFieldCount; ++column) {
        if (column > 0) out.push_back('\t');
        out.append(RecordTable::FieldName(column));
    }
    out.append("\r\n");
}

void TextLayoutWriter::AppendRow(qsizetype row, std::string& out) {
    for (int column = 0; column < RecordTable::kFieldCount; ++column) {
        // The separator goes out before the value is looked at, so a null field still holds its
        // place and later values stay in their columns.
        if (column > 0) out.push_back('\t');
        if (const auto number = table_.Integer(row, column)) {
            AppendDigits(*number, 0, out);
        } else if (column == ColumnOf(RecordField::DateTime)) {
            AppendDateTime(row, out);
        } else if (const auto text = table_.Utf8(row, column)) {
            out.append(TrimmedBlanks(*text));
        }
    }
    out.append("\r\n");
}

void TextLayoutWriter::AppendDateTime(qsizetype row, std::string& out) {
    const auto stamp = table_.DateTime(row);
    if (!stamp) return;
    // Floor keeps times before 1970 in the right second. Reusing the text within a second relies
    // on the table's format showing nothing finer, and on locale and format staying the same
    // between rows.
    const int64_t second =
        std::chrono::floor<std::chrono::seconds>(stamp->time_since_epoch()).count();
    if (second != lastSecond_) {
        lastSecond_ = second;
        const int64_t ms = stamp->time_since_epoch().count();
        lastText_ = table_.Locale().toString(clock_.At(ms), table_.DateTimeFormat()).toStdString();
    }
    out.append(lastText_);
}

bool WriteTextLayout(const RecordTable& table, QIODevice& device) {
    std::string header;
    TextLayoutWriter::AppendHeader(header);
    TextLayoutWriter writer(table);
    return WriteBufferedRows(device, header, table.RowCount(),
                             [&](qsizetype row, std::string& out) { writer.AppendRow(row, out); });
}

bool WriteXmlLayout(const RecordTable& table, QIODevice& device) {
    // QXmlStreamWriter's own declaration names the encoding; the data packet's
    // does not.
    const QByteArray declaration = QByteArrayLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>");
    // Goes straight to the device, so it has to come before the stream writer's first output. A
    // short write counts as failure.
    if (device.write(declaration) != declaration.size()) return false;
    QXmlStreamWriter xml(&device);
    xml.writeStartElement(QStringLiteral("DATAPACKET"));
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    WriteXmlMetadata(xml);
    xml.writeStartElement(QStringLiteral("ROWDATA"));
    XmlDateTimeText dateTimes;
    // Stops at the first failed write instead of formatting the remaining rows for nothing.
    for (qsizetype row = 0; row < table.RowCount() && !xml.hasError(); ++row) {
        WriteXmlRow(table, row, dateTimes, xml);
    }
    xml.writeEndElement();  // ROWDATA
    xml.writeEndElement();  // DATAPACKET
    return !xml.hasError();
}

bool WriteLayout(RecordFileLayout layout, const RecordTable& table, QIODevice& device) {
    switch (layout) {
        case RecordFileLayout::Xml:
            return WriteXmlLayout(table, device);
        case RecordFileLayout::Csv:
            return WriteCsvLayout(table, device);
        case RecordFileLayout::Text:
            break;
    }
    return WriteTextLayout(table, device);
}

ExportOutcome ExportRecords(const RecordTable& table, const QString& chosen) {
    ExportOutcome outcome{ChooseExportTarget(chosen), false, {}};
    QSaveFile file(outcome.target.fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.error = file.errorString();
        return outcome;
    }
    const bool written = WriteLayout(outcome.target.layout, table, file);
    if (!written) {
        // Taken before cancelWriting, which puts its own message in place of the system's reason.
        outcome.error = file.errorString();
        file.cancelWriting();
        return outcome;
    }
    // Can fail although the writer reported success, since buffered data may reach the disk only
    // here.
    outcome.written = file.commit();
    if (!outcome.written) outcome.error = file.errorString();
    return outcome;
}

}  // namespace ohmwise::records
