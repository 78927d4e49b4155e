#pragma once
// One line of a record text file: split into values and converted into the
// fields of a row. GUI-free and free of I/O, so the fuzzer drives it alone.
//
// Two kinds of file, told apart by the header line: a tab in it outside
// double quotes makes every line of the file tab-separated.
// - tab-separated, the console's own layout: values separated by one tab
//   each, an empty value keeps its place, the second value is the whole date
//   and time ("16 Dec 2026 13:45:30" has blanks of its own):
//     No <TAB> DateTime <TAB> RangMin <TAB> RangMax <TAB> mainValue <TAB>
//     mainUnit <TAB> auxValue <TAB> auxUnit <TAB> remark
// - any other file comes from elsewhere, separated by commas and blanks:
//     No, date, time, RangMin, RangMax, mainValue, mainUnit, auxValue, auxUnit
//   where runs of blanks and tabs count as one separator, two commas enclose
//   an empty value and a value in double quotes may hold separators ("" is
//   one quote).

#include <QDate>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/RecordTable.h"

namespace ohmwise::records {

// The remark of every imported row.
inline constexpr std::string_view kImportRemark = "Load";

// The locale's decimal separator when it is one ASCII byte ("," or "."),
// else 0.
char DecimalPointOf(const QLocale& locale);

// Splits lines; the views it returns stay valid until the next Split.
class RecordLineSplitter {
public:
    // Whether a file whose header line is `header` is tab-separated.
    static bool HasTabOutsideQuotes(std::string_view header);

    // `line` is UTF-8 without its line break.
    std::span<const std::string_view> Split(std::string_view line, bool tabSeparated);
    bool TabSeparated() const { return tabSeparated_; }

private:
    void SplitAtTabs(std::string_view line);
    void SplitTokens(std::string_view line);
    size_t QuotedToken(std::string_view line, size_t pos);

    std::vector<std::string_view> tokens_;
    std::string unquoted_;  // reserved to the line's size, so views into it stay put
    bool tabSeparated_ = false;
};

// Why a line cannot become a row.
enum class LineProblem {
    Empty,              // no values at all
    NotAnInteger,       // No, RangMin or RangMax
    IntegerOutOfRange,  // beyond 32 bits
    MissingDateTime,
    NotADateTime,
    DateTimeOutOfRange,  // a date before the year 1 or after 9999 (RecordTime.h)
    MissingMainValue,
    NoTab,  // in a tab-separated file
};

struct LineFault {
    LineProblem problem;
    std::string value;  // the offending value, cut to a readable length
};

// A line converted: the row's fields (texts point into the splitter's
// storage or the line) and the chart point, when the main value is a number.
struct ConvertedLine {
    RecordValues values;
    std::optional<double> y;
    // "hh:mm:ss\r\nyyyy-mm-dd" of the row's time, ":" being the locale's time
    // separator; valid until the next Convert.
    std::string_view label;
};

// A plain time form (hours, minutes, seconds, AM/PM, separators), read
// without Qt's general parser; defined with the converter.
class TimeForm;

// Reads values in the forms the export writes them for `locale`: integers in
// plain digits, the date and time in the record table's format (a two-digit
// year lands in the current century), numbers with the locale's decimal
// separator.
class RecordLineConverter {
public:
    explicit RecordLineConverter(const QLocale& locale);

    // Takes the file's layout from its header line. Until then each line
    // is read in the layout it has alone.
    void ReadHeader(std::string_view header);

    // Fills `out` from one record line; a problem leaves `out` unspecified.
    std::optional<LineFault> Convert(std::string_view line, ConvertedLine& out);

    // A main value as a chart's y: a number with the locale's decimal
    // separator, nothing for a state text such as "OL".
    std::optional<double> ReadNumber(std::string_view text) const;

private:
    struct Stamp {
        int64_t ms = 0;
        std::string label;
    };
    std::optional<LineFault> ReadInteger(std::string_view text,
                                         std::optional<int32_t>& field) const;
    std::optional<LineFault> ReadDateTime(std::string_view text);
    // The export's own forms without Qt's general parser: false when the
    // text does not split into a date and a time of the compiled form.
    bool ReadDateTimeQuickly(std::string_view text);
    void SetStamp(const QDate& date, int hour, int minute, int second, int64_t ms);

    QLocale locale_;
    QString format_;
    bool twoDigitYear_;
    int centuryYears_;  // to add to Qt's 19xx reading of a two-digit year
    std::string timeSeparator_;
    char decimalPoint_;  // 0 when the locale's separator is not one ASCII byte
    QString decimalText_;
    RecordLineSplitter splitter_;
    std::optional<bool> tabSeparated_;          // the file's, from its header
    std::shared_ptr<const TimeForm> timeForm_;  // null: the time form is not a plain one
    int timeBlanks_ = 0;                        // blanks inside a time text
    std::string lastDateText_;
    QDate lastDate_;
    int64_t lastMinuteKey_ = INT64_MIN;
    int64_t lastMinuteMs_ = 0;
    std::string joined_;  // date and time of a comma/blank line
    // Consecutive rows mostly share their date-time text; parsing it is the
    // costly step.
    std::string lastText_;
    Stamp stamp_;
};

// The chart label of an imported row's time, "hh:mm:ss\r\nyyyy-mm-dd" with
// the locale's time separator between the time's parts.
void FormatImportLabel(std::string& out, const QDate& date, int hour, int minute, int second,
                       std::string_view timeSeparator);

// The start of `text` for a message: at most `max` characters.
std::string Excerpt(std::string_view text, size_t max = 40);

}  // namespace ohmwise::records
