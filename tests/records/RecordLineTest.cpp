// Splitting a record line into values and converting them into a row.
#include <gtest/gtest.h>

#include <QDateTime>
#include <string>
#include <vector>

#include "records/RecordLine.h"

namespace ohmwise::records {
namespace {

using namespace std::string_literals;

// The line is a std::string because a NUL counts towards its length there and does not end it.
struct SplitCase {
    std::string line;
    std::vector<std::string> tokens;
    bool tabs;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// Each line as a file's header: its own tabs outside quotes decide.
TEST_P(SplitTest, GivesTheValuesInTheirPlaces) {
    RecordLineSplitter splitter;
    const auto tokens =
        splitter.Split(GetParam().line, RecordLineSplitter::HasTabOutsideQuotes(GetParam().line));
    EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.end()), GetParam().tokens);
    EXPECT_EQ(splitter.TabSeparated(), GetParam().tabs);
}

// Outside a tab layout a comma is followed by a value even at the end, so "a," gives two tokens,
// while a line of blanks gives none. In a tab line n tabs make n + 1 values, so "\t\t" gives three
// empty ones. The last line closes its quotes before the tab, so that tab counts, and the tab
// layout then leaves the quote characters in the token.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(SplitCase{"", {}, false}, SplitCase{"   ", {}, false},
                      SplitCase{"1,2,3", {"1", "2", "3"}, false},
                      // Runs of blanks are one separator; blanks around a comma belong to it.
                      SplitCase{"  a   b , c", {"a", "b", "c"}, false},
                      SplitCase{"a,,b", {"a", "", "b"}, false}, SplitCase{"a,", {"a", ""}, false},
                      SplitCase{"\"x, \"\"y\"\" z\",w", {"x, \"y\" z", "w"}, false},
                      SplitCase{"\"open to the end", {"open to the end"}, false},
                      // A NUL separates like any control character (it once stalled the split).
                      SplitCase{"a\0b"s, {"a", "b"}, false}, SplitCase{"\0\0"s, {}, false},
                      // A tab line keeps empty values where they stand and blanks inside them.
                      SplitCase{"1\t16 Dec 2026 13:45:30\t\tx\t",
                                {"1", "16 Dec 2026 13:45:30", "", "x", ""},
                                true},
                      SplitCase{"\t\t", {"", "", ""}, true},
                      // A tab inside quotes makes no tab layout; after a doubled quote it does.
                      SplitCase{"a,\"b\tc\"", {"a", "b\tc"}, false},
                      SplitCase{"\"q\"\"\"\tx", {"\"q\"\"\"", "x"}, true}));

const QLocale kC = QLocale::c();
// The tests below rely on kUs putting the month first, kGb the day first, and kDe using a decimal
// comma.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGb(QLocale::English, QLocale::UnitedKingdom);
const QLocale kDe(QLocale::German, QLocale::Germany);

// Gives the converted instant as a local QDateTime, cut to milliseconds, to match the expected
// values, which are local too. The line must have been converted with a time, since the optional
// is dereferenced unchecked.
QDateTime Local(const ConvertedLine& line) {
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              line.values.DateTime->time_since_epoch())
                                              .count());
}

TEST(RecordLineConverter, AnExportedStoredRowKeepsItsEmptyAuxiliaryValue) {
    RecordLineConverter converter(kC);
    ConvertedLine line;
    // Nine values: the empty seventh and eighth keep their places, so "*" stands ninth. Were they
    // dropped, "*" would be read as the auxiliary value.
    ASSERT_FALSE(converter.Convert("7\t16 Dec 2026 13:45:30\t0\t6\t1.234\tVDC\t\t\t*", line));
    EXPECT_EQ(line.values.No, 7);
    EXPECT_EQ(Local(line), QDateTime(QDate(2026, 12, 16), QTime(13, 45, 30)));
    EXPECT_EQ(line.values.RangMin, 0);
    EXPECT_EQ(line.values.RangMax, 6);
    EXPECT_EQ(line.values.mainValue, "1.234");
    EXPECT_EQ(line.values.mainUnit, "VDC");
    EXPECT_FALSE(line.values.auxValue);  // not "*"
    EXPECT_FALSE(line.values.auxUnit);
    // A converted line gets the remark "Load"; the "*" in the line is not carried over.
    EXPECT_EQ(line.values.remark, "Load");
    EXPECT_EQ(line.y, 1.234);
    EXPECT_EQ(line.label, "13:45:30\r\n2026-12-16");
}

TEST(RecordLineConverter, ALineFromElsewhereSplitsAtCommasAndBlanks) {
    RecordLineConverter converter(kGb);
    ConvertedLine line;
    // The blank between date and time separates here, so they take two tokens and the ranges start
    // at the fourth. The tenth token has no field and causes no fault.
    ASSERT_FALSE(
        converter.Convert("3, 16/12/2026 13:45:30, -6, 6, -7.5, VDC, 50.00, Hz, ignored", line));
    EXPECT_EQ(line.values.No, 3);
    EXPECT_EQ(Local(line), QDateTime(QDate(2026, 12, 16), QTime(13, 45, 30)));
    EXPECT_EQ(line.values.RangMin, -6);
    EXPECT_EQ(line.values.auxValue, "50.00");
    EXPECT_EQ(line.values.auxUnit, "Hz");
    EXPECT_EQ(line.y, -7.5);
}

TEST(RecordLineConverter, AStateTextGivesARowWithoutAPoint) {
    RecordLineConverter converter(kC);
    for (const char* state : {"OL", "-.----", "OL.", "nan", "inf", "1.2.3"}) {
        // A fresh object for each state, so no point can be left over from an earlier one.
        ConvertedLine line;
        const std::string text = "1\t16 Dec 2026 13:45:30\t0\t6\t"s + state + "\tVDC\t\t\t*";
        ASSERT_FALSE(converter.Convert(text, line)) << state;
        EXPECT_EQ(line.values.mainValue, state);
        EXPECT_FALSE(line.y) << state;
    }
}

TEST(RecordLineConverter, NumbersUseTheLocalesDecimalSeparator) {
    RecordLineConverter german(kDe);
    ConvertedLine line;
    ASSERT_FALSE(german.Convert("1\t16.12.26 13:45:30\t0\t6\t+1,5\tV", line));
    EXPECT_EQ(line.y, 1.5);
    // The object still holds 1.5 from the conversion before, so this also shows that an old point
    // is cleared.
    ASSERT_FALSE(german.Convert("1\t16.12.26 13:45:30\t0\t6\t1.5\tV", line));
    EXPECT_FALSE(line.y);  // "." groups digits in German; not a reading
}

TEST(RecordLineConverter, ATwoDigitYearIsReadInTheCurrentCentury) {
    RecordLineConverter converter(kUs);
    ConvertedLine line;
    // Built from the locale's own long format without its zone field, so the text follows whatever
    // spacing the locale data puts before AM or PM.
    const QString time =
        QTime(13, 45, 30).toString(kUs.timeFormat(QLocale::LongFormat).remove(" t"));
    const std::string text = "1\t12/16/26 " + time.toStdString() + "\t0\t6\t1\tV";
    ASSERT_FALSE(converter.Convert(text, line)) << text;
    // The integer division drops the last two digits of today's year: 2026 gives 20, then 2000,
    // then 2026.
    EXPECT_EQ(Local(line).date().year(), QDate::currentDate().year() / 100 * 100 + 26);
    EXPECT_EQ(Local(line).time(), QTime(13, 45, 30));
}

struct FaultCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only characters that
    // GoogleTest allows there.
    const char* name;
    std::string line;
    LineProblem problem;
    std::string value;
};

class LineFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LineFaultTest, NamesTheProblemAndTheValue) {
    RecordLineConverter converter(kGb);
    ConvertedLine line;
    const auto fault = converter.Convert(GetParam().line, line);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->problem, GetParam().problem);
    EXPECT_EQ(fault->value, GetParam().value);
}

// Three empty tab values count as an empty line, but an empty number before filled values is
// reported as not an integer. The two 32-bit cases lie one step outside the range. In
// "TimeAfterPm" the date and time use up tokens two and three, so "PM" lands on the lower range
// limit. A comma line needs six tokens to reach the main value, a tab line only five, since date
// and time share one value there.
INSTANTIATE_TEST_SUITE_P(
    Faults, LineFaultTest,
    ::testing::Values(
        FaultCase{"Blank", "   ", LineProblem::Empty, ""},
        FaultCase{"EmptyTabs", "\t\t", LineProblem::Empty, ""},
        FaultCase{"WordForNumber", "x\t16/12/2026 13:45:30\t0\t6\t1\tV", LineProblem::NotAnInteger,
                  "x"},
        FaultCase{"NoNumber", "\t16/12/2026 13:45:30\t0\t6\t1\tV", LineProblem::NotAnInteger, ""},
        FaultCase{"Above32Bits", "2147483648\t16/12/2026 13:45:30\t0\t6\t1\tV",
                  LineProblem::IntegerOutOfRange, "2147483648"},
        FaultCase{"Below32Bits", "1\t16/12/2026 13:45:30\t-2147483649\t6\t1\tV",
                  LineProblem::IntegerOutOfRange, "-2147483649"},
        FaultCase{"Fraction", "1\t16/12/2026 13:45:30\t0\t6.5\t1\tV", LineProblem::NotAnInteger,
                  "6.5"},
        FaultCase{"OneToken", "1", LineProblem::MissingDateTime, ""},
        FaultCase{"NoDateTimeValue", "1\t\t0\t6\t1\tV", LineProblem::MissingDateTime, ""},
        FaultCase{"February31", "1\t31/02/2026 10:00:00\t0\t6\t1\tV", LineProblem::NotADateTime,
                  "31/02/2026 10:00:00"},
        FaultCase{"TimeAfterPm", "1, 16/12/2026, 01:45:30, PM, 6, 1, V", LineProblem::NotAnInteger,
                  "PM"},
        FaultCase{"FiveTokens", "1, 16/12/2026, 13:45:30, 0, 6", LineProblem::MissingMainValue, ""},
        FaultCase{"FourTabValues", "1\t16/12/2026 13:45:30\t0\t6", LineProblem::MissingMainValue,
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordLineConverter, AFaultAfterAGoodLineDoesNotReuseItsTime) {
    RecordLineConverter converter(kGb);
    ConvertedLine line;
    ASSERT_FALSE(converter.Convert("1\t16/12/2026 13:45:30\t0\t6\t1\tV", line));
    ASSERT_TRUE(converter.Convert("2\t31/02/2026 13:45:30\t0\t6\t1\tV", line));
    // Same time text as the first line, with a failed date in between, so the label must come from
    // a valid time again and not from what the fault left behind.
    ASSERT_FALSE(converter.Convert("3\t16/12/2026 13:45:30\t0\t6\t1\tV", line));
    EXPECT_EQ(line.label, "13:45:30\r\n2026-12-16");
}

}  // namespace
}  // namespace ohmwise::records
