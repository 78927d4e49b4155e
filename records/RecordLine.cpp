/*
 * Splits a line of a record text file and converts its pieces by position into row values, a time
 * stamp with its chart label, and a chart number where the main value is one. ReadHeader settles
 * the layout, tabs or commas and blanks, for the lines that follow; Convert then splits, reads
 * field by field and returns the first fault it meets. Dates go through a quick reader that
 * remembers the last date and minute, and Qt reads whatever that one declines. The text values are
 * views into the line or the splitter's buffer, so they must be used before the line changes or
 * the next Convert.
 */
#include "records/RecordLine.h"

#include <QDate>
#include <QDateTime>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "records/DateTimeText.h"
#include "records/Utf8Text.h"

namespace ohmwise::records {
namespace {

// Sizes the stack buffer in ReadNumber. A longer main value still makes a row, but no chart point.
constexpr size_t kMaxNumberText = 64;

// Codes 0 to 32 separate values. A NUL counts too: left out, it would end a
// value without being skipped and the split would never move on.
bool IsSeparatorChar(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would count as a separator; as
    // unsigned it is 195.
    return static_cast<unsigned char>(c) <= 32;
}

size_t SkipSeparators(std::string_view line, size_t pos) {
    while (pos < line.size() && IsSeparatorChar(line[pos])) ++pos;
    return pos;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSeparatorChar(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSeparatorChar(text.back())) text.remove_suffix(1);
    return text;
}

// A value of a tab line: empty means the field was empty (null) when written.
std::optional<std::string_view> TabValue(std::span<const std::string_view> tokens, size_t index) {
    // A place past the end of the line reads as null as well, so trailing fields may simply be
    // missing.
    if (index >= tokens.size() || tokens[index].empty()) return std::nullopt;
    return tokens[index];
}

// A value of a comma/blank line: present whenever the token is.
std::optional<std::string_view> TokenValue(std::span<const std::string_view> tokens, size_t index) {
    // An empty token, as in "1,,2" or from "", stays an empty text here and does not become null.
    if (index >= tokens.size()) return std::nullopt;
    return tokens[index];
}

bool AllEmpty(std::span<const std::string_view> tokens) {
    for (const std::string_view token : tokens) {
        if (!token.empty()) return false;
    }
    return true;
}

}  // namespace

// --- splitting -------------------------------------------------------------------

bool RecordLineSplitter::HasTabOutsideQuotes(std::string_view header) {
    bool quoted = false;  // a doubled quote inside quotes leaves and enters again
    for (const char c : header) {
        if (c == '"') quoted = !quoted;
        // A tab inside quotes is part of a value, so a header whose tabs are all quoted selects
        // the comma and blank layout.
        if (c == '\t' && !quoted) return true;
    }
    return false;
}

// The result refers to tokens_ and holds until the next call, which clears it.
std::span<const std::string_view> RecordLineSplitter::Split(std::string_view line,
                                                            bool tabSeparated) {
    tokens_.clear();
    tabSeparated_ = tabSeparated;
    if (tabSeparated_) {
        SplitAtTabs(line);
    } else {
        SplitTokens(line);
    }
    return tokens_;
}

// Quotes mean nothing in this layout. Every tab separates, so n tabs give n + 1 values and empty
// ones keep their place: "1", tab, tab, "5" gives "1", "" and "5".
void RecordLineSplitter::SplitAtTabs(std::string_view line) {
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        // Without a further tab the length is huge and substr cuts it to the rest of the line.
        // start is at most the line's size, which substr still accepts.
        tokens_.push_back(Trimmed(line.substr(start, tab - start)));
        if (tab == std::string_view::npos) return;
        start = tab + 1;
    }
}

void RecordLineSplitter::SplitTokens(std::string_view line) {
    unquoted_.clear();
    // Tokens are views into unquoted_, and a reallocation while it grows would leave earlier ones
    // dangling. Unquoting never lengthens text, so room for the whole line is enough.
    unquoted_.reserve(line.size());
    size_t pos = SkipSeparators(line, 0);
    while (pos < line.size()) {
        if (line[pos] == '"') {
            pos = QuotedToken(line, pos);
        } else {
            // Standing on a comma, this takes an empty token: "1,,2" gives "1", "" and "2". Blanks
            // around a comma add nothing, so "1 , 2" gives two tokens.
            const size_t start = pos;
            while (pos < line.size() && !IsSeparatorChar(line[pos]) && line[pos] != ',') ++pos;
            tokens_.push_back(line.substr(start, pos - start));
        }
        pos = SkipSeparators(line, pos);
        if (pos < line.size() && line[pos] == ',') {
            // A comma that ends the line still encloses an empty last value.
            if (pos + 1 == line.size()) tokens_.emplace_back();
            pos = SkipSeparators(line, pos + 1);
        }
    }
}

// Starts on the opening quote and returns the place after the closing one. The text "a""b" in its
// quotes becomes a"b, and a quote that is never closed takes the rest of the line.
size_t RecordLineSplitter::QuotedToken(std::string_view line, size_t pos) {
    const size_t start = unquoted_.size();
    ++pos;
    while (pos < line.size()) {
        if (line[pos] != '"') {
            unquoted_.push_back(line[pos++]);
        } else if (pos + 1 < line.size() && line[pos + 1] == '"') {
            unquoted_.push_back('"');
            pos += 2;
        } else {
            ++pos;
            break;
        }
    }
    // The view's length is fixed here, so text that later quoted tokens append does not show in
    // it.
    tokens_.push_back(std::string_view(unquoted_).substr(start));
    return pos;
}

// --- plain time forms ---------------------------------------------------------------

class TimeForm {
public:
    // Null for a form with anything but h, H, m, s, AP/ap/A/a and literal
    // characters (quotes, fractions, zones): Qt reads those.
    static std::shared_ptr<const TimeForm> Compile(const QString& format, const QLocale& locale);

    // As Read returns it, the hour is on the 24-hour clock, whatever the form.
    struct Time {
        int hour, minute, second;
    };
    std::optional<Time> Read(std::string_view text) const;

private:
    enum class Kind { Hour, Minute, Second, AmPm, Literal };
    struct Piece {
        Kind kind;
        int width;  // 2: exactly two digits; 1: one or two
        std::string literal;
    };

    std::vector<Piece> pieces_;
    // Set by an AM/PM marker in the format, not by the choice between h and H.
    bool twelveHours_ = false;
    std::string am_;
    std::string pm_;
};

// Turns the format into pieces that Read walks in order. "h:mm:ss AP" becomes an hour of one or
// two digits, ":", a two-digit minute, ":", a two-digit second, a blank and the AM/PM marker.
std::shared_ptr<const TimeForm> TimeForm::Compile(const QString& format, const QLocale& locale) {
    auto form = std::make_shared<TimeForm>();
    form->am_ = locale.amText().toStdString();
    form->pm_ = locale.pmText().toStdString();
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        const char16_t u = c.unicode();
        if (u == u'h' || u == u'H' || u == u'm' || u == u's') {
            if (run > 2) return nullptr;
            const Kind kind = u == u'm' ? Kind::Minute : (u == u's' ? Kind::Second : Kind::Hour);
            form->pieces_.push_back({kind, static_cast<int>(run), {}});
            i += run;
        } else if (u == u'A' || u == u'a') {
            // "AP" and "ap" are one marker of two letters; a lone "A" or "a" is the same marker in
            // one letter.
            const bool pair =
                i + 1 < format.size() && (format[i + 1] == u'P' || format[i + 1] == u'p');
            form->pieces_.push_back({Kind::AmPm, 0, {}});
            form->twelveHours_ = true;
            i += pair ? 2 : 1;
        } else if (c.isLetter() || u == u'\'') {
            // Null makes ReadDateTimeQuickly decline each text, so every date and time then takes
            // the slower way through Qt.
            return nullptr;
        } else {
            const std::string literal = QString(c).toStdString();
            // Neighbouring literal characters are joined into one piece, so that Read compares
            // them in one step.
            if (!form->pieces_.empty() && form->pieces_.back().kind == Kind::Literal) {
                form->pieces_.back().literal += literal;
            } else {
                form->pieces_.push_back({Kind::Literal, 0, literal});
            }
            ++i;
        }
    }
    return form;
}

std::optional<TimeForm::Time> TimeForm::Read(std::string_view text) const {
    // -1 marks a part not read yet. A form that lacks the hour, minute or second thus never yields
    // a time.
    Time time{-1, -1, -1};
    bool pm = false;
    bool am = false;
    size_t pos = 0;
    for (const Piece& piece : pieces_) {
        if (piece.kind == Kind::Literal) {
            // A match proves that the text holds the whole literal, so pos never runs past the
            // end, where substr would throw.
            if (text.substr(pos, piece.literal.size()) != piece.literal) return std::nullopt;
            pos += piece.literal.size();
            continue;
        }
        if (piece.kind == Kind::AmPm) {
            // An empty marker would match anywhere, hence the test before it is compared.
            if (!am_.empty() && text.substr(pos, am_.size()) == am_) {
                am = true;
                pos += am_.size();
            } else if (!pm_.empty() && text.substr(pos, pm_.size()) == pm_) {
                pm = true;
                pos += pm_.size();
            } else {
                return std::nullopt;
            }
            continue;
        }
        int value = 0;
        int digits = 0;
        while (digits < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos++] - '0');
            ++digits;
        }
        // For a piece of width 2, "9" is refused and "09" taken; width 1 takes both. A third digit
        // stays unread and has to match the next piece, where it normally fails.
        if (digits == 0 || (piece.width == 2 && digits != 2)) return std::nullopt;
        (piece.kind == Kind::Hour     ? time.hour
         : piece.kind == Kind::Minute ? time.minute
                                      : time.second) = value;
    }
    // The form must use up the text: characters left over refuse it just like a missing part.
    if (pos != text.size() || time.hour < 0 || time.minute < 0 || time.second < 0)
        return std::nullopt;
    if (twelveHours_) {
        if ((!am && !pm) || time.hour < 1 || time.hour > 12) return std::nullopt;
        // 12 counts as 0 before the afternoon is added: 12 AM gives 0, 12 PM gives 12 and 3 PM
        // gives 15.
        time.hour = time.hour % 12 + (pm ? 12 : 0);
    }
    if (time.hour > 23 || time.minute > 59 || time.second > 59) return std::nullopt;
    return time;
}

// --- converting ------------------------------------------------------------------

char DecimalPointOf(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    // '\0' stands for a separator that is not a single ASCII character, and sends ReadNumber to
    // the locale's own parser.
    return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode())
                                                         : '\0';
}

RecordLineConverter::RecordLineConverter(const QLocale& locale)
    : locale_(locale), format_(RecordDateTimeFormat(locale)) {
    const QString dateFormat = locale_.dateFormat(QLocale::ShortFormat);
    // "yyyy" contains "yy" too, so the longer form has to be ruled out separately.
    twoDigitYear_ =
        dateFormat.contains(QStringLiteral("yy")) && !dateFormat.contains(QStringLiteral("yyyy"));
    // Qt places two-digit years in the 1900s. In 2026 this is 2026 / 100 * 100 - 1900 = 100, which
    // moves 1926 to 2026.
    centuryYears_ = QDate::currentDate().year() / 100 * 100 - 1900;
    timeSeparator_ = TimeSeparator(locale_).toStdString();
    const QString timeFormat = WithoutTimeZone(locale_.timeFormat(QLocale::LongFormat));
    timeForm_ = TimeForm::Compile(timeFormat, locale_);
    // Counts plain blanks alone, the same character that ReadDateTimeQuickly searches for; a
    // no-break space stays inside its piece.
    timeBlanks_ = static_cast<int>(timeFormat.count(u' '));
    decimalText_ = locale_.decimalPoint();
    decimalPoint_ = DecimalPointOf(locale_);
}

void RecordLineConverter::ReadHeader(std::string_view header) {
    tabSeparated_ = RecordLineSplitter::HasTabOutsideQuotes(header);
}

std::optional<LineFault> RecordLineConverter::Convert(std::string_view line, ConvertedLine& out) {
    // Without a header read before, each line decides its own layout.
    const bool tabs =
        tabSeparated_ ? *tabSeparated_ : RecordLineSplitter::HasTabOutsideQuotes(line);
    const std::span<const std::string_view> tokens = splitter_.Split(line, tabs);
    // Clears whatever the previous line left, so a fault or a short line cannot show old values.
    out = ConvertedLine{};
    out.values.remark = kImportRemark;
    // A blank line gives no tokens in the comma and blank layout, but at least one empty value in
    // the tab layout, hence both tests.
    if (tokens.empty() || (tabs && AllEmpty(tokens))) return LineFault{LineProblem::Empty, {}};
    // A line of another layout would be read as nonsense in this one.
    if (tabs && tokens.size() == 1) return LineFault{LineProblem::NoTab, Excerpt(line)};

    if (auto fault = ReadInteger(tokens[0], out.values.No)) return fault;

    // The date and time: one tab value, or two tokens joined by one blank.
    std::optional<std::string_view> dateTime;
    if (tabs) {
        dateTime = TabValue(tokens, 1);
    } else if (tokens.size() >= 3) {
        // joined_ is a member because dateTime is a view of it and is still read after this block
        // ends.
        joined_.assign(tokens[1]).append(" ").append(tokens[2]);
        dateTime = joined_;
    }
    if (!dateTime) return LineFault{LineProblem::MissingDateTime, {}};
    if (auto fault = ReadDateTime(*dateTime)) return fault;
    if (!IsRecordTime(stamp_.ms))
        return LineFault{LineProblem::DateTimeOutOfRange, Excerpt(*dateTime)};
    out.values.DateTime = RecordTime(std::chrono::milliseconds(stamp_.ms));
    out.label = stamp_.label;

    // The fields after the date and time, by their place after it.
    const size_t first = tabs ? 2 : 3;
    // One offset serves both layouts: the main value, offset 2, is token 4 of a tab line and token
    // 5 of a comma or blank line.
    auto value = [&](size_t offset) {
        return tabs ? TabValue(tokens, first + offset) : TokenValue(tokens, first + offset);
    };
    // A missing limit stays null. In the comma and blank layout an empty one counts as present,
    // and ReadInteger refuses it.
    if (const auto text = value(0)) {
        if (auto fault = ReadInteger(*text, out.values.RangMin)) return fault;
    }
    if (const auto text = value(1)) {
        if (auto fault = ReadInteger(*text, out.values.RangMax)) return fault;
    }
    // The place of the main value has to exist, though in a tab line it may be empty and then
    // gives a null; the fields after it may be missing altogether.
    if (first + 2 >= tokens.size()) return LineFault{LineProblem::MissingMainValue, {}};
    out.values.mainValue = value(2);
    out.values.mainUnit = value(3);
    out.values.auxValue = value(4);
    out.values.auxUnit = value(5);
    if (out.values.mainValue) out.y = ReadNumber(*out.values.mainValue);
    return std::nullopt;
}

std::optional<LineFault> RecordLineConverter::ReadInteger(std::string_view text,
                                                          std::optional<int32_t>& field) const {
    std::string_view digits = text;
    // from_chars takes a minus but no plus.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Tested first, so 2147483648 is reported as too large and not as something other than a
    // number.
    if (error == std::errc::result_out_of_range) {
        return LineFault{LineProblem::IntegerOutOfRange, Excerpt(text)};
    }
    // The whole text has to be used: "12a" stops at the "a" and is refused. `field` is written on
    // success alone.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return LineFault{LineProblem::NotAnInteger, Excerpt(text)};
    }
    field = number;
    return std::nullopt;
}

std::optional<LineFault> RecordLineConverter::ReadDateTime(std::string_view text) {
    // Rows often share a second. stamp_ still holds the result for lastText_, so the same text
    // needs no second reading.
    if (!lastText_.empty() && text == lastText_) return std::nullopt;
    if (ReadDateTimeQuickly(text)) {
        lastText_.assign(text);
        return std::nullopt;
    }
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QDateTime moment = locale_.toDateTime(shown, format_);
    if (!moment.isValid()) {
        // Forgets the old text along with the failure, so lastText_ is never paired with a reading
        // that did not succeed.
        lastText_.clear();
        return LineFault{LineProblem::NotADateTime, Excerpt(text)};
    }
    if (twoDigitYear_) moment = moment.addYears(centuryYears_);
    const QTime time = moment.time();
    SetStamp(moment.date(), time.hour(), time.minute(), time.second(), moment.toMSecsSinceEpoch());
    lastText_.assign(text);
    return std::nullopt;
}

// False is not a fault but leaves the text to Qt. The stamp is set in the last step, so declining
// never leaves a half-changed one.
bool RecordLineConverter::ReadDateTimeQuickly(std::string_view text) {
    if (!timeForm_) return false;
    // The time is the last timeBlanks_ + 1 blank-separated pieces.
    size_t split = text.size();
    for (int blanks = 0; blanks <= timeBlanks_; ++blanks) {
        // With one blank in the form, "31/12/25 3:04:05 PM" is cut first before "PM" and then
        // before "3:04:05", which leaves "31/12/25" as the date. At 0 the subtraction would wrap
        // round and search from the end again.
        split = split == 0 ? std::string_view::npos : text.rfind(' ', split - 1);
        if (split == std::string_view::npos) return false;
    }
    const std::string_view dateText = text.substr(0, split);
    const auto time = timeForm_->Read(text.substr(split + 1));
    if (!time) return false;
    if (dateText != lastDateText_ || !lastDate_.isValid()) {
        QDate date = locale_.toDate(
            QString::fromUtf8(dateText.data(), static_cast<qsizetype>(dateText.size())),
            locale_.dateFormat(QLocale::ShortFormat));
        if (!date.isValid()) return false;
        if (twoDigitYear_) date = date.addYears(centuryYears_);
        lastDate_ = date;
        lastDateText_.assign(dateText);
        // The remembered minute belongs to the old date. Keys run from 0 to 1439, so this value
        // matches none and forces a new conversion.
        lastMinuteKey_ = INT64_MIN;
    }
    // Local to UTC once per minute: offsets change on whole minutes only.
    const int64_t minuteKey = time->hour * 60 + time->minute;
    if (minuteKey != lastMinuteKey_) {
        const QDateTime start(lastDate_, QTime(time->hour, time->minute));
        // A clock change can skip a local time, and Qt may then answer with a shifted one. Such a
        // time is left to the slower way.
        if (!start.isValid() || start.time() != QTime(time->hour, time->minute)) return false;
        lastMinuteKey_ = minuteKey;
        lastMinuteMs_ = start.toMSecsSinceEpoch();
    }
    // Seconds are added to the start of the minute: key 605 is 10:05, and 10:05:07 is that moment
    // plus 7000 ms.
    SetStamp(lastDate_, time->hour, time->minute, time->second,
             lastMinuteMs_ + int64_t{time->second} * 1000);
    return true;
}

// Both readers end here, which keeps the label and the milliseconds describing the same moment.
void RecordLineConverter::SetStamp(const QDate& date, int hour, int minute, int second,
                                   int64_t ms) {
    FormatImportLabel(stamp_.label, date, hour, minute, second, timeSeparator_);
    stamp_.ms = ms;
}

// Puts the time on the first line and the date on the second: 9, 5, 7 with ":" gives "09:05:07", a
// line break and then a date such as "2025-12-31". The date is always in this order, and only the
// time separator follows the caller.
void FormatImportLabel(std::string& out, const QDate& date, int hour, int minute, int second,
                       std::string_view timeSeparator) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%02d", hour);
    out.assign(digits).append(timeSeparator);
    std::snprintf(digits, sizeof digits, "%02d", minute);
    out.append(digits).append(timeSeparator);
    std::snprintf(digits, sizeof digits, "%02d\r\n%04d-%02d-%02d", second, date.year(),
                  date.month(), date.day());
    out.append(digits);
}

std::optional<double> RecordLineConverter::ReadNumber(std::string_view text) const {
    if (decimalPoint_ == 0) {
        bool ok = false;
        const double y = locale_.toDouble(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), &ok);
        return ok && std::isfinite(y) ? std::optional<double>(y) : std::nullopt;
    }
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    // The length test also guards the fixed array below, which is filled by index.
    if (text.empty() || text.size() > kMaxNumberText) return std::nullopt;
    // Only the locale's separator counts as a decimal point; from_chars wants '.'.
    std::array<char, kMaxNumberText> plain{};
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // With a decimal comma, "1,5" becomes "1.5", while "1.5" itself is refused below because
        // the point is not the locale's separator.
        if (c == decimalPoint_) {
            plain[i] = '.';
        } else if ((c >= '0' && c <= '9') || c == '-' || c == 'e' || c == 'E' || c == '+') {
            plain[i] = c;
        } else {
            return std::nullopt;
        }
    }
    double y = 0;
    const char* end = plain.data() + text.size();
    const auto [stop, error] = std::from_chars(plain.data(), end, y);
    // Catches what the character test lets through: "1-2" stops before its end, and "1e999" is out
    // of range for a double.
    if (error != std::errc() || stop != end || !std::isfinite(y)) return std::nullopt;
    return y;
}

std::string Excerpt(std::string_view text, size_t max) {
    std::string scratch;
    // Copies the cut text into a string of its own, as scratch ends with this function.
    return std::string(CutUtf8(text, max, scratch));
}

}  // namespace ohmwise::records
