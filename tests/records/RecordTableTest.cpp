/*
 * Pins down how a record table stores rows and gives them back, through typed accessors, display
 * texts and the Qt item model. Rows enter either as decoded readings, which get a number from the
 * table, or as sets of values, which keep the number they carry and leave unset fields null. Most
 * tests share a fixture with one table, one fixed local time and a made-up time zone, which must
 * be in force before the stamp is computed. While refresh is suspended the table already holds
 * rows that its views do not yet see, so the stored count and the model's count can differ.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "records/DateTimeText.h"
#include "records/RecordTable.h"
#include "records/uDM.h"

namespace ohmwise::records {
namespace {

// The columns come from the field enumeration, so these tests follow its order. The header test
// below fixes that order as 0 for No up to 8 for remark.
constexpr int kNo = ColumnOf(RecordField::No);
constexpr int kDateTime = ColumnOf(RecordField::DateTime);
constexpr int kRangMin = ColumnOf(RecordField::RangMin);
constexpr int kRangMax = ColumnOf(RecordField::RangMax);
constexpr int kMainValue = ColumnOf(RecordField::mainValue);
constexpr int kMainUnit = ColumnOf(RecordField::mainUnit);
constexpr int kAuxValue = ColumnOf(RecordField::auxValue);
constexpr int kAuxUnit = ColumnOf(RecordField::auxUnit);
constexpr int kRemark = ColumnOf(RecordField::remark);

// The two locales differ in the order of day and month, in the date separator and in the use of AM
// and PM, so a text made with the wrong one is easy to tell.
const QLocale kPointLocale(QLocale::English, QLocale::UnitedStates);
const QLocale kCommaLocale(QLocale::German, QLocale::Germany);

// Reads the arguments as local wall-clock time, so the resulting instant depends on the process's
// time zone at the moment of the call.
RecordTime LocalStamp(int year, int month, int day, int h, int m, int s) {
    const QDateTime local(QDate(year, month, day), QTime(h, m, s));
    return RecordTime(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// Works on whole pieces of UTF-8, so a character of several bytes is never split. Zero times gives
// an empty text.
std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The first 20 characters of a UTF-8 text.
std::string CutTo20(const std::string& text) {
    size_t at = 0;
    // Each pass takes one lead byte and then the continuation bytes after it, which have the form
    // 10xxxxxx. "Ω" is two bytes but counts once, so twenty of them end at byte 40. A shorter text
    // is returned whole.
    for (int characters = 0; at < text.size() && characters < 20; ++characters) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

class RecordTableTest : public ::testing::Test {
protected:
    // A zone with a name that no date or time form contains, so a zone part
    // in the shown text cannot go unnoticed.
    static void SetUpTestSuite() {
        // Runs once, before the first test of the suite, and so before any fixture computes its
        // stamp. In this POSIX form "+3" means three hours behind UTC. The C library takes up the
        // new value with tzset().
        setenv("TZ", "XYZ+3", 1);
        tzset();
    }

    // Returns the number given to the row, not its index. An empty remark is stored as null.
    int32_t AppendLive(std::string_view mainText = "1.250", std::string_view remark = "") {
        return table_.AppendRecord({.stamp = stamp_,
                                    .rangeMin = -6,
                                    .rangeMax = 6,
                                    .mainText = std::string(mainText),
                                    .mainUnit = "VDC",
                                    .remark = std::string(remark)});
    }

    // Lies on a whole second, which the tests around the second's edges rely on.
    RecordTime stamp_ = LocalStamp(2023, 1, 5, 12, 34, 56);
    RecordTable table_{kPointLocale};
};

TEST_F(RecordTableTest, AppendRecordStoresTheDecodedReading) {
    // The return value is the new row's number, which starts at 1, while the accessors below count
    // rows from 0.
    EXPECT_EQ(table_.AppendRecord({.stamp = stamp_,
                                   .rangeMin = -6,
                                   .rangeMax = 6,
                                   .mainText = "1.250",
                                   .mainUnit = "VDC",
                                   .auxPresent = true,
                                   .auxText = "50.00",
                                   .auxUnit = "Hz"}),
              1);
    EXPECT_EQ(table_.AppendRecord({.stamp = stamp_,
                                   .rangeMin = -60,
                                   .rangeMax = 60,
                                   .mainText = "OL",
                                   .mainUnit = "mVDC",
                                   .remark = "*"}),
              2);

    ASSERT_EQ(table_.RowCount(), 2);
    EXPECT_EQ(table_.Integer(0, kNo), 1);
    EXPECT_EQ(table_.DateTime(0), stamp_);
    EXPECT_EQ(table_.Integer(0, kRangMin), -6);
    EXPECT_EQ(table_.Integer(0, kRangMax), 6);
    EXPECT_EQ(table_.Utf8(0, kMainValue), "1.250");
    EXPECT_EQ(table_.Utf8(0, kMainUnit), "VDC");
    EXPECT_EQ(table_.Utf8(0, kAuxValue), "50.00");
    EXPECT_EQ(table_.Utf8(0, kAuxUnit), "Hz");
    EXPECT_TRUE(table_.IsNull(0, kRemark));  // a live row has no remark

    EXPECT_EQ(table_.Integer(1, kNo), 2);
    EXPECT_EQ(table_.Integer(1, kRangMin), -60);
    // A state text such as "OL" is stored as it stands; the table does not need a number here.
    EXPECT_EQ(table_.Utf8(1, kMainValue), "OL");
    EXPECT_EQ(table_.Utf8(1, kMainUnit), "mVDC");
    EXPECT_EQ(table_.Utf8(1, kRemark), "*");
}

TEST_F(RecordTableTest, AuxiliaryTextsOnlyWhenPresent) {
    // The presence flag alone decides between null and set. Texts that come with a false flag are
    // ignored, and empty texts with a true flag are stored as empty.
    const struct {
        bool auxPresent;
        const char* auxText;
        const char* auxUnit;
        std::optional<std::string_view> storedText;
        std::optional<std::string_view> storedUnit;
    } cases[] = {
        {true, "50.00", "Hz", "50.00", "Hz"},
        {true, "OL", "kHz", "OL", "kHz"},
        {false, "50.00", "Hz", std::nullopt, std::nullopt},  // left over from an earlier reading
        {true, "", "", "", ""},                              // present but blank: set, not null
    };
    for (const auto& c : cases) {
        const int32_t no = table_.AppendRecord({.stamp = stamp_,
                                                .rangeMin = 0,
                                                .rangeMax = 0,
                                                .mainText = "1",
                                                .mainUnit = "V",
                                                .auxPresent = c.auxPresent,
                                                .auxText = c.auxText,
                                                .auxUnit = c.auxUnit});
        // The table starts empty and takes only live rows here, so each number is one more than
        // its row index.
        const qsizetype row = no - 1;
        // Comparing optionals keeps null and empty text apart; comparing plain texts would let one
        // pass for the other.
        EXPECT_EQ(table_.Utf8(row, kAuxValue), c.storedText) << row;
        EXPECT_EQ(table_.Utf8(row, kAuxUnit), c.storedUnit) << row;
        EXPECT_EQ(table_.IsNull(row, kAuxValue), !c.auxPresent) << row;
    }
}

TEST_F(RecordTableTest, ClearRestartsNumberingAtOne) {
    // Uses the table owned by the data module instead of the fixture's, so the reset is checked on
    // that instance.
    TDMFrm dm(kPointLocale);
    QSignalSpy reset(&dm.cdsRecords, &QAbstractItemModel::modelReset);
    for (int i = 0; i < 3; ++i)
        dm.cdsRecords.AppendRecord(
            {.stamp = stamp_, .rangeMin = 0, .rangeMax = 0, .mainText = "1", .mainUnit = "V"});

    dm.cdsRecords.Clear();
    // Views learn of the cleared table through one model reset, not through removed rows.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(dm.cdsRecords.RowCount(), 0);
    // RowCount() tells what is stored and rowCount() what the views see. Both must be back at
    // zero.
    EXPECT_EQ(dm.cdsRecords.rowCount(), 0);
    EXPECT_EQ(
        dm.cdsRecords.AppendRecord(
            {.stamp = stamp_, .rangeMin = 0, .rangeMax = 0, .mainText = "2", .mainUnit = "V"}),
        1);
    EXPECT_EQ(dm.cdsRecords.Utf8(0, kMainValue), "2");
}

TEST_F(RecordTableTest, ImportedRowsKeepTheirNumbersSoNumbersRepeat) {
    for (int i = 0; i < 3; ++i) AppendLive();
    for (int32_t no = 1; no <= 5; ++no) {
        // AppendRow stores the number it is given, even if a live row already has it.
        table_.AppendRow({.No = no, .DateTime = stamp_, .mainValue = "1.000", .remark = "Load"});
    }
    // A live number is the count of stored rows plus one: 3 live and 5 imported rows give 9. Going
    // on from the last imported number would give 6.
    EXPECT_EQ(AppendLive(), 9);

    std::map<int32_t, int> rowsPerNumber;
    for (qsizetype row = 0; row < table_.RowCount(); ++row)
        ++rowsPerNumber[*table_.Integer(row, kNo)];
    // Numbers 1 to 3 occur once as live and once as imported rows. A number therefore does not
    // identify a row; only the row index does.
    const std::map<int32_t, int> expected = {{1, 2}, {2, 2}, {3, 2}, {4, 1}, {5, 1}, {9, 1}};
    EXPECT_EQ(rowsPerNumber, expected);
    EXPECT_EQ(table_.Utf8(3, kRemark), "Load");
    EXPECT_EQ(table_.Utf8(3, kMainUnit), std::nullopt);  // not in the values: stays null
}

TEST_F(RecordTableTest, EveryTextFieldIsCutToTwentyCharacters) {
    // The limit counts characters, not bytes: eleven "kΩ" are 22 characters, and the cut falls
    // after the tenth pair, at 30 bytes. A byte that is not valid UTF-8 is replaced by U+FFFD,
    // which takes three bytes and counts as one character. The literals with hex escapes are split
    // because the digits after them would otherwise be read as part of the escape.
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {
        {Repeat("9", 25), Repeat("9", 20)},
        {Repeat("kΩ", 11), Repeat("kΩ", 10)},  // 22 characters, 33 bytes
        {Repeat("Ω", 20), Repeat("Ω", 20)},    // 40 bytes, nothing cut
        {Repeat("温度", 15), Repeat("温度", 10)},
        {"\xFF"
         "1.0",
         "\xEF\xBF\xBD"
         "1.0"},  // malformed byte repaired
    };
    for (const auto& c : cases) {
        // Unlike AppendRecord, AppendRow returns the index of the new row.
        const qsizetype row = table_.AppendRow({.mainValue = c.text,
                                                .mainUnit = c.text,
                                                .auxValue = c.text,
                                                .auxUnit = c.text,
                                                .remark = c.text});
        for (const int column : {kMainValue, kMainUnit, kAuxValue, kAuxUnit, kRemark}) {
            EXPECT_EQ(table_.Utf8(row, column), c.stored) << c.text << " column " << column;
        }
        // The same text must come out right as a QString too, so the cut leaves no broken
        // character for the conversion.
        EXPECT_EQ(table_.Text(row, kMainUnit), QString::fromStdString(c.stored));
    }
    // The decoders' path cuts the same way.
    table_.AppendRecord({.stamp = stamp_,
                         .rangeMin = 0,
                         .rangeMax = 0,
                         .mainText = Repeat("1", 30),
                         .mainUnit = Repeat("Ω", 30),
                         .auxPresent = true,
                         .auxText = Repeat("2", 30),
                         .auxUnit = Repeat("Ω", 21),
                         .remark = Repeat("*", 21)});
    const qsizetype last = table_.RowCount() - 1;
    EXPECT_EQ(table_.Utf8(last, kMainValue), Repeat("1", 20));
    EXPECT_EQ(table_.Utf8(last, kMainUnit), Repeat("Ω", 20));
    EXPECT_EQ(table_.Utf8(last, kAuxValue), Repeat("2", 20));
    EXPECT_EQ(table_.Utf8(last, kAuxUnit), Repeat("Ω", 20));
    EXPECT_EQ(table_.Utf8(last, kRemark), Repeat("*", 20));
}

// Rows are packed tight (text sizes and the set-field marks share one word
// with the text offset): every combination of set fields, at the extremes
// of each, reads back exactly as stored, row after row.
TEST_F(RecordTableTest, EveryCombinationOfFieldsAtItsExtremesReadsBackExactly) {
    const std::string widest = Repeat("😀", 20);  // 80 bytes, the most a text keeps
    // Also 20 characters, but 39 bytes instead of 80, so a mix-up of two texts' sizes or offsets
    // would show.
    const std::string other = Repeat("Ω", 19) + "9";
    const RecordTime earliest(std::chrono::milliseconds(-62'135'596'800'000LL));  // year 1
    const RecordTime latest(std::chrono::milliseconds(253'402'300'799'999LL));    // 9999
    // Nine fields make 512 combinations. Bit n of the mask stands for column n, and the row's
    // index equals its mask.
    for (unsigned mask = 0; mask < (1u << RecordTable::kFieldCount); ++mask) {
        // The lowest bit also chooses between two extremes for the time, the main value and the
        // auxiliary value, so each of these is stored with both.
        const bool odd = (mask & 1) != 0;
        const auto has = [&](int column) { return (mask & (1u << column)) != 0; };
        RecordValues values;
        if (has(kNo)) values.No = odd ? INT32_MIN : INT32_MAX;
        if (has(kDateTime)) values.DateTime = odd ? earliest : latest;
        if (has(kRangMin)) values.RangMin = INT32_MIN;
        if (has(kRangMax)) values.RangMax = INT32_MAX;
        // An empty text that is set must stay distinct from a field that is null, also when it
        // lies between long texts.
        if (has(kMainValue)) values.mainValue = odd ? std::string_view(widest) : "";
        if (has(kMainUnit)) values.mainUnit = std::string_view(other);
        if (has(kAuxValue)) values.auxValue = odd ? std::string_view(other) : widest;
        if (has(kAuxUnit)) values.auxUnit = "";
        if (has(kRemark)) values.remark = std::string_view(widest);
        // Stops the test on a mismatch, because the second loop finds each row by its mask.
        ASSERT_EQ(table_.AppendRow(values), static_cast<qsizetype>(mask));
    }
    // Reads back only after all rows are stored, so damage that a later row does to an earlier one
    // is found as well.
    for (unsigned mask = 0; mask < (1u << RecordTable::kFieldCount); ++mask) {
        const auto row = static_cast<qsizetype>(mask);
        const bool odd = (mask & 1) != 0;
        for (int column = 0; column < RecordTable::kFieldCount; ++column) {
            // Must hold before the checks below, which build their expected values from IsNull().
            // It compares with the mask itself, so those checks do not merely confirm each other.
            ASSERT_EQ(table_.IsNull(row, column), (mask & (1u << column)) == 0)
                << "row " << mask << " column " << column;
        }
        const auto text = [&](int column) { return table_.Utf8(row, column); };
        using Text = std::optional<std::string_view>;
        using Number = std::optional<int32_t>;
        // Gives the expected optional: empty for a null column, otherwise the value that was
        // stored.
        const auto nullOr = [&](int column, auto value) {
            return table_.IsNull(row, column) ? std::nullopt : std::optional(value);
        };
        EXPECT_EQ(table_.Integer(row, kNo), nullOr(kNo, odd ? INT32_MIN : INT32_MAX)) << mask;
        EXPECT_EQ(table_.DateTime(row), nullOr(kDateTime, odd ? earliest : latest)) << mask;
        EXPECT_EQ(table_.Integer(row, kRangMin), Number(nullOr(kRangMin, INT32_MIN))) << mask;
        EXPECT_EQ(table_.Integer(row, kRangMax), Number(nullOr(kRangMax, INT32_MAX))) << mask;
        EXPECT_EQ(text(kMainValue), table_.IsNull(row, kMainValue)
                                        ? Text()
                                        : Text(odd ? std::string_view(widest) : ""))
            << mask;
        EXPECT_EQ(text(kMainUnit), table_.IsNull(row, kMainUnit) ? Text() : Text(other)) << mask;
        EXPECT_EQ(text(kAuxValue), table_.IsNull(row, kAuxValue)
                                       ? Text()
                                       : Text(odd ? std::string_view(other) : widest))
            << mask;
        // Where the field is set, the result must be an optional holding an empty text, not an
        // empty optional.
        EXPECT_EQ(text(kAuxUnit), table_.IsNull(row, kAuxUnit) ? Text() : Text("")) << mask;
        EXPECT_EQ(text(kRemark), table_.IsNull(row, kRemark) ? Text() : Text(widest)) << mask;
    }
}

// Rows and value texts are kept in blocks that never move: across many
// blocks, and after a Clear, every row reads back its own texts, also texts
// copied from the table's own earlier rows while it grows.
TEST_F(RecordTableTest, RowsAcrossStorageBlocksKeepTheirValues) {
    // Up to five digits and then 0 to 20 omegas, so lengths and byte counts change from row to row
    // and the longest texts pass the limit of 20 characters.
    const auto mainOf = [](int i) { return std::to_string(i) + Repeat("Ω", i % 21); };
    const auto auxOf = [](int i) { return Repeat("7", i % 23); };  // 20 kept
    // The second round is smaller and runs after a Clear, so it shows whether storage that was
    // filled before is used again correctly.
    for (const int rows : {20'000, 5'000}) {
        table_.Clear();
        for (int i = 0; i < rows; ++i) {
            if (i % 1000 == 999) {
                // The texts of an earlier row, read from the table itself.
                const qsizetype from = i / 2;
                // The texts passed in are views into the table itself, so they must stay readable
                // while the new row is being stored. The source, row i / 2, always exists already.
                table_.AppendRow({.No = i,
                                  .mainValue = table_.Utf8(from, kMainValue),
                                  .auxValue = table_.Utf8(from, kAuxValue)});
                continue;
            }
            const std::string main = mainOf(i);
            const std::string aux = auxOf(i);
            table_.AppendRow({.No = i, .mainValue = main, .auxValue = aux});
        }
        ASSERT_EQ(table_.RowCount(), rows);
        for (int i = 0; i < rows; ++i) {
            // Follows the copies back to the row that was built from fresh texts. Row 1999 copied
            // row 999, which had copied row 499, so row 1999 must show the texts of 499.
            int from = i;  // a copy may come from a copy
            while (from % 1000 == 999) from /= 2;
            ASSERT_EQ(table_.Integer(i, kNo), i);
            ASSERT_EQ(table_.Utf8(i, kMainValue), CutTo20(mainOf(from))) << i;
            ASSERT_EQ(table_.Utf8(i, kAuxValue), CutTo20(auxOf(from))) << i;
        }
    }
}

TEST_F(RecordTableTest, FieldsNeverSetAreNullAndShowEmpty) {
    // Only the number is set; each other column must read as null through all the ways of access.
    table_.AppendRow({.No = 7});
    for (int column = 0; column < RecordTable::kFieldCount; ++column) {
        const QModelIndex cell = table_.index(0, column);
        if (column == kNo) {
            EXPECT_EQ(table_.data(cell).toInt(), 7);
            continue;
        }
        EXPECT_TRUE(table_.IsNull(0, column)) << column;
        EXPECT_FALSE(table_.Value(0, column).isValid()) << column;
        EXPECT_TRUE(table_.Text(0, column).isEmpty()) << column;
        // The model gives an invalid variant and not an empty string, so a view can tell that
        // there is no value.
        EXPECT_FALSE(table_.data(cell, Qt::DisplayRole).isValid()) << column;
    }
    EXPECT_EQ(table_.DateTime(0), std::nullopt);
    EXPECT_EQ(table_.Integer(0, kRangMin), std::nullopt);
    EXPECT_EQ(table_.Utf8(0, kMainValue), std::nullopt);
}

TEST_F(RecordTableTest, AccessOutsideTheTableReadsNull) {
    AppendLive();
    // One row before the first, one past the last, and columns beyond both ends. Each accessor has
    // to check both coordinates itself, since these calls do not go through a model index.
    const struct {
        qsizetype row;
        int column;
    } cases[] = {{-1, kNo}, {1, kNo}, {0, -1}, {0, RecordTable::kFieldCount}, {0, 1000}};
    for (const auto& c : cases) {
        EXPECT_TRUE(table_.IsNull(c.row, c.column)) << c.row << "," << c.column;
        EXPECT_FALSE(table_.Value(c.row, c.column).isValid());
        EXPECT_EQ(table_.Integer(c.row, c.column), std::nullopt);
        EXPECT_EQ(table_.Utf8(c.row, c.column), std::nullopt);
    }
    // There is no row 5, so data() is asked about an index that names no cell.
    EXPECT_FALSE(table_.data(table_.index(5, 0)).isValid());
    // Typed accessors on the wrong kind of field give nothing.
    EXPECT_EQ(table_.Integer(0, kMainValue), std::nullopt);
    EXPECT_EQ(table_.Utf8(0, kNo), std::nullopt);
}

TEST_F(RecordTableTest, HeaderDataAndFieldNamesIgnoringCase) {
    // The names stand in column order. The loop checks both directions, from column to header and
    // from name to column.
    const char* names[] = {"No",       "DateTime", "RangMin", "RangMax", "mainValue",
                           "mainUnit", "auxValue", "auxUnit", "remark"};
    ASSERT_EQ(table_.columnCount(), 9);
    for (int column = 0; column < 9; ++column) {
        EXPECT_EQ(table_.headerData(column, Qt::Horizontal).toString(), names[column]);
        EXPECT_EQ(RecordTable::FieldIndex(names[column]), column);
    }
    EXPECT_FALSE(table_.headerData(9, Qt::Horizontal).isValid());

    // Letter case does not matter, but the whole name must match: an empty, a shortened or a
    // lengthened name gives -1.
    const struct {
        const char* name;
        int column;
    } lookups[] = {{"NO", kNo},
                   {"datetime", kDateTime},
                   {"MAINVALUE", kMainValue},
                   {"Remark", kRemark},
                   {"AUXunit", kAuxUnit},
                   {"rangmax", kRangMax},
                   {"", -1},
                   {"mainValu", -1},
                   {"remarks", -1}};
    for (const auto& l : lookups) EXPECT_EQ(RecordTable::FieldIndex(l.name), l.column) << l.name;

    table_.AppendRecord({.stamp = stamp_,
                         .rangeMin = -6,
                         .rangeMax = 6,
                         .mainText = "1.250",
                         .mainUnit = "VDC",
                         .remark = "*"});
    EXPECT_EQ(table_.FieldByName(0, "MAINUNIT").toString(), "VDC");
    EXPECT_EQ(table_.FieldByName(0, "rangmin").toInt(), -6);
    // An unknown name gives an invalid variant, just as a null field does.
    EXPECT_FALSE(table_.FieldByName(0, "nosuchfield").isValid());
}

TEST_F(RecordTableTest, DateTimeShowsShortDateAndTimeWithSecondsWithoutZone) {
    // Both texts show the same instant. The locale supplies the order, the separators and the 12-
    // or 24-hour clock.
    const struct {
        QLocale locale;
        const char* text;
    } cases[] = {
        {kPointLocale, "1/5/23 12:34:56 PM"},
        {kCommaLocale, "05.01.23 12:34:56"},
    };
    AppendLive();
    const QString zone = QDateTime::fromMSecsSinceEpoch(0).timeZoneAbbreviation();
    // An empty zone name would be contained in any text, and the checks below would then say
    // nothing about the zone.
    ASSERT_FALSE(zone.isEmpty());
    for (const auto& c : cases) {
        RecordTable table(c.locale);
        table.AppendRecord(
            {.stamp = stamp_, .rangeMin = 0, .rangeMax = 0, .mainText = "1", .mainUnit = "V"});
        EXPECT_EQ(table.Text(0, kDateTime), c.text);
        EXPECT_EQ(table.data(table.index(0, kDateTime)).toString(), c.text);
        EXPECT_FALSE(table.Text(0, kDateTime).contains(zone));
    }
    // The stored instant itself is what the edit role gives.
    EXPECT_EQ(table_.data(table_.index(0, kDateTime), Qt::EditRole).toDateTime(),
              QDateTime(QDate(2023, 1, 5), QTime(12, 34, 56)));

    // Readings of one second share a text; the next second and another
    // locale get their own.
    using std::chrono::milliseconds;
    RecordTable table(kPointLocale);
    EXPECT_EQ(table.DateTimeText(stamp_), "1/5/23 12:34:56 PM");
    // 999 ms later is still second 56 and 1000 ms later is second 57. One millisecond earlier
    // belongs to second 55, so the fraction is cut downwards and not rounded.
    EXPECT_EQ(table.DateTimeText(stamp_ + milliseconds(999)), "1/5/23 12:34:56 PM");
    EXPECT_EQ(table.DateTimeText(stamp_ + milliseconds(1000)), "1/5/23 12:34:57 PM");
    EXPECT_EQ(table.DateTimeText(stamp_ - milliseconds(1)), "1/5/23 12:34:55 PM");
    table.SetLocale(kCommaLocale);
    // Asks for the same instant as just before the locale change, so a text kept from the old
    // locale would show here.
    EXPECT_EQ(table.DateTimeText(stamp_ - milliseconds(1)), "05.01.23 12:34:55");
}

// Runs through all locales known to Qt, because the place of the zone and the brackets around it
// vary between them.
TEST_F(RecordTableTest, NoLocaleShowsAZoneOrLeftoverBrackets) {
    const QString zone = QDateTime::fromMSecsSinceEpoch(0).timeZoneAbbreviation();
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) {
        RecordTable table(locale);
        const QString text = table.DateTimeText(stamp_);
        EXPECT_FALSE(text.contains(zone))
            << locale.name().toStdString() << ": " << text.toStdString();
        // Taking out only the zone field could leave an empty pair of brackets or a blank at the
        // end.
        EXPECT_FALSE(text.contains(QStringLiteral("()")) || text.contains(QStringLiteral("[]")) ||
                     text.endsWith(u' '))
            << locale.name().toStdString() << ": " << text.toStdString();
        // Seconds must stay in the format, or readings within one minute would look alike.
        EXPECT_TRUE(table.DateTimeFormat().contains(u's')) << locale.name().toStdString();
    }
}

TEST(DateTimeText, ZoneFieldsAreDroppedQuotedTextKept) {
    // A "t" outside quotes is the zone field. It goes together with the brackets around it and the
    // blank beside it, at either end of the format. A format without a zone is returned unchanged.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"HH:mm:ss t", "HH:mm:ss"},
        {"H:mm:ss (t)", "H:mm:ss"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"APh:mm:ss [t]", "APh:mm:ss"},
        {"'Klock' H.mm:ss (t)", "'Klock' H.mm:ss"},
        {"HH 'at' mm:ss t", "HH 'at' mm:ss"},  // the quoted "t" is text
        {"HH:mm:ss", "HH:mm:ss"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutTimeZone(c.format), c.expected) << c.format;
}

TEST_F(RecordTableTest, LocaleChangeReformatsTheDateTimeColumn) {
    AppendLive();
    QSignalSpy changed(&table_, &QAbstractItemModel::dataChanged);
    // The stored instant stays as it is; only its text changes, so one change in the date and time
    // column is enough.
    table_.SetLocale(kCommaLocale);
    // Must hold before the next line takes the first signal's arguments.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().column(), kDateTime);
    EXPECT_EQ(table_.Text(0, kDateTime), "05.01.23 12:34:56");
}

TEST_F(RecordTableTest, OneInsertionPerRowAndOneForASuspendedBatch) {
    QSignalSpy inserted(&table_, &QAbstractItemModel::rowsInserted);
    AppendLive();
    AppendLive();
    ASSERT_EQ(inserted.count(), 2);
    // The signal's arguments are parent, first row and last row, so the second append reports row
    // 1 as both first and last.
    EXPECT_EQ(inserted[1][1].toInt(), 1);
    EXPECT_EQ(inserted[1][2].toInt(), 1);

    // From here the spy counts only what the suspended batch causes.
    inserted.clear();
    table_.SuspendRefresh();
    table_.SuspendRefresh();  // nested: only the outer resume announces
    for (int32_t no = 1; no <= 4; ++no) table_.AppendRow({.No = no, .remark = "Load"});
    // Rows held back still count for numbering: 2 + 4 rows are stored, so the next number is 7.
    EXPECT_EQ(
        table_.AppendRecord(
            {.stamp = stamp_, .rangeMin = 0, .rangeMax = 0, .mainText = "1", .mainUnit = "V"}),
        7);
    table_.ResumeRefresh();
    // The first resume only undoes the inner suspend, so nothing is announced yet.
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(table_.rowCount(), 2);  // the views do not see the pending rows yet
    EXPECT_EQ(table_.RowCount(), 7);
    table_.ResumeRefresh();
    ASSERT_EQ(inserted.count(), 1);
    // The views knew rows 0 and 1, so the pending five are announced together as rows 2 to 6.
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 6);
    EXPECT_EQ(table_.rowCount(), 7);

    table_.ResumeRefresh();  // unbalanced resume: harmless
    // Is announced at once, which shows that the extra resume did not upset the suspend count.
    AppendLive();
    EXPECT_EQ(inserted.count(), 2);
}

TEST_F(RecordTableTest, ModelKeepsTheItemModelContract) {
    // Listens to the model's signals and checks indexes, counts and the order of begin and end
    // calls after each. With Fatal the first breach ends the run, so the steps below need few
    // checks of their own.
    QAbstractItemModelTester tester(&table_, QAbstractItemModelTester::FailureReportingMode::Fatal);
    AppendLive();
    table_.AppendRecord({.stamp = stamp_,
                         .rangeMin = 0,
                         .rangeMax = 0,
                         .mainText = "OL",
                         .mainUnit = "kΩ",
                         .auxPresent = true,
                         .auxText = "1",
                         .auxUnit = "Hz",
                         .remark = "*"});
    // The steps take the model through single inserts, a batch, a data change and a reset, and
    // then an insert into the emptied table.
    table_.SuspendRefresh();
    for (int32_t no = 1; no <= 3; ++no) table_.AppendRow({.No = no});
    table_.ResumeRefresh();
    table_.SetLocale(kCommaLocale);
    table_.Clear();
    AppendLive();
    EXPECT_EQ(table_.rowCount(), 1);
}

TEST_F(RecordTableTest, RowsCopiedFromTheTableItselfKeepTheirTexts) {
    table_.AppendRecord({.stamp = stamp_,
                         .rangeMin = 0,
                         .rangeMax = 0,
                         .mainText = "1.2345",
                         .mainUnit = "VDC",
                         .auxPresent = true,
                         .auxText = "50.00",
                         .auxUnit = "Hz",
                         .remark = "*"});
    // Enough copies that the text storage grows while a copy is being stored.
    for (int i = 0; i < 2000; ++i) {
        // At pass i the last row is row i, so each row is copied from the one just before it. A
        // text damaged once is passed on, and checking the last row therefore covers the whole
        // chain. The auxiliary unit is left out and stays null in the copies.
        table_.AppendRow({.mainValue = table_.Utf8(i, kMainValue),
                          .mainUnit = table_.Utf8(i, kMainUnit),
                          .auxValue = table_.Utf8(i, kAuxValue),
                          .remark = table_.Utf8(i, kRemark)});
    }
    // One original and 2000 copies, so this is row 2000.
    const qsizetype last = table_.RowCount() - 1;
    EXPECT_EQ(table_.Utf8(last, kMainValue), "1.2345");
    EXPECT_EQ(table_.Utf8(last, kAuxValue), "50.00");
    EXPECT_EQ(table_.Utf8(last, kMainUnit), "VDC");
    EXPECT_EQ(table_.Utf8(last, kRemark), "*");
}

TEST_F(RecordTableTest, CellsAreReadOnly) {
    AppendLive();
    const QModelIndex cell = table_.index(0, kMainValue);
    EXPECT_FALSE(table_.flags(cell).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(table_.flags(cell).testFlag(Qt::ItemIsSelectable));
    // Writing is refused by setData() itself and not only through the missing flag, since code can
    // call it without looking at the flags.
    EXPECT_FALSE(table_.setData(cell, QStringLiteral("2")));
    // The refused write must also leave the stored text alone.
    EXPECT_EQ(table_.Utf8(0, kMainValue), "1.250");
}

TEST_F(RecordTableTest, UnitsAndRemarksReadBackPerRow) {
    const struct {
        const char* mainUnit;
        const char* auxUnit;
        const char* remark;
    } rows[] = {
        {"VDC", "Hz", ""}, {"VDC", "Hz", "*"},  {"mVDC", "%", "*"},
        {"kΩ", "Hz", ""},  {"VDC", "kHz", "*"}, {"", "", ""},
    };
    // Repeats units and remarks in changing combinations, so a text that is shared or mixed up
    // between rows would turn up in the wrong one.
    for (const auto& r : rows)
        table_.AppendRecord({.stamp = stamp_,
                             .rangeMin = 0,
                             .rangeMax = 0,
                             .mainText = "1",
                             .mainUnit = r.mainUnit,
                             .auxPresent = true,
                             .auxText = "2",
                             .auxUnit = r.auxUnit,
                             .remark = r.remark});
    for (qsizetype row = 0; row < table_.RowCount(); ++row) {
        // The table was empty before, so row n of the table belongs to entry n of the list.
        const auto& r = rows[row];
        EXPECT_EQ(table_.Utf8(row, kMainUnit), r.mainUnit) << row;
        EXPECT_EQ(table_.Utf8(row, kAuxUnit), r.auxUnit) << row;
        // Empty texts are treated differently here: an empty remark is stored as null, while an
        // empty unit stays a set, empty text.
        if (*r.remark == '\0') {
            EXPECT_TRUE(table_.IsNull(row, kRemark)) << row;
        } else {
            EXPECT_EQ(table_.Utf8(row, kRemark), r.remark) << row;
        }
    }
    EXPECT_EQ(table_.Text(3, kMainUnit), QStringLiteral("kΩ"));
}

}  // namespace
}  // namespace ohmwise::records
