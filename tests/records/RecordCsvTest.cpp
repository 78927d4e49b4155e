// The CSV layout: its bytes, its ISO times across the autumn hour that
// repeats, and a file saved in one locale read back in another.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "records/RecordCsv.h"
#include "records/RecordExport.h"
#include "records/RecordImport.h"

namespace ohmwise::records {
namespace {

using namespace std::string_literals;

// Central European rules without a zone file: 02:00-03:00 local repeats on
// the last Sunday of October.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// The C library's time zone belongs to the whole process, so the fixture switches it once for the
// suite and puts the old value back afterwards. With the zone fixed, offsets such as +01:00 and
// +02:00 can be written into the expected bytes whatever machine runs the tests.
class RecordCsvTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Copied into a string before setenv runs, because the pointer getenv returns may no
        // longer be valid once the variable changes.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", kCentralEurope, 1);
        // tzset makes the C library read TZ again; the changed variable alone need not affect
        // conversions that rely on the zone already loaded.
        tzset();
    }
    static void TearDownTestSuite() {
        // The optional keeps "TZ was not set" apart from "TZ was set to an empty text", which the
        // C library treats differently, so the environment returns to the exact state it had.
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Renders the table into memory. The check is EXPECT and not ASSERT because the ASSERT macros
    // leave with a plain return, which a function returning a string cannot use.
    static std::string Csv(const RecordTable& table) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(WriteCsvLayout(table, buffer));
        return buffer.data().toStdString();
    }
    static ImportOutcome Import(const std::string& bytes, RecordTable& table, TrendSeries& series) {
        // The buffer reads through a pointer to this array, so the array needs a name and must
        // outlive the buffer.
        QByteArray data = QByteArray::fromStdString(bytes);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        return ImportCsv(buffer, table, series);
    }

    static inline std::optional<std::string> saved_;
};

// Builds a UTC moment in 2026. Utc(12, 18, 11, 26, 8, 412) is 11:26:08.412 UTC on 18 December,
// which the suite's zone shows as 12:26:08.412+01:00.
WallClock::time_point Utc(int month, int day, int h, int m, int s, int ms) {
    using namespace std::chrono;
    return WallClock::time_point(sys_days{2026y / month / day} + hours(h) + minutes(m) +
                                 seconds(s) + milliseconds(ms));
}

// Rows as the decoders and an earlier import leave them, in `locale`'s
// decimal separator: live with and without auxiliary value, stored in
// overload, texts that need quotes, an empty text, and the two 02:30 of
// 25 October 2026 (00:30 and 01:30 UTC).
void AppendRows(RecordTable& table) {
    // Texts carry the table's own separator, so the first value is "1.234" in the C locale and
    // "1,234" in the German one. The tests then show whether the file is independent of it.
    const std::string d = table.Locale().decimalPoint().toStdString();
    // AppendRecord numbers the rows itself, giving 1 to 4 here, while AppendRow further down takes
    // its No from the values, 7 or null.
    table.AppendRecord({.stamp = Utc(12, 18, 11, 26, 8, 412),
                        .rangeMin = 0,
                        .rangeMax = 6,
                        .mainText = "1" + d + "234",
                        .mainUnit = "VDC"});
    table.AppendRecord({.stamp = Utc(12, 18, 11, 26, 8, 999),
                        .rangeMin = -60,
                        .rangeMax = 60,
                        .mainText = "-12" + d + "5",
                        .mainUnit = "mVAC",
                        .auxPresent = true,
                        .auxText = "50" + d + "00",
                        .auxUnit = "Hz"});
    table.AppendRecord({.stamp = Utc(10, 25, 0, 30, 0, 5),
                        .rangeMin = 0,
                        .rangeMax = 600,
                        .mainText = "OL",
                        .mainUnit = "MΩ",
                        .remark = "*"});
    table.AppendRecord({.stamp = Utc(10, 25, 1, 30, 0, 5),
                        .rangeMin = 0,
                        .rangeMax = 600,
                        .mainText = "-.----",
                        .mainUnit = "kΩ",
                        .remark = "*"});
    const std::string half = "0" + d + "5";  // the row holds a view of it
    RecordValues odd;
    odd.No = 7;
    // The first millisecond of the span the table holds. In the suite's zone it is written as
    // 01:00 with offset +01:00, still on the first day of year 1.
    odd.DateTime = RecordTime(std::chrono::milliseconds(-62135596800000));  // 0001-01-01 UTC
    odd.mainValue = half;
    odd.mainUnit = "°C, \"inner\"";
    // Empty but not null. The CSV writes it as a pair of quotes and a null field as nothing at
    // all, which lets the import tell the two apart.
    odd.auxValue = "";
    odd.remark = "Load\r\nnext";
    table.AppendRow(odd);
    RecordValues nothing;  // every field null
    table.AppendRow(nothing);
}

TEST_F(RecordCsvTest, WritesRfc4180WithIsoTimesAndPointDecimals) {
    // Both passes expect the same bytes. The German table holds "1,234", which must come out as
    // 1.234; a comma left in place would split the field or force quotes around it.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        RecordTable table(locale);
        AppendRows(table);
        EXPECT_EQ(Csv(table),
                  "No,DateTime,RangMin,RangMax,mainValue,mainUnit,auxValue,auxUnit,remark\r\n"
                  "1,2026-12-18T12:26:08.412+01:00,0,6,1.234,VDC,,,\r\n"
                  "2,2026-12-18T12:26:08.999+01:00,-60,60,-12.5,mVAC,50.00,Hz,\r\n"
                  "3,2026-10-25T02:30:00.005+02:00,0,600,OL,MΩ,,,*\r\n"
                  "4,2026-10-25T02:30:00.005+01:00,0,600,-.----,kΩ,,,*\r\n"
                  "7,0001-01-01T01:00:00.000+01:00,,,0.5,\"°C, \"\"inner\"\"\",\"\",,"
                  "\"Load\r\nnext\"\r\n"
                  ",,,,,,,,\r\n")
            << locale.name().toStdString();
    }
}

// Saved in one locale, read in another: every field as it was, numbers in
// the reading table's decimal separator, the time to the millisecond, the
// repeated autumn hour kept apart.
TEST_F(RecordCsvTest, ASavedFileReadsBackInEveryLocale) {
    // Three of these use a decimal point and two, German and Russian, a comma, so the 25 pairs
    // cover every change of separator as well as none.
    const std::vector<QLocale> locales = {
        QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::English, QLocale::UnitedKingdom),
        QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Russian, QLocale::Russia)};
    const int value = ColumnOf(RecordField::mainValue);
    const int aux = ColumnOf(RecordField::auxValue);
    for (const QLocale& from : locales) {
        RecordTable saved(from);
        AppendRows(saved);
        const std::string file = Csv(saved);
        for (const QLocale& to : locales) {
            SCOPED_TRACE(from.name().toStdString() + " -> " + to.name().toStdString());
            RecordTable read(to);
            TrendSeries series(to);
            const ImportOutcome outcome = Import(file, read, series);
            EXPECT_FALSE(outcome.failure);
            // Fatal on a mismatch, since the loops below index both tables by the saved table's
            // row count.
            ASSERT_EQ(read.RowCount(), saved.RowCount());
            const QString fromPoint = from.decimalPoint();
            const QString toPoint = to.decimalPoint();
            for (qsizetype row = 0; row < saved.RowCount(); ++row) {
                EXPECT_EQ(read.DateTime(row), saved.DateTime(row)) << row;
                for (int column = 0; column < RecordTable::kFieldCount; ++column) {
                    // Expected is the saved text with its separator exchanged, but only where
                    // digits stand on both sides. "50,00" read into a point locale becomes
                    // "50.00", while "OL" and "-.----" must arrive unchanged, even though the
                    // latter contains a point.
                    QString expected = saved.Value(row, column).toString();
                    if ((column == value || column == aux) && !saved.IsNull(row, column) &&
                        expected.contains(QRegularExpression("^-?[0-9]+\\D[0-9]+$")))
                        expected.replace(fromPoint, toPoint);
                    // Null is compared on its own because a null and an empty field both give an
                    // empty string, so the text comparison below would miss one turning into the
                    // other.
                    EXPECT_EQ(read.IsNull(row, column), saved.IsNull(row, column))
                        << row << "/" << column;
                    EXPECT_EQ(read.Value(row, column).toString(), expected) << row << "/" << column;
                }
            }
            // Numeric main values become points at their number, with their time.
            ASSERT_EQ(outcome.points, 3);
            EXPECT_EQ(series.Point(0).y, 1.234);
            EXPECT_EQ(series.Point(1).y, -12.5);
            // The x value is the row's No and not its position: 0.5 stands in the fifth row but
            // carries number 7. "OL", "-.----" and the null value before and after it yield no
            // point.
            EXPECT_EQ(series.Point(2).x, 7);
            EXPECT_EQ(series.Point(1).timeMs, saved.DateTime(1)->time_since_epoch().count());
            EXPECT_TRUE(series.LeftAxisAutomatic()) << "-12.5 frees the axis";
        }
    }
}

// Each case places a valid record before the bad one wherever it can, to show that rows already
// read stay in the table and that nothing after the failure is added.
TEST_F(RecordCsvTest, ImportStopsAtTheFirstBadRecordKeepingThoseBefore) {
    const std::string header = std::string(kCsvHeader) + "\r\n";
    const std::string good = "1,2026-12-18T12:26:08.412+01:00,0,6,1.5,VDC,,,\r\n";
    const struct {
        std::string bytes;
        qsizetype rows;
        int64_t line;
        ImportProblem problem;
    } cases[] = {
        {"No,DateTime\r\n" + good, 0, 1, ImportProblem::Unreadable},
        {header + good + "2,2026-12-18T12:26:08.412+01:00,0,6,1.5,VDC,,\r\n", 1, 3,
         ImportProblem::Unreadable},
        {header + good + "x,2026-12-18T12:26:08.412+01:00,0,6,1.5,VDC,,,\r\n", 1, 3,
         ImportProblem::Line},
        {header + good + "2,18.12.2026 12:26:08,0,6,1.5,VDC,,,\r\n", 1, 3, ImportProblem::Line},
        // ISO 8601 times, but outside the years 1 to 9999 (UTC) the table holds.
        {header + good + "2,0000-12-31T23:59:59.999Z,0,6,1.5,VDC,,,\r\n", 1, 3,
         ImportProblem::Line},
        {header + good + "2,9999-12-31T23:59:59.999-00:01,0,6,1.5,VDC,,,\r\n", 1, 3,
         ImportProblem::Line},
        {header + good + "2,2026-12-18T12:26:08.412+01:00,0,6,\"1.5\"x,VDC,,,\r\n", 1, 3,
         ImportProblem::Unreadable},
        {header + good + "2,2026-12-18T12:26:08.412+01:00,0,6,1.5,VDC,,,\"open\r\n", 1, 3,
         ImportProblem::Unreadable},
        {header + good + "\r\n" + good, 1, 3, ImportProblem::Unreadable},
        // A quoted line break is part of its record; the file line counts on.
        {header + "1,,0,6,1.5,VDC,,,\"a\r\nb\"\r\n" + "2,,0,6,1.5,VDC,,,x,y\r\n", 1, 4,
         ImportProblem::Unreadable},
    };
    for (const auto& c : cases) {
        // A new table and series for each case, so the row count belongs to this import alone.
        RecordTable table(QLocale::c());
        TrendSeries series;
        const ImportOutcome outcome = Import(c.bytes, table, series);
        ASSERT_TRUE(outcome.failure) << c.bytes;
        EXPECT_EQ(outcome.failure->line, c.line) << c.bytes;
        EXPECT_EQ(outcome.failure->problem, c.problem) << c.bytes;
        EXPECT_EQ(table.RowCount(), c.rows) << c.bytes;
    }
}

// What ohmwise-log writes: the nine fields, then its own (function, range,
// state, aux_state and the cable's name), which the import leaves alone; the
// header decides how many fields a record has.
TEST_F(RecordCsvTest, ImportTakesTheLoggersCsvWithItsCableColumn) {
    // Fourteen names in all: the nine the table knows come first and the logger's five follow.
    // Every record must then have fourteen fields too.
    const std::string header =
        "No,DateTime,RangMin,RangMax,mainValue,mainUnit,auxValue,auxUnit,remark,"
        "function,range,state,aux_state,cable\r\n";
    const std::string rows =
        "1,2026-12-18T12:26:08.412+01:00,-60,60,12.34,VDC,,,,VDC,2,,,0001A2F3\r\n"
        "2,2026-12-18T12:26:08.512+01:00,0,600,OL,MΩ,,,,OHM,6,OL,,0001A2F3-2\r\n";
    RecordTable table(QLocale::c());
    TrendSeries series;
    const ImportOutcome outcome = Import(header + rows, table, series);
    EXPECT_FALSE(outcome.failure);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.Integer(1, ColumnOf(RecordField::No)), 2);
    // The table keeps whole milliseconds while Utc returns the clock's own resolution, so the
    // expected value is brought to the table's unit before comparing.
    EXPECT_EQ(table.DateTime(0),
              std::chrono::time_point_cast<std::chrono::milliseconds>(Utc(12, 18, 11, 26, 8, 412)));
    EXPECT_EQ(table.Text(0, ColumnOf(RecordField::mainValue)), "12.34");
    EXPECT_EQ(table.Text(1, ColumnOf(RecordField::mainValue)), "OL");
    EXPECT_EQ(table.Text(1, ColumnOf(RecordField::mainUnit)), "MΩ");
    EXPECT_EQ(table.Text(1, ColumnOf(RecordField::remark)), "");
    // Only 12.34 is a number; the overload row is kept in the table without a point.
    EXPECT_EQ(outcome.points, 1);

    // A record without the cable's field is not one of this file's.
    RecordTable cut(QLocale::c());
    TrendSeries cutSeries;
    const ImportOutcome stopped =
        Import(header + rows + "3,2026-12-18T12:26:08.612+01:00,-60,60,1.5,VDC,,,,VDC,2,,\r\n", cut,
               cutSeries);
    ASSERT_TRUE(stopped.failure);
    EXPECT_EQ(stopped.failure->line, 4);
    EXPECT_EQ(cut.RowCount(), 2);
}

// Records longer than the read blocks, and quoted line breaks across them.
TEST_F(RecordCsvTest, RecordsAcrossReadBlocks) {
    RecordTable table(QLocale::c());
    // Holds a comma, quotes and a line break, so it must be quoted and its quotes doubled, and
    // each record covers two lines of the file.
    const std::string remark = "a,\"b\"\r\nc";
    for (int i = 0; i < 5000; ++i) {
        // 00:59:59 UTC on 29 March is the last second before the zone's clocks go forward; the
        // milliseconds run from 0 to 999 and start over.
        table.AppendRecord({.stamp = Utc(3, 29, 0, 59, 59, i % 1000),
                            .rangeMin = 0,
                            .rangeMax = 6,
                            .mainText = std::to_string(i),
                            .mainUnit = "VDC",
                            .auxPresent = true,
                            .auxText = "x",
                            .auxUnit = "Hz",
                            .remark = remark});
    }
    const std::string file = Csv(table);
    // Makes sure the file exceeds 196608 bytes, so a later change to the rows cannot quietly make
    // it too small to cross block borders.
    ASSERT_GT(file.size(), size_t{3 * 64 * 1024});
    RecordTable read(QLocale::c());
    TrendSeries series;
    const ImportOutcome outcome = Import(file, read, series);
    EXPECT_FALSE(outcome.failure);
    ASSERT_EQ(read.RowCount(), 5000);
    // The first row, one from the middle and the last stand for the rest. The remark has eight
    // bytes, so the cut to twenty leaves it whole.
    for (qsizetype row : {0, 1234, 4999}) {
        EXPECT_EQ(read.Utf8(row, ColumnOf(RecordField::remark)), remark.substr(0, 20));
        EXPECT_EQ(read.DateTime(row), table.DateTime(row));
    }
}

TEST_F(RecordCsvTest, SaveAndImportChooseTheLayoutByNameAndHeader) {
    EXPECT_EQ(ChooseExportTarget("/x/a.csv").layout, RecordFileLayout::Csv);
    EXPECT_EQ(ChooseExportTarget("/x/a.CsV").fileName, "/x/a.CsV");
    // Only the last extension counts, and an unknown one such as .csvx is kept with .xls added
    // behind it.
    EXPECT_EQ(ChooseExportTarget("/x/a.csv.txt").layout, RecordFileLayout::Text);
    EXPECT_EQ(ChooseExportTarget("/x/a.csvx").fileName, "/x/a.csvx.xls");

    QTemporaryDir dir;
    RecordTable table(QLocale::c());
    AppendRows(table);
    for (const char* name : {"r.CSV", "r.txt"}) {
        const ExportOutcome saved = ExportRecords(table, dir.filePath(name));
        ASSERT_TRUE(saved.written) << name;
        RecordTable read(QLocale::c());
        TrendSeries series;
        const ImportOutcome outcome = ImportRecordFile(dir.filePath(name), read, series);
        EXPECT_FALSE(outcome.failure && outcome.failure->line <= 4) << name;
        ASSERT_GE(read.RowCount(), 4) << name;
        // Only the CSV layout keeps the milliseconds and the remark.
        const bool csv = std::string(name) == "r.CSV";
        EXPECT_EQ(read.DateTime(0) == table.DateTime(0), csv) << name;
        // Row 2 was saved with "*". Reading the text layout puts "Load" into the remark in its
        // place, whereas the CSV import returns what was stored.
        EXPECT_EQ(read.Text(2, ColumnOf(RecordField::remark)), csv ? "*" : "Load") << name;
    }
}

}  // namespace
}  // namespace ohmwise::records
