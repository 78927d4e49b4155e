/*
 * Writes the record table as CSV and reads such a file back into the table and the trend points.
 * On the way out, CsvWriter formats one row at a time for WriteBufferedRows. On the way in,
 * ReadCsv fetches blocks, CsvImporter::Take has CsvRecordSplitter cut them into records, and
 * Record turns each into a table row and, where it has a number, a point. Both directions rely on
 * the quotes: an unquoted empty field is a null, a quoted one an empty text. The first failure is
 * stored in the outcome and stops the import.
 */
#include "records/RecordCsv.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/AsciiCase.h"
#include "platform/CsvField.h"
#include "platform/IsoDateTime.h"
#include "records/BufferedRows.h"
#include "records/DateTimeText.h"
#include "records/RecordTime.h"

namespace ohmwise::records {
namespace {

using namespace std::chrono;
using platform::AppendDigits;
using platform::AppendIsoDateTime;

constexpr qint64 kBlockBytes = 64 * 1024;
constexpr int64_t kMinuteMs = 60'000;

// --- writing ---------------------------------------------------------------------

// An empty text in quotes: an unquoted empty field is a null.
void AppendQuoted(std::string_view text, std::string& out) {
    if (text.empty()) {
        out.append("\"\"");
        return;
    }
    platform::AppendCsvText(text, out);
}

// Whether `text` is a number as the table's locale writes it: a sign, digits
// and at most one decimal separator (`point`), at least one digit.
bool IsLocaleNumber(std::string_view text, char point) {
    // Exponents and state texts are refused. With ',' as point, "-12,5" passes, while "OL",
    // "1,2,3" and a lone "-" do not.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    bool digit = false;
    bool separator = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == point && !separator) {
            separator = true;
        } else {
            return false;
        }
    }
    return digit;
}

// With ',' as the table's separator, "12,5" is written as 12.5 without quotes, which also keeps
// its comma from splitting the field. Any other text goes out unchanged through AppendQuoted.
// CsvImporter::ValueText does the reverse, so the two have to change together.
void AppendValueText(std::string_view text, char point, std::string& out) {
    if (point != '.' && point != '\0' && IsLocaleNumber(text, point)) {
        for (char c : text) out.push_back(c == point ? '.' : c);
        return;
    }
    AppendQuoted(text, out);
}

// Formats the rows of one table, which it holds by reference. It should serve a whole export,
// since the time text of the last minute carries over from row to row.
class CsvWriter {
public:
    explicit CsvWriter(const RecordTable& table)
        : table_(table), point_(DecimalPointOf(table.Locale())) {}

    void AppendRow(qsizetype row, std::string& out) {
        // A column without a value appends nothing between its commas, and the import reads that
        // as a null.
        for (int column = 0; column < RecordTable::kFieldCount; ++column) {
            if (column > 0) out.push_back(',');
            const auto field = static_cast<RecordField>(column);
            if (const auto number = table_.Integer(row, column)) {
                AppendDigits(*number, 0, out);
            } else if (field == RecordField::DateTime) {
                if (const auto stamp = table_.DateTime(row)) AppendTime(*stamp, out);
            } else if (const auto text = table_.Utf8(row, column)) {
                if (field == RecordField::mainValue || field == RecordField::auxValue) {
                    AppendValueText(*text, point_, out);
                } else {
                    AppendQuoted(*text, out);
                }
            }
        }
        out.append("\r\n");
    }

private:
    // Rows come many to a minute: the date, hour and minute and the offset
    // are written once per minute, the seconds and milliseconds per row.
    void AppendTime(RecordTime stamp, std::string& out) {
        const int64_t ms = stamp.time_since_epoch().count();
        // Floor, not plain division, keeps times before 1970 right: -1 ms falls in minute -1 and
        // leaves 59999 ms within it, written as 59.999.
        const int64_t minute = floor<minutes>(milliseconds(ms)).count();
        if (minute != minute_) {
            minute_ = minute;
            const int offsetSeconds = clock_.At(minute * kMinuteMs).offsetFromUtc();
            std::string whole;
            AppendIsoDateTime(minute * kMinuteMs, offsetSeconds, whole);
            // "yyyy-mm-ddThh:mm:" | "ss.mmm" | "+hh:mm"
            minuteText_ = whole.substr(0, 17);
            // The cut goes by position: 17 characters up to the second colon, then 6 of seconds
            // and milliseconds, so the offset starts at 23.
            offsetText_ = whole.substr(23);
        }
        // Lies between 0 and 59999; 7045, for example, is written as "07.045".
        const int64_t inMinute = ms - minute * kMinuteMs;
        out.append(minuteText_);
        AppendDigits(inMinute / 1000, 2, out);
        out.push_back('.');
        AppendDigits(inMinute % 1000, 3, out);
        out.append(offsetText_);
    }

    const RecordTable& table_;
    char point_;
    LocalClock clock_;
    // Stands for no minute yet. A millisecond count divided by 60000 can't get this low, so the
    // first stamp always fills the cached texts.
    int64_t minute_ = INT64_MIN;
    std::string minuteText_;
    std::string offsetText_;
};

// --- reading ---------------------------------------------------------------------

// One CSV record split into its fields. A quoted field's text (quotes
// undoubled) goes into `unquoted_`, which is reserved to the record's size
// first, so views into it stay put.
class CsvRecordSplitter {
public:
    // The text is a view into the caller's data or into `unquoted_`, so it is good only until the
    // next Split or until the data is changed.
    struct Field {
        std::string_view text;
        bool quoted;
    };
    // Only Record moves `pos`. After NeedMore the same record is split again from its start, once
    // more bytes have been added behind it.
    enum class Result { Record, NeedMore, BadQuote };

    // Splits the record at `data[pos]`; on Record, `pos` moves past its line
    // break. `atEnd`: no more bytes follow, so the data's end ends the record.
    Result Split(std::string_view data, size_t& pos, bool atEnd) {
        fields_.clear();
        unquoted_.clear();
        // Taking quotes away never makes a text longer than its source, so this room is enough for
        // all quoted fields of the record.
        unquoted_.reserve(data.size() - pos);
        size_t at = pos;
        while (true) {
            // Each turn starts at the first character of a field. After a comma that ends the data
            // the field is empty but still counted, so "1," gives two fields.
            if (at < data.size() && data[at] == '"') {
                const Result quoted = QuotedField(data, at, atEnd);
                if (quoted != Result::Record) return quoted;
            } else {
                const size_t stop = FieldEnd(data, at);
                // The field may go on in the next block, so it can't be closed here unless the
                // file has ended.
                if (stop == data.size() && !atEnd) return Result::NeedMore;
                fields_.push_back({data.substr(at, stop - at), false});
                at = stop;
            }
            if (at >= data.size()) {
                if (!atEnd) return Result::NeedMore;
                pos = at;
                return Result::Record;
            }
            if (data[at] == ',') {
                ++at;
                continue;
            }
            // CR LF, LF or a lone CR ends the record.
            if (data[at] == '\r') {
                // The LF of a CR LF pair may be the first byte of the next block. Ending the
                // record at the CR would leave that LF to be read as an empty record.
                if (at + 1 >= data.size() && !atEnd) return Result::NeedMore;
                at += (at + 1 < data.size() && data[at + 1] == '\n') ? 2 : 1;
            } else {
                ++at;
            }
            pos = at;
            return Result::Record;
        }
    }

    const std::vector<Field>& Fields() const { return fields_; }

private:
    // The comma or line break after an unquoted field (the data's size when
    // none follows); a plain loop, the generic search is several times slower.
    static size_t FieldEnd(std::string_view data, size_t at) {
        for (; at < data.size(); ++at) {
            const char c = data[at];
            if (c == ',' || c == '\r' || c == '\n') return at;
        }
        return data.size();
    }

    // Expects `at` on the opening quote and, on Record, leaves it on the comma or line break after
    // the closing one, or at the data's end. Quoted fields of one record share `unquoted_`, hence
    // the start offset.
    Result QuotedField(std::string_view data, size_t& at, bool atEnd) {
        const size_t start = unquoted_.size();
        size_t i = at + 1;
        while (true) {
            const size_t quote = data.find('"', i);
            if (quote == std::string_view::npos) return atEnd ? Result::BadQuote : Result::NeedMore;
            unquoted_.append(data.substr(i, quote - i));
            // Two quotes stand for one within the text: "a""b" in the file gives a"b.
            if (quote + 1 < data.size() && data[quote + 1] == '"') {
                unquoted_.push_back('"');
                i = quote + 2;
                continue;
            }
            // A quote at the end of a block may be the first half of a doubled one.
            if (quote + 1 >= data.size() && !atEnd) return Result::NeedMore;
            at = quote + 1;
            if (at < data.size() && data[at] != ',' && data[at] != '\r' && data[at] != '\n')
                return Result::BadQuote;
            fields_.push_back({std::string_view(unquoted_).substr(start), true});
            return Result::Record;
        }
    }

    std::vector<Field> fields_;
    std::string unquoted_;
};

// The whole text must be a number that fits: "3.0" stops at the dot and "2147483648" overflows, so
// both give nullopt. A leading '+' is dropped because from_chars does not accept one.
std::optional<int32_t> ReadInteger(std::string_view text) {
    int32_t value = 0;
    if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reads '.' as the decimal point whatever the locale. from_chars also accepts "inf" and "nan",
// which the finite check turns away.
std::optional<double> ReadNumber(std::string_view text) {
    if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// CR LF, LF and a lone CR each count once.
int64_t LineBreaks(std::string_view text) {
    // Breaks inside quoted fields count too, which keeps the importer's line numbers those of the
    // file. "a\r\nb\r" has two.
    int64_t breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++breaks;
    }
    return breaks;
}

// Carries the import's state from block to block: the line count, the header's field count, the
// cached time offset and the outcome. The table and the points are held by reference.
class CsvImporter {
public:
    CsvImporter(RecordTable& table, ImportedPoints& points)
        : table_(table),
          points_(points),
          point_(DecimalPointOf(table.Locale())),
          separator_(TimeSeparator(table.Locale()).toStdString()) {}

    // Takes the records of `data` from `pos`; false once the import stops.
    // A failure names the file line its record starts on.
    bool Take(std::string_view data, size_t& pos, bool atEnd) {
        while (pos < data.size()) {
            const size_t start = pos;
            const auto result = splitter_.Split(data, pos, atEnd);
            if (result == CsvRecordSplitter::Result::NeedMore) {
                pos = start;
                // Running out of bytes is no failure. The caller keeps the data from `pos` on,
                // adds a block and calls again.
                return true;
            }
            line_ = nextLine_;
            if (result == CsvRecordSplitter::Result::BadQuote)
                return Fail(ImportProblem::Unreadable, "a quoted field is not closed properly");
            nextLine_ += LineBreaks(data.substr(start, pos - start));
            if (!Record()) return false;
        }
        return true;
    }

    // Moves the outcome out, so it is to be called once, when the import is over.
    ImportOutcome Outcome() { return std::move(outcome_); }
    // `detail` names the trouble of an Unreadable file, with its line.
    bool Fail(ImportProblem problem, const char* detail, std::optional<LineFault> fault = {}) {
        QString text = QString::fromUtf8(detail);
        // The line is still 0 if reading fails before the first record, and then the text gets no
        // line prefix.
        if (problem == ImportProblem::Unreadable && line_ > 0)
            text = QStringLiteral("line %1: %2").arg(line_).arg(text);
        outcome_.failure = ImportFailure{line_, problem, std::move(fault), text};
        // Returning false lets the callers record a failure and stop in one statement.
        return false;
    }

private:
    using Field = CsvRecordSplitter::Field;

    bool Record() {
        const auto& fields = splitter_.Fields();
        if (line_ == 1) return Header(fields);
        // Header refuses fewer than nine fields, so past this test the indexes 0 to 8 below are in
        // range. A blank line counts as one field and fails here.
        if (fields.size() != fieldCount_) {
            return Fail(ImportProblem::Unreadable,
                        "a record has not as many fields as the header names");
        }
        RecordValues values;
        // Integer has already stored the failure with the offending text when it returns false.
        if (!Integer(fields[0], values.No) || !Integer(fields[2], values.RangMin) ||
            !Integer(fields[3], values.RangMax))
            return false;
        // Only an unquoted empty field is a null time; a quoted empty one goes to the parser.
        if (!fields[1].text.empty() || fields[1].quoted) {
            // The years the table holds are the record's rule, not ISO 8601's.
            const auto ms = platform::ParseIsoDateTime(fields[1].text);
            if (!ms || !IsRecordTime(*ms)) {
                return Fail(ImportProblem::Line, "",
                            LineFault{LineProblem::NotADateTime, std::string(fields[1].text)});
            }
            values.DateTime = RecordTime(milliseconds(*ms));
        }
        // The view returned may point into the scratch string. The main and the auxiliary value
        // need one each, as both views must last until AppendRow.
        values.mainValue = ValueText(fields[4], mainText_);
        values.mainUnit = Text(fields[5]);
        values.auxValue = ValueText(fields[6], auxText_);
        values.auxUnit = Text(fields[7]);
        values.remark = Text(fields[8]);
        table_.AppendRow(values);
        ++outcome_.rows;
        // A point needs the row's No for its x and an unquoted number for its y. The number is
        // read from the file's text, since values.mainValue may already have the locale's
        // separator.
        if (values.No && values.mainValue && !fields[4].quoted) {
            if (const auto y = ReadNumber(fields[4].text)) AddPoint(*values.No, *y, values);
        }
        return true;
    }

    // The nine names first; columns after them (ohmwise-log's function and
    // state) are another program's, and left alone.
    bool Header(const std::vector<Field>& fields) {
        // Later records are held to this count, extra columns included.
        fieldCount_ = fields.size();
        bool same = fields.size() >= RecordTable::kFieldCount;
        for (size_t i = 0; same && i < RecordTable::kFieldCount; ++i) {
            same = platform::EqualsIgnoringAsciiCase(fields[i].text,
                                                     RecordTable::FieldName(static_cast<int>(i)));
        }
        return same || Fail(ImportProblem::Unreadable, "the header is not the CSV layout's");
    }

    // An empty field, quoted or not, leaves the value unset and counts as success.
    bool Integer(const Field& field, std::optional<int32_t>& into) {
        if (field.text.empty()) return true;
        into = ReadInteger(field.text);
        if (into) return true;
        return Fail(ImportProblem::Line, "",
                    LineFault{LineProblem::NotAnInteger, std::string(field.text)});
    }

    static std::optional<std::string_view> Text(const Field& field) {
        if (field.text.empty() && !field.quoted) return std::nullopt;
        return field.text;
    }

    // A number back in the table's decimal separator; anything else as it is.
    std::optional<std::string_view> ValueText(const Field& field, std::string& scratch) const {
        // With ',' in the table, an unquoted 12.5 becomes "12,5". A quoted field was a text when
        // written and keeps its dots, and so does a number with an exponent, which IsLocaleNumber
        // refuses.
        if (field.quoted || point_ == '.' || point_ == '\0' || !IsLocaleNumber(field.text, '.'))
            return Text(field);
        scratch.assign(field.text);
        for (char& c : scratch) {
            if (c == '.') c = point_;
        }
        return std::string_view(scratch);
    }

    void AddPoint(int32_t x, double y, const RecordValues& values) {
        label_.clear();
        // A row without a time still gets its point, with an empty label.
        if (values.DateTime) Label(values.DateTime->time_since_epoch().count());
        points_.Add(x, y, label_, values.DateTime);
    }

    // "hh:mm:ss\r\nyyyy-mm-dd" in this machine's local time, as the text
    // import labels its points.
    void Label(int64_t ms) {
        const int64_t minute = floor<minutes>(milliseconds(ms)).count();
        if (minute != minute_) {
            minute_ = minute;
            offsetSeconds_ = clock_.At(minute * kMinuteMs).offsetFromUtc();
        }
        // Adding the offset first lets the plain calendar arithmetic below give local fields: with
        // an offset of 3600 s, 0 ms becomes one o'clock on 1970-01-01. The result is no longer a
        // true UTC instant and serves only for the text.
        const auto local = sys_time<milliseconds>(milliseconds(ms + offsetSeconds_ * 1000LL));
        const auto day = floor<days>(local);
        const year_month_day date{day};
        const hh_mm_ss time{floor<seconds>(local - day)};
        AppendDigits(time.hours().count(), 2, label_);
        label_.append(separator_);
        AppendDigits(time.minutes().count(), 2, label_);
        label_.append(separator_);
        AppendDigits(time.seconds().count(), 2, label_);
        label_.append("\r\n");
        AppendDigits(int(date.year()), 4, label_);
        label_.push_back('-');
        AppendDigits(unsigned(date.month()), 2, label_);
        label_.push_back('-');
        AppendDigits(unsigned(date.day()), 2, label_);
    }

    RecordTable& table_;
    ImportedPoints& points_;
    char point_;
    std::string separator_;
    CsvRecordSplitter splitter_;
    std::string mainText_;
    std::string auxText_;
    std::string label_;
    LocalClock clock_;
    int64_t minute_ = INT64_MIN;
    int offsetSeconds_ = 0;
    int64_t line_ = 0;
    int64_t nextLine_ = 1;
    size_t fieldCount_ = RecordTable::kFieldCount;
    ImportOutcome outcome_;
};

}  // namespace

bool WriteCsvLayout(const RecordTable& table, QIODevice& device) {
    const std::string header = std::string(kCsvHeader) + "\r\n";
    CsvWriter writer(table);
    return WriteBufferedRows(device, header, table.RowCount(),
                             [&](qsizetype row, std::string& out) { writer.AppendRow(row, out); });
}

bool StartsWithCsvHeader(QIODevice& device) {
    // Peeking leaves the bytes in the device, so an import can still read from the header on. The
    // few characters beyond the header show how its last name ends.
    const QByteArray start = device.peek(static_cast<qint64>(kCsvHeader.size() + 2));
    const std::string_view head(start.constData(), static_cast<size_t>(start.size()));
    if (head.size() < kCsvHeader.size()) return false;
    if (!platform::EqualsIgnoringAsciiCase(head.substr(0, kCsvHeader.size()), kCsvHeader))
        return false;
    const std::string_view rest = head.substr(kCsvHeader.size());
    // The last name has to end here, so that a longer name with the same beginning is not taken
    // for it. A comma is allowed because further columns may follow.
    return rest.empty() || rest.front() == '\r' || rest.front() == '\n' || rest.front() == ',';
}

namespace {

// Takes the device's records block by block.
ImportOutcome ReadCsv(QIODevice& device, CsvImporter& importer) {
    std::string data;
    size_t pos = 0;
    bool atEnd = false;
    while (!atEnd) {
        // The records not yet taken move to the front; a block follows them.
        data.erase(0, pos);
        // Erasing and resizing make views into the old data invalid. That does no harm to the
        // splitter's fields, as Take is done with each record before it returns.
        pos = 0;
        const size_t kept = data.size();
        data.resize(kept + kBlockBytes);
        const qint64 got = device.read(data.data() + kept, kBlockBytes);
        if (got < 0) {
            data.resize(kept);
            importer.Fail(ImportProblem::Unreadable, device.errorString().toUtf8().constData());
            return importer.Outcome();
        }
        data.resize(kept + static_cast<size_t>(got));
        // A record held back for want of bytes is finished by the pass that sets this, even if
        // that pass reads nothing new.
        atEnd = got == 0 || device.atEnd();
        if (!importer.Take(data, pos, atEnd)) return importer.Outcome();
        // A single record longer than any line the text import takes is damage.
        if (data.size() - pos > kMaxLineBytes) {
            // What Take leaves behind is the start of a single record. Without this bound, a quote
            // that is never closed would draw the rest of the file into memory and be scanned
            // again from its start with each block.
            importer.Fail(ImportProblem::LineTooLong, "");
            return importer.Outcome();
        }
    }
    return importer.Outcome();
}

}  // namespace

// The importer lives only inside the callback, because it writes to the points that ImportInto
// hands over.
ImportOutcome ImportCsv(QIODevice& device, RecordTable& table, TrendSeries& series) {
    return ImportInto(table, series, [&](ImportedPoints& points) {
        CsvImporter importer(table, points);
        return ReadCsv(device, importer);
    });
}

}  // namespace ohmwise::records
