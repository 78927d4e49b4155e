/*
 * Turns an XML data packet into table rows and chart points in one forward pass. ImportXmlPacket
 * hands the device to a PacketReader, whose Run accepts ROWDATA only after ReadMetadata has
 * matched the field list. ReadRows then takes the ROW elements one by one, and ReadRow builds a
 * RecordValues, appends it to the table and adds a point when the main value is a number. A
 * refusal is stored in outcome_ and ends the pass; rows appended before it stay in the table and
 * remain counted in outcome_.rows.
 */
#include "records/RecordXmlImport.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <array>
#include <optional>
#include <string>

#include "records/DateTimeText.h"
#include "records/RecordLine.h"
#include "records/RecordTime.h"

namespace ohmwise::records {
namespace {

constexpr qint64 kPeekBytes = 256;
constexpr int kTextFields = 5;  // mainValue .. remark

// "yyyyMMdd", optionally "Thh:mm:ss" and up to three digits of milliseconds,
// local time; milliseconds since the epoch.
std::optional<int64_t> ReadXmlDateTime(QStringView text) {
    // Reads exactly `count` decimal digits, so a sign, a blank or a text that ends too early gives
    // nullopt instead of a shorter number.
    auto digits = [&](qsizetype from, qsizetype count) -> std::optional<int> {
        if (from + count > text.size()) return std::nullopt;
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const auto year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
    if (!year || !month || !day) return std::nullopt;
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (text.size() > 8) {
        // Anything longer than the eight date digits must carry a whole time: "20240315" is
        // midnight, while "20240315T13:45" is refused.
        if (text.size() < 17 || text[8] != u'T' || text[11] != u':' || text[14] != u':')
            return std::nullopt;
        const auto h = digits(9, 2), m = digits(12, 2), s = digits(15, 2);
        const qsizetype fraction = text.size() - 17;
        const auto f = fraction == 0 ? std::optional<int>(0) : digits(17, fraction);
        if (!h || !m || !s || !f || fraction > 3) return std::nullopt;
        hour = *h;
        minute = *m;
        second = *s;
        // The digits are a decimal fraction of the second, so their count sets the scale: "5" is
        // 500 ms, "25" is 250 ms and "123" is 123 ms.
        ms = *f * (fraction == 1 ? 100 : fraction == 2 ? 10 : 1);
    }
    const QDate date(*year, *month, *day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime moment(date, time);
    if (!moment.isValid()) return std::nullopt;
    const int64_t since = moment.toMSecsSinceEpoch();
    // The range is checked in UTC, after the conversion, so midnight on 1 January of year 1 is
    // refused in a zone east of UTC.
    if (!IsRecordTime(since)) return std::nullopt;
    return since;
}

// Serves one import: the XML position, the field check and the outcome carry over between calls,
// so Run is meant to be called once per object.
class PacketReader {
public:
    PacketReader(QIODevice& device, RecordTable& table, ImportedPoints& points)
        : xml_(&device),
          table_(table),
          points_(points),
          converter_(table.Locale()),
          timeSeparator_(TimeSeparator(table.Locale()).toStdString()) {}

    ImportOutcome Run();

private:
    bool ReadMetadata();
    bool ReadRows();
    bool ReadRow();
    // Always returns false, so that a caller can record the problem and stop in one statement.
    // `line` is the XML line for BadXml, the 1-based ROW number for BadXmlValue and 0 for
    // NotDataPacket.
    bool Refuse(ImportProblem problem, int64_t line, QString detail = {}) {
        outcome_.failure = ImportFailure{line, problem, std::nullopt, std::move(detail)};
        return false;
    }

    QXmlStreamReader xml_;
    RecordTable& table_;
    ImportedPoints& points_;
    RecordLineConverter converter_;
    std::string timeSeparator_;
    // Holds the texts that the views in RecordValues point to, one slot per column, so they
    // outlive the attribute loop. The next row overwrites them.
    std::array<std::string, kTextFields> texts_;
    std::string label_;
    bool fieldsKnown_ = false;
    ImportOutcome outcome_;
};

ImportOutcome PacketReader::Run() {
    const bool root = xml_.readNextStartElement();
    if (!root && xml_.hasError()) {
        Refuse(ImportProblem::BadXml, xml_.lineNumber(), xml_.errorString());
        return outcome_;
    }
    if (!root || xml_.name() != u"DATAPACKET") {
        Refuse(ImportProblem::NotDataPacket, 0);
        return outcome_;
    }
    while (xml_.readNextStartElement()) {
        if (xml_.name() == u"METADATA") {
            if (!ReadMetadata()) return outcome_;
        } else if (xml_.name() == u"ROWDATA") {
            // ROWDATA ahead of METADATA is refused before any row is read, since its fields have
            // not been checked yet.
            if (!fieldsKnown_) {
                Refuse(ImportProblem::NotDataPacket, 0);
                return outcome_;
            }
            if (!ReadRows()) return outcome_;
        } else {
            xml_.skipCurrentElement();
        }
    }
    // The loop above ends the same way at the closing tag and at broken XML; only hasError tells
    // them apart.
    if (xml_.hasError()) {
        Refuse(ImportProblem::BadXml, xml_.lineNumber(), xml_.errorString());
    } else if (!fieldsKnown_) {
        Refuse(ImportProblem::NotDataPacket, 0);
    }
    return outcome_;
}

// The packet must describe the table's nine fields, in order: a packet of
// another dataset would fill the wrong fields or none.
bool PacketReader::ReadMetadata() {
    int field = 0;
    bool matches = true;
    while (xml_.readNextStartElement()) {
        if (xml_.name() != u"FIELDS") {
            xml_.skipCurrentElement();
            continue;
        }
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"FIELD") {
                const QByteArray name = xml_.attributes().value(QLatin1String("attrname")).toUtf8();
                // Each name's column must equal its position. An unknown name gives -1 and a tenth
                // FIELD fails the bound, so neither can match.
                matches = matches && field < RecordTable::kFieldCount &&
                          RecordTable::FieldIndex(std::string_view(
                              name.constData(), static_cast<size_t>(name.size()))) == field;
                ++field;
            }
            xml_.skipCurrentElement();
        }
    }
    if (xml_.hasError())
        return Refuse(ImportProblem::BadXml, xml_.lineNumber(), xml_.errorString());
    // Too few fields leave `matches` true, hence the separate check of the count.
    if (!matches || field != RecordTable::kFieldCount)
        return Refuse(ImportProblem::NotDataPacket, 0);
    fieldsKnown_ = true;
    return true;
}

bool PacketReader::ReadRows() {
    while (xml_.readNextStartElement()) {
        const bool row = xml_.name() == u"ROW";
        if (row && !ReadRow()) return false;
        // ReadRow looks only at the attributes, so the reader still stands on the start tag;
        // skipping to its end makes the next call find the sibling, not a child.
        xml_.skipCurrentElement();
    }
    if (xml_.hasError())
        return Refuse(ImportProblem::BadXml, xml_.lineNumber(), xml_.errorString());
    return true;
}

bool PacketReader::ReadRow() {
    // The number this row will have if it succeeds; outcome_.rows grows only after the append.
    const int64_t number = outcome_.rows + 1;
    RecordValues values;
    values.remark = kImportRemark;
    for (const QXmlStreamAttribute& attribute : xml_.attributes()) {
        const QByteArray name = attribute.name().toUtf8();
        const int column = RecordTable::FieldIndex(
            std::string_view(name.constData(), static_cast<size_t>(name.size())));
        const QStringView text = attribute.value();
        const auto field = static_cast<RecordField>(column);
        // Unknown attributes are ignored, and a remark in the packet does not replace
        // kImportRemark set above.
        if (column < 0 || field == RecordField::remark) continue;
        if (field == RecordField::No || field == RecordField::RangMin ||
            field == RecordField::RangMax) {
            bool ok = false;
            const int32_t value = text.toInt(&ok);
            // An absent attribute leaves the field null, but an empty one is no number and refuses
            // the row. At most 40 characters of the text go into the report.
            if (!ok) return Refuse(ImportProblem::BadXmlValue, number, text.left(40).toString());
            (field == RecordField::No        ? values.No
             : field == RecordField::RangMin ? values.RangMin
                                             : values.RangMax) = value;
        } else if (field == RecordField::DateTime) {
            const auto ms = ReadXmlDateTime(text);
            if (!ms) return Refuse(ImportProblem::BadXmlValue, number, text.left(40).toString());
            values.DateTime = RecordTime(std::chrono::milliseconds(*ms));
        } else {
            // Slots count from mainValue: column 4 uses slot 0, auxUnit in column 7 uses slot 3.
            std::string& stored =
                texts_[static_cast<size_t>(column - ColumnOf(RecordField::mainValue))];
            stored = text.toString().toStdString();
            (field == RecordField::mainValue  ? values.mainValue
             : field == RecordField::mainUnit ? values.mainUnit
             : field == RecordField::auxValue ? values.auxValue
                                              : values.auxUnit) = std::string_view(stored);
        }
    }
    table_.AppendRow(values);
    ++outcome_.rows;
    if (!values.No || !values.mainValue) return true;
    // Reads the full attribute text, not the copy that the table cut to 20 characters. A text that
    // is no number still leaves its row in the table, just without a point.
    const auto y = converter_.ReadNumber(*values.mainValue);
    if (!y) return true;
    // Without this, a row that has no DateTime would carry the label of an earlier row.
    label_.clear();
    if (values.DateTime) {
        const QDateTime local =
            QDateTime::fromMSecsSinceEpoch(values.DateTime->time_since_epoch().count());
        const QTime time = local.time();
        FormatImportLabel(label_, local.date(), time.hour(), time.minute(), time.second(),
                          timeSeparator_);
    }
    points_.Add(*values.No, *y, label_, values.DateTime);
    return true;
}

}  // namespace

bool LooksLikeXml(QIODevice& device) {
    // Peeking leaves the device's position alone, so the import can still read from the beginning.
    const QByteArray start = device.peek(kPeekBytes);
    QString text;
    if (start.startsWith("\xFF\xFE")) {
        text = QStringDecoder(QStringConverter::Utf16LE).decode(start.mid(2));
    } else if (start.startsWith("\xFE\xFF")) {
        text = QStringDecoder(QStringConverter::Utf16BE).decode(start.mid(2));
    } else {
        // Latin-1 is enough for UTF-8 input here, because only "<" and the ASCII blanks are
        // compared.
        text = QString::fromLatin1(start.startsWith("\xEF\xBB\xBF") ? start.mid(3) : start);
    }
    for (const QChar c : text) {
        if (c == u'<') return true;
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    }
    // Reached when the peeked bytes are empty or all blanks.
    return false;
}

ImportOutcome ImportXmlPacket(QIODevice& device, RecordTable& table, ImportedPoints& points) {
    return PacketReader(device, table, points).Run();
}

}  // namespace ohmwise::records
