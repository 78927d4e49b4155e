// The record journal: what a crashed run left comes back exactly, a torn or
// corrupt tail is dropped and never read as rows, a clean exit and "Clear
// All Record" leave nothing to restore, also after a full disk stopped the
// journal, and two consoles never share a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "records/JournalFormat.h"
#include "records/RecordJournal.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::records {
namespace {

namespace fs = std::filesystem;

// Tables and series on both sides of a restore are built with this one fixed locale, so a
// comparison cannot depend on the language settings of the machine that runs the tests.
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

// Builds a stamp from milliseconds since the epoch, the unit in which the journal stores dates, so
// Stamp(5) is five milliseconds after the start of 1970.
WallClock::time_point Stamp(int64_t ms) {
    return WallClock::time_point(std::chrono::milliseconds(ms));
}

using support::ReadFile;
using support::WriteFile;

// Every field of every row and every point, as comparable values.
struct Snapshot {
    // One inner vector for each row, holding kFieldCount texts in column order. The row tests
    // index into it with ColumnOf().
    std::vector<std::vector<std::string>> rows;
    std::vector<std::tuple<double, double, std::string>> points;
    AxisLimits axis{};
    bool automatic = false;
    // Compares member by member, and the doubles exactly. A value that came back merely close to
    // the original counts as lost, which is what a journal of raw values has to be held to.
    bool operator==(const Snapshot&) const = default;
};

// Reads the table and series through their public getters, so the live pair and the restored pair
// are judged in the same way. The order of the branches matters: null is ruled out first, because
// the getters below it are dereferenced without another check.
Snapshot Take(const RecordTable& table, const TrendSeries& series) {
    Snapshot shot;
    for (qsizetype row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> fields;
        for (int column = 0; column < RecordTable::kFieldCount; ++column) {
            if (table.IsNull(row, column)) {
                // A marker of its own keeps null apart from an empty text. A null that came back
                // as "" would otherwise go unnoticed.
                fields.push_back("<null>");
            } else if (column == ColumnOf(RecordField::DateTime)) {
                // The raw count is compared and not a formatted date, so a stamp that lost its
                // milliseconds on the way shows as a difference.
                fields.push_back(std::to_string(table.DateTime(row)->time_since_epoch().count()));
            } else if (auto number = table.Integer(row, column)) {
                fields.push_back(std::to_string(*number));
            } else {
                fields.emplace_back(*table.Utf8(row, column));
            }
        }
        shot.rows.push_back(fields);
    }
    // Points are taken in the order the series holds them, so points with equal x must come back
    // in the same order too, not just with the same values.
    for (qsizetype i = 0; i < series.Count(); ++i) {
        shot.points.emplace_back(series.Point(i).x, series.Point(i).y,
                                 std::string(series.Label(i)));
    }
    shot.axis = series.LeftAxisLimits();
    shot.automatic = series.LeftAxisAutomatic();
    return shot;
}

class RecordJournalTest : public ::testing::Test {
protected:
    std::string Path() const {
        return (dir_.path() + "/state/ohmwise/records.journal").toStdString();
    }

    // Opens the journal, forgets what an earlier run left in it, and ties it to the fixture's
    // table and series. Changes made to those two from then on are recorded until the returned
    // journal is destroyed, so the tests end a "run" by letting it go out of scope.
    std::unique_ptr<RecordJournal> Attached() {
        std::string why;
        auto journal = RecordJournal::Open(Path(), &why);
        // EXPECT and a plain return are used because the ASSERT macros return without a value,
        // which does not compile in a function that returns a pointer.
        EXPECT_NE(journal, nullptr) << why;
        if (!journal) return nullptr;
        journal->Discard();
        journal->Attach(table_, series_);
        return journal;
    }

    // A live reading, a stored one, an imported one with nulls, a chart
    // clear and axis moves: every kind of row, point and series change.
    void Record(int liveRows) {
        // Adds liveRows + 2 rows in all: the live ones, one stored and one imported. Record(5)
        // therefore leaves 7 rows, and the counts expected in the tests build on this sum.
        for (int i = 0; i < liveRows; ++i) {
            series_.SetLeftAxisLimits(-6, 6);
            // The auxiliary reading is present in every other row, so rows with and without it
            // follow each other in the file. The stamps lie one millisecond apart and end in 123
            // and up, so cutting them to whole seconds would be seen.
            const int32_t no = table_.AppendRecord({.stamp = Stamp(1'700'000'000'123 + i),
                                                    .rangeMin = -6,
                                                    .rangeMax = 6,
                                                    .mainText = std::to_string(i) + ".250",
                                                    .mainUnit = "VDC",
                                                    .auxPresent = i % 2 == 0,
                                                    .auxText = "50.00",
                                                    .auxUnit = "Hz"});
            series_.AddTrendPoint(no, i + 0.25, "12:34:56\r\n23/01/05", true);
        }
        // A main text that is no number and a unit with a multi-byte character: both have to pass
        // through the journal as the same bytes.
        const int32_t stored = table_.AppendRecord({.stamp = Stamp(1'700'000'100'000),
                                                    .rangeMin = 0,
                                                    .rangeMax = 60,
                                                    .mainText = "OL",
                                                    .mainUnit = "kΩ",
                                                    .remark = "*"});
        series_.AddTrendPoint(stored, 0, "12:35:00\r\n23/01/05", false);
        // Comes after points were added and before others are, so a restore has to reproduce the
        // clear at its place in the order. Applied too early or too late, it would leave a
        // different set of points.
        series_.ClearSeries();
        // Only three fields are set. The others stay null, the date among them, and the number 3
        // repeats one that a live row may already have.
        RecordValues imported;
        imported.No = 3;
        imported.mainValue = "";
        imported.remark = "Load";
        table_.AppendRow(imported);
        series_.InsertPoint(3, 99.5, "08:00:00\r\n2023-01-05");
        // A file's points merged beside it, equal numbers among them.
        TrendPointBatch file;
        // Out of order and with 3 twice, beside the point already inserted at 3. After the merge
        // three points share x = 3, with the values 99.5, 4.5 and 4.5, told apart by value or
        // order.
        for (const int no : {4, 3, 1, 3}) file.Add(no, no * 1.5, "file " + std::to_string(no));
        series_.MergePoints(std::move(file));
        series_.SetLeftAxisAutomatic(true);
        // A point far from the others with an empty label, added after the axis was made
        // automatic, so the last axis state is part of what must come back.
        series_.AddTrendPoint(1e9, -1e9, "", true);
    }

    // Declared first and so destroyed last. The folder with the journal in it is deleted when the
    // fixture goes.
    QTemporaryDir dir_;
    RecordTable table_{kLocale};
    TrendSeries series_{kLocale};
};

// Records, drops the journal without MarkClean(), restores into a fresh pair and compares the
// snapshots. It then does the same once more on top of the restored state, so a second crash is
// covered as well.
TEST_F(RecordJournalTest, ARunThatDidNotEndCleanlyComesBackExactly) {
    {
        auto journal = Attached();
        Record(5);
        // Gone without the clean mark, as a crash leaves it.
    }
    const Snapshot before = Take(table_, series_);
    // Five live rows plus the stored and the imported one. The imported row is the last, at index
    // 6, and has no date.
    ASSERT_EQ(before.rows.size(), 7u);
    EXPECT_EQ(before.rows[6][ColumnOf(RecordField::DateTime)], "<null>");

    std::string why;
    auto journal = RecordJournal::Open(Path(), &why);
    ASSERT_NE(journal, nullptr) << why;
    // Nothing called Flush() above, yet all rows are expected: destroying the journal has to write
    // out what is still gathered in memory.
    EXPECT_TRUE(journal->NeedsRestore());
    EXPECT_EQ(journal->Found().rows, 7u);
    EXPECT_EQ(journal->Found().droppedBytes, 0u);
    RecordTable table(kLocale);
    TrendSeries series(kLocale);
    journal->Restore(table, series);
    EXPECT_EQ(Take(table, series), before);
    // The restored chart stands on its last page, where the newest points are.
    EXPECT_EQ(series.Page(), series.PageCount());

    // Recording goes on after the restored rows, and a later crash brings
    // back both.
    journal->Attach(table, series);
    table.AppendRecord(
        {.stamp = Stamp(5), .rangeMin = 1, .rangeMax = 2, .mainText = "7", .mainUnit = "V"});
    const Snapshot more = Take(table, series);
    // The file has to be released before it is opened again below, since a journal that is still
    // held makes a second Open() return null.
    journal.reset();
    RecordTable again(kLocale);
    TrendSeries againSeries(kLocale);
    RecordJournal::Open(Path(), &why)->Restore(again, againSeries);
    EXPECT_EQ(Take(again, againSeries), more);
}

// A journal taken on for a table that already has rows (the console's
// journal becoming the cable's at "Conn") starts with all of them: a crash
// gives back the table from its first row, and nothing the file held before.
TEST_F(RecordJournalTest, AnAdoptedTableComesBackFromItsFirstRow) {
    {
        // Declared before the journal so that they are destroyed after it. The journal is attached
        // to them and must not outlive what it watches.
        RecordTable other(kLocale);
        TrendSeries otherSeries(kLocale);
        auto earlier = Attached();
        // Moves the journal from the fixture's pair to this one, so the file ends up holding a row
        // "9" that belongs to neither table_ nor the result expected later.
        earlier->Attach(other, otherSeries);
        other.AppendRecord(
            {.stamp = Stamp(9), .rangeMin = 0, .rangeMax = 1, .mainText = "9", .mainUnit = "A"});
    }
    // No journal exists at this point, so these six rows are in memory alone and can reach the
    // file only through Adopt().
    Record(4);
    {
        std::string why;
        auto journal = RecordJournal::Open(Path(), &why);
        ASSERT_NE(journal, nullptr) << why;
        // Takes the place of Discard() and Attach(): the old contents go and the rows already in
        // the table are written. Rows added afterwards are recorded as usual.
        ASSERT_TRUE(journal->Adopt(table_, series_));
        table_.AppendRecord(
            {.stamp = Stamp(5), .rangeMin = 1, .rangeMax = 2, .mainText = "7", .mainUnit = "V"});
        series_.AddTrendPoint(99, 7, "late", true);
    }
    std::string why;
    auto journal = RecordJournal::Open(Path(), &why);
    ASSERT_NE(journal, nullptr) << why;
    // Six rows from Record(4) and one appended after the adoption. An eighth would be the row "9"
    // of the earlier table.
    EXPECT_EQ(journal->Found().rows, 7u);
    RecordTable table(kLocale);
    TrendSeries series(kLocale);
    journal->Restore(table, series);
    EXPECT_EQ(Take(table, series), Take(table_, series_));
}

TEST_F(RecordJournalTest, ACleanExitOrClearAllLeavesNothingToRestore) {
    // Each ending is run on the same recorded session. The second calls nothing on the journal:
    // clearing the attached table and series has to be enough by itself.
    const std::vector<std::pair<const char*, std::function<void(RecordJournal&)>>> endings = {
        {"clean exit", [](RecordJournal& journal) { journal.MarkClean(); }},
        {"clear all",
         [this](RecordJournal&) {
             table_.Clear();
             series_.ClearSeries();
         }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        {
            auto journal = Attached();
            Record(3);
            end(*journal);
        }
        std::string why;
        auto journal = RecordJournal::Open(Path(), &why);
        ASSERT_NE(journal, nullptr) << why;
        EXPECT_FALSE(journal->NeedsRestore());
        bool asked = false;
        journal.reset();
        RecordTable table(kLocale);
        TrendSeries series(kLocale);
        // The callback notes that it was asked and answers yes in one expression. Were it called
        // by mistake, rows would be restored and the row count below would fail as well.
        auto started = RecordJournal::Start(Path(), table, series,
                                            [&](const JournalScan&) { return asked = true; });
        EXPECT_FALSE(asked);
        EXPECT_EQ(table.RowCount(), 0);
        // The fixture is shared by both passes of the loop, so it is emptied for the next one.
        table_.Clear();
        series_.ClearSeries();
    }
}

TEST_F(RecordJournalTest, StartAsksOnceAndANoForgetsTheRows) {
    {
        auto journal = Attached();
        Record(2);
    }
    RecordTable table(kLocale);
    TrendSeries series(kLocale);
    std::vector<uint64_t> asked;
    // The returned journal is not kept and is destroyed at the end of this statement, which frees
    // the file for the Open() below.
    RecordJournal::Start(Path(), table, series, [&](const JournalScan& found) {
        asked.push_back(found.rows);
        return false;
    });
    // One question, naming 2 + 2 rows. The vector catches both a wrong count and a second
    // question.
    EXPECT_EQ(asked, std::vector<uint64_t>{4});
    EXPECT_EQ(table.RowCount(), 0);
    std::string why;
    EXPECT_FALSE(RecordJournal::Open(Path(), &why)->NeedsRestore());
}

// A power cut can stop the last write anywhere: each cut gives the rows
// before it, and what is recorded next is readable behind them.
TEST_F(RecordJournalTest, ATornLastEntryIsDroppedAtEveryCut) {
    // Size in bytes of one row's entry, measured from the file. The three rows differ only in
    // their stamps and numbers and are expected to be of equal size, so it holds for the last one
    // too.
    size_t rowSize = 0;
    {
        auto journal = Attached();
        // Writes what attaching the journal gathered, so that the size taken next is a true
        // starting point and the difference is the first row alone.
        journal->Flush();
        const auto before = fs::file_size(Path());
        for (int i = 0; i < 3; ++i) {
            table_.AppendRecord({.stamp = Stamp(i),
                                 .rangeMin = -6,
                                 .rangeMax = 6,
                                 .mainText = "1.000",
                                 .mainUnit = "VDC",
                                 .auxPresent = true,
                                 .auxText = "2",
                                 .auxUnit = "Hz"});
            if (i == 0) {
                journal->Flush();
                rowSize = fs::file_size(Path()) - before;
            }
        }
    }
    const std::string whole = ReadFile(Path());
    // An entry must be larger than its header and checksum together, or the cuts below would not
    // pass through any payload.
    ASSERT_GT(rowSize, journal::kHeaderSize + journal::kCrcSize);
    // From one byte missing to one byte left. A cut of the full rowSize would end exactly behind
    // the second row and leave nothing torn to drop.
    for (size_t cut = 1; cut < rowSize; ++cut) {
        SCOPED_TRACE(cut);
        // Every pass starts again from the undamaged bytes, because the pass before it has
        // repaired and extended the file.
        ASSERT_TRUE(WriteFile(Path(), whole.substr(0, whole.size() - cut)));
        std::string why;
        auto journal = RecordJournal::Open(Path(), &why);
        ASSERT_NE(journal, nullptr) << why;
        EXPECT_EQ(journal->Found().rows, 2u);
        EXPECT_EQ(journal->Found().droppedBytes, rowSize - cut);
        RecordTable table(kLocale);
        TrendSeries series(kLocale);
        journal->Restore(table, series);
        ASSERT_EQ(table.RowCount(), 2);
        journal->Attach(table, series);
        table.AppendRecord(
            {.stamp = Stamp(9), .rangeMin = 0, .rangeMax = 0, .mainText = "9", .mainUnit = "V"});
        journal.reset();
        // Two restored rows and the new one. If the torn bytes had stayed in the file, the new row
        // would lie behind them, where reading does not reach.
        EXPECT_EQ(RecordJournal::Open(Path(), &why)->Found().rows, 3u);
    }
}

// Damage anywhere stops the reading there: the rows before it come back,
// nothing after it, and no damaged bytes become a row.
TEST_F(RecordJournalTest, CorruptOrForeignBytesNeverBecomeRows) {
    {
        auto journal = Attached();
        for (int i = 0; i < 10; ++i)
            table_.AppendRecord({.stamp = Stamp(i),
                                 .rangeMin = 0,
                                 .rangeMax = 1,
                                 .mainText = "1",
                                 .mainUnit = "V"});
    }
    const std::string good = ReadFile(Path());
    // The axis entry comes first, then ten rows of equal size.
    std::string axis;
    // Built here just for its length, to find where the rows begin. It has to match the axis entry
    // written for a new series; otherwise the offsets of the cases below would miss their rows.
    journal::AppendAxis(axis, {-10, 10, false});
    const size_t first = journal::kMagic.size() + axis.size();
    const size_t rowSize = (good.size() - first) / 10;
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(14);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(random());

    struct Case {
        const char* name;
        std::string bytes;
        bool headerOk;
        uint64_t rows;
    };
    // Turns over one bit of the byte at the given offset and leaves the length as it was, so the
    // checksum or the type has to reveal the damage, not the file size.
    auto flipped = [&](size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
        return bytes;
    };
    // Four whole rows, then an entry whose size bytes are both 0xFF. The noise behind it makes
    // sure that bytes are there to be read, so a reader that believed the size would not be
    // stopped by the end of the file.
    std::string hugeSize = good.substr(0, first + 4 * rowSize) + "\xFF\xFF\x01" + noise;
    // The offsets count from the first row: first + 4 * rowSize + 10 lies inside row 5, so 4 rows
    // remain, and first + rowSize - 1 is the last byte of row 1, so none do. An empty file has no
    // valid header, while the header alone is a valid journal without rows.
    const std::vector<Case> cases = {
        {"flipped payload byte of row 5", flipped(first + 4 * rowSize + 10), true, 4},
        {"flipped checksum of row 1", flipped(first + rowSize - 1), true, 0},
        {"unknown entry type", flipped(first + 2 * rowSize + 2), true, 2},
        {"size beyond any entry, then a megabyte of noise", hugeSize, true, 4},
        {"noise after the rows", good + noise, true, 10},
        {"empty file", "", false, 0},
        {"foreign file", "PK\x03\x04" + noise, false, 0},
        {"header only", std::string(journal::kMagic), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(Path(), c.bytes));
        std::string why;
        auto journal = RecordJournal::Open(Path(), &why);
        ASSERT_NE(journal, nullptr) << why;
        EXPECT_EQ(journal->Found().headerOk, c.headerOk);
        EXPECT_EQ(journal->Found().rows, c.rows);
        RecordTable table(kLocale);
        TrendSeries series(kLocale);
        journal->Restore(table, series);
        ASSERT_EQ(table.RowCount(), static_cast<qsizetype>(c.rows));
        for (qsizetype row = 0; row < table.RowCount(); ++row) {
            // Rows are numbered from 1 without a gap, which shows that the surviving ones are the
            // first of the session and in their order.
            EXPECT_EQ(table.Integer(row, ColumnOf(RecordField::No)), row + 1);
            EXPECT_EQ(table.Utf8(row, ColumnOf(RecordField::mainValue)), "1");
        }
        // Releases the file so that it can be opened a second time for the comparison.
        journal.reset();
        // The damaged tail is gone from the file as well.
        EXPECT_EQ(fs::file_size(Path()), RecordJournal::Open(Path(), &why)->Found().validBytes);
    }
}

// Far dates, among them both sides of where the system clock's nanoseconds
// end (21 Sep 1677, 11 Apr 2262), come back as themselves; an entry dated
// where the table holds nothing is damage: the rows before it come back,
// nothing from it on.
TEST_F(RecordJournalTest, FarDatesComeBackAsThemselvesAndImpossibleOnesAreDamage) {
    // Noon in UTC, so the milliseconds do not depend on the time zone of the machine.
    const auto utc = [](int year, int month, int day) {
        return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    };
    struct Case {
        const char* name;
        int64_t ms;
        bool held;
    };
    // A signed 64-bit count of nanoseconds reaches about 292 years to either side of 1970, so a
    // conversion through it would overflow for the cases beyond 1677 and 2262. The table's own
    // limits are tested at the exact millisecond, on both sides.
    const std::vector<Case> cases = {
        {"first millisecond of the year 1", kFirstRecordTime.time_since_epoch().count(), true},
        {"1600", utc(1600, 1, 1), true},
        {"before the nanoseconds begin", utc(1677, 9, 20), true},
        {"after the nanoseconds begin", utc(1677, 9, 22), true},
        {"before the nanoseconds end", utc(2262, 4, 10), true},
        {"after the nanoseconds end", utc(2262, 4, 12), true},
        {"4052", utc(4052, 12, 16), true},
        {"last millisecond of the year 9999", kLastRecordTime.time_since_epoch().count(), true},
        {"a millisecond before the year 1", kFirstRecordTime.time_since_epoch().count() - 1, false},
        {"the year 10000", kLastRecordTime.time_since_epoch().count() + 1, false},
        {"the smallest stamp", INT64_MIN, false},
        {"the largest stamp", INT64_MAX, false},
    };
    // The file is written by hand before any journal was opened, so nothing has created its folder
    // yet.
    fs::create_directories(fs::path(Path()).parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows dated today around the far one.
        std::string bytes(journal::kMagic);
        for (int64_t ms : {int64_t{1'700'000'000'000}, c.ms, int64_t{1'700'000'001'000}}) {
            journal::RowEntry row;
            row.setFields = journal::kDateTimeSet | 1u;  // No and DateTime
            // The low 16 bits fit an int32_t whatever the stamp is: the largest gives 65535 and
            // the smallest 0.
            row.no = static_cast<int32_t>(ms & 0xFFFF);
            row.dateTimeMs = ms;
            journal::AppendRow(bytes, row);
        }
        ASSERT_TRUE(WriteFile(Path(), bytes));
        std::string why;
        auto journal = RecordJournal::Open(Path(), &why);
        ASSERT_NE(journal, nullptr) << why;
        // The entries are well formed, so the date alone decides. When it is refused, reading ends
        // there and the good third row is not taken either, which leaves 1.
        EXPECT_EQ(journal->Found().rows, c.held ? 3u : 1u);
        RecordTable table(kLocale);
        TrendSeries series(kLocale);
        journal->Restore(table, series);
        ASSERT_EQ(table.RowCount(), c.held ? 3 : 1);
        EXPECT_EQ(table.DateTime(0)->time_since_epoch().count(), 1'700'000'000'000);
        if (c.held) {
            EXPECT_EQ(table.DateTime(1)->time_since_epoch().count(), c.ms);
            // Checks the way through Qt's date type too, which has to hold the far dates as
            // exactly as the raw count does.
            EXPECT_EQ(table.Value(1, ColumnOf(RecordField::DateTime)).toDateTime(),
                      QDateTime::fromMSecsSinceEpoch(c.ms));
        }
        journal.reset();
        // The damaged tail is gone from the file as well.
        EXPECT_EQ(fs::file_size(Path()), RecordJournal::Open(Path(), &why)->Found().validBytes);
    }
}

// 50,000 rows with a point each, recorded without a Flush() by hand, so entries have to be written
// out and read back in their order at a size far beyond the other tests.
TEST_F(RecordJournalTest, AHugeJournalComesBackWhole) {
    constexpr int kRows = 50'000;
    {
        auto journal = Attached();
        for (int i = 0; i < kRows; ++i) {
            const int32_t no = table_.AppendRecord({.stamp = Stamp(i),
                                                    .rangeMin = -60,
                                                    .rangeMax = 60,
                                                    .mainText = std::to_string(i),
                                                    .mainUnit = "mVDC"});
            series_.AddTrendPoint(no, i, "00:00:00\r\n70/01/01", true);
        }
    }
    std::string why;
    auto journal = RecordJournal::Open(Path(), &why);
    ASSERT_NE(journal, nullptr) << why;
    RecordTable table(kLocale);
    TrendSeries series(kLocale);
    journal->Restore(table, series);
    EXPECT_EQ(Take(table, series), Take(table_, series_));
}

TEST_F(RecordJournalTest, ASecondConsoleRunsWithoutAJournalAndSaysSo) {
    auto first = Attached();
    std::string why;
    // Both journals live in one process here, and the second must still be refused. Classic fcntl
    // record locks do not conflict within a process, so they would not be enough for this by
    // themselves.
    EXPECT_EQ(RecordJournal::Open(Path(), &why), nullptr);
    EXPECT_NE(why.find("another console"), std::string::npos) << why;
    RecordTable table(kLocale);
    TrendSeries series(kLocale);
    testing::internal::CaptureStderr();
    // No callback is given: without a journal there is nothing to ask about.
    EXPECT_EQ(RecordJournal::Start(Path(), table, series, {}), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("another console"), std::string::npos) << said;
    EXPECT_NE(said.find(Path()), std::string::npos) << said;
    // The first console's journal is untouched by the second.
    table_.AppendRecord(
        {.stamp = Stamp(1), .rangeMin = 0, .rangeMax = 0, .mainText = "1", .mainUnit = "V"});
    first.reset();
    EXPECT_EQ(RecordJournal::Open(Path(), &why)->Found().rows, 1u);
}

// Rows wait in memory and reach the file within a second without anyone
// flushing by hand; a crash then loses at most that second.
TEST_F(RecordJournalTest, GatheredRowsReachTheFileOnTheTimer) {
    auto journal = Attached();
    // Brings the file up to date first, so that any growth seen later comes from the row appended
    // below.
    journal->Flush();
    const auto emptySize = fs::file_size(Path());
    table_.AppendRecord(
        {.stamp = Stamp(1), .rangeMin = 0, .rangeMax = 0, .mainText = "1", .mainUnit = "V"});
    EXPECT_GT(journal->Pending(), 0u);
    EXPECT_EQ(fs::file_size(Path()), emptySize);
    // A deadline well above the expected second, so a busy machine does not fail the test. The
    // loop ends as soon as nothing is pending.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (journal->Pending() > 0 && std::chrono::steady_clock::now() < end) {
        // The timer fires from the event loop, and no loop runs in a test, so the events have to
        // be processed by hand.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(journal->Pending(), 0u);
    EXPECT_GT(fs::file_size(Path()), emptySize);
    const int fd = ::open(Path().c_str(), O_RDONLY | O_CLOEXEC);
    // Scans the file directly because the journal is still held, and opening it a second time
    // would be refused.
    EXPECT_EQ(ScanJournal(fd).rows, 1u);
    ::close(fd);
}

// A link at the journal's path, or in place of its folder, is never
// followed: its target would be overwritten with a journal. The console
// runs without a journal and says why.
TEST_F(RecordJournalTest, ASymbolicLinkAtThePathOrFolderIsRefusedAndItsTargetKept) {
    const std::string folder = dir_.path().toStdString() + "/state/ohmwise";
    const std::string target = dir_.path().toStdString() + "/precious.txt";
    ASSERT_TRUE(WriteFile(target, "someone's data\n"));
    fs::create_directories(folder);
    fs::create_symlink(target, Path());
    std::string why;
    EXPECT_EQ(RecordJournal::Open(Path(), &why), nullptr);
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RecordJournal::Start(Path(), table_, series_, {}), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(Path() + " is a symbolic link"), std::string::npos) << said;
    EXPECT_NE(said.find("keeps no journal"), std::string::npos) << said;
    EXPECT_EQ(ReadFile(target), "someone's data\n");
    // The link itself is kept as well: refusing must neither replace it with a file nor remove it.
    EXPECT_TRUE(fs::is_symlink(Path()));

    // The folder itself a link to someone else's folder.
    const std::string elsewhere = dir_.path().toStdString() + "/elsewhere";
    fs::create_directory(elsewhere);
    // The real folder has to go before a link can take its name. The link inside it is removed as
    // a link, without touching its target.
    fs::remove_all(folder);
    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(RecordJournal::Open(Path(), &why), nullptr);
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    // Nothing may be created through the linked folder, not even an empty file.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(RecordJournalTest, MissingFoldersAreCreatedOwnerOnly) {
    // With a mask of 0 the modes on disk are the very modes asked for. A mask such as 077 would
    // make even a folder requested as 0777 look owner-only. The old mask is put back before the
    // first ASSERT, which could leave the test early.
    const mode_t saved = ::umask(0);  // whatever the umask lets through
    std::string why;
    auto journal = RecordJournal::Open(Path(), &why);
    ::umask(saved);
    ASSERT_NE(journal, nullptr) << why;
    for (const std::string folder : {"/state", "/state/ohmwise"}) {
        struct stat info {};
        ASSERT_EQ(::stat((dir_.path().toStdString() + folder).c_str(), &info), 0) << folder;
        // The mask 07777 takes in the setuid, setgid and sticky bits too, so none of them may be
        // set either.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Another user could swap the journal in a folder of theirs for a link.
TEST_F(RecordJournalTest, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t other = nobody ? nobody->pw_uid : 65534;
    const std::string folder = dir_.path().toStdString() + "/state/ohmwise";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), other, other), 0);
    std::string why;
    EXPECT_EQ(RecordJournal::Open(Path(), &why), nullptr);
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
    // The message has to name the folder at fault, so that the user knows which one to look at.
    EXPECT_NE(why.find(folder), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(Path()));
}

// A file that is not a journal may be someone's data: it is kept under a
// new name, said on stderr with both paths, and a new journal begins.
TEST_F(RecordJournalTest, AFileThatIsNoJournalIsKeptAside) {
    const std::string folder = dir_.path().toStdString() + "/state/ohmwise";
    fs::create_directories(folder);
    // Two passes with different contents. The second overwrites the fresh journal that the first
    // one left at the path, so a foreign file has to be set aside a second time.
    for (const std::string contents : {"notes of mine\n", "more notes\n"}) {
        SCOPED_TRACE(contents);
        ASSERT_TRUE(WriteFile(Path(), contents));
        testing::internal::CaptureStderr();
        std::string why;
        auto journal = RecordJournal::Open(Path(), &why);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(journal, nullptr) << why;
        EXPECT_FALSE(journal->NeedsRestore());
        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // The rest of the name is not fixed, so the kept file is found by its prefix and its
            // contents. Comparing contents also leaves out the file kept in the first pass, hence
            // exactly one match each time.
            if (name.starts_with("records.journal.damaged-") && ReadFile(entry.path()) == contents)
                kept.push_back(entry.path().string());
        }
        ASSERT_EQ(kept.size(), 1u) << said;
        EXPECT_NE(said.find(Path()), std::string::npos) << said;
        EXPECT_NE(said.find(kept[0]), std::string::npos) << said;
        journal.reset();
        // A new journal that was attached to nothing holds its header and no entry.
        EXPECT_EQ(ReadFile(Path()), journal::kMagic);
    }
    // Both kept, the second beside the first even within the same second.
    size_t damaged = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        damaged += entry.path().filename().string().starts_with("records.journal.damaged-");
    EXPECT_EQ(damaged, 2u);
}

TEST(RecordJournalPath, FollowsXdgStateHomeAndFallsBackToTheHomeFolder) {
    // Copied into a string, since the pointer from getenv() may no longer hold after setenv()
    // changes the variable.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_STATE_HOME", "/var/state", 1);
    EXPECT_EQ(RecordJournal::DefaultPath(), "/var/state/ohmwise/records.journal");
    // A relative path would depend on the folder the console is started from, so it is ignored and
    // the home folder is used as if the variable were not set.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(RecordJournal::DefaultPath(), "/home/someone/.local/state/ohmwise/records.journal");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(RecordJournal::DefaultPath(), "/home/someone/.local/state/ohmwise/records.journal");
    // Without HOME the password database names the home folder, never /tmp.
    unsetenv("HOME");
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(RecordJournal::DefaultPath(),
              std::string(user->pw_dir) + "/.local/state/ohmwise/records.journal");
    EXPECT_FALSE(RecordJournal::DefaultPath().starts_with("/tmp")) << RecordJournal::DefaultPath();
    setenv("HOME", savedHome.c_str(), 1);
}

// A journal on a real file system that runs full while the session goes on.
class FullDiskJournal : public ::testing::Test {
protected:
    static constexpr int kRowsBefore = 20;
    static constexpr int kRowsAfter = 3000;  // far more than a page of slack holds

    // Skipping in SetUp() keeps the test body from running, so the tests need no check of their
    // own for the mounted disk.
    void SetUp() override {
        if (!disk_.Mounted())
            GTEST_SKIP() << disk_.Why() << "; a full disk needs a tmpfs of its own";
    }
    std::string Path() const { return disk_.Folder() + "/ohmwise/records.journal"; }

    void Append(int count) {
        for (int i = 0; i < count; ++i) {
            // Counts on from the rows already there, so a second call continues the series: 20
            // rows give "0.125" to "19.125" and the next starts at "20.125". Each row's text is
            // different, which lets a test check their order.
            const int n = static_cast<int>(table_.RowCount());
            table_.AppendRecord({.stamp = Stamp(1'700'000'000'000 + n),
                                 .rangeMin = 0,
                                 .rangeMax = 6,
                                 .mainText = std::to_string(n) + ".125",
                                 .mainUnit = "VDC"});
        }
    }

    // Some rows on disk, then the disk full, then rows the journal cannot
    // take: it says so and stops.
    void RecordOntoAFullDisk(RecordJournal& journal) {
        // The order of the steps is what makes the case: the first rows are flushed while there is
        // room and are surely on disk, then the space is used up, and then the later rows run into
        // the error.
        journal.Discard();
        journal.Attach(table_, series_);
        Append(kRowsBefore);
        journal.Flush();
        ASSERT_TRUE(disk_.Fill());
        testing::internal::CaptureStderr();
        Append(kRowsAfter);
        journal.Flush();
        const std::string said = testing::internal::GetCapturedStderr();
        // Path, system error and consequence are matched as one text, so the message must tell the
        // user that recording in the journal has ended, not just that a write failed.
        EXPECT_NE(said.find("cannot write the journal " + Path() +
                            " (No space left on device); it is no longer kept"),
                  std::string::npos)
            << said;
    }

    // 256 KiB, small enough to fill quickly. Declared first, so it outlives the table and the
    // series.
    support::SmallFileSystem disk_{256 * 1024};
    RecordTable table_{kLocale};
    TrendSeries series_{kLocale};
};

TEST_F(FullDiskJournal, ACleanCloseAfterTheJournalStoppedClaimsNoCrash) {
    {
        std::string why;
        auto journal = RecordJournal::Open(Path(), &why);
        ASSERT_NE(journal, nullptr) << why;
        RecordOntoAFullDisk(*journal);
        // Has to take effect although the journal has stopped and the disk has no room left.
        // Otherwise a session closed in good order would be offered as a crash.
        journal->MarkClean();
    }
    // The disk is still full as the next console starts.
    std::string why;
    auto journal = RecordJournal::Open(Path(), &why);
    ASSERT_NE(journal, nullptr) << why;
    EXPECT_FALSE(journal->NeedsRestore()) << journal->Found().rows << " rows offered";
    journal.reset();
    RecordTable table(kLocale);
    TrendSeries series(kLocale);
    bool asked = false;
    // A full disk alone is no reason to refuse the start: a journal is still returned, and no
    // question is asked.
    EXPECT_NE(RecordJournal::Start(Path(), table, series,
                                   [&](const JournalScan&) { return asked = true; }),
              nullptr);
    EXPECT_FALSE(asked);
}

// A crash after the journal stopped: the next start offers the rows the
// file kept, the first ones of the session in order, as a part of it; once
// restored, the new session's rows are kept again.
TEST_F(FullDiskJournal, ACrashAfterTheJournalStoppedOffersTheKeptRowsAsAPart) {
    {
        std::string why;
        auto journal = RecordJournal::Open(Path(), &why);
        ASSERT_NE(journal, nullptr) << why;
        RecordOntoAFullDisk(*journal);
    }
    // Makes room again, so that the journal of the new session can be written.
    disk_.Empty();
    RecordTable table(kLocale);
    TrendSeries series(kLocale);
    std::vector<JournalScan> asked;
    auto journal = RecordJournal::Start(Path(), table, series, [&](const JournalScan& found) {
        asked.push_back(found);
        return true;
    });
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].stopped);
    // The 20 flushed rows are certain. A few more may have fitted into space the file already had,
    // so the exact number is left open, but it stays below the 3020 rows of the whole session.
    EXPECT_GE(asked[0].rows, static_cast<uint64_t>(kRowsBefore));
    EXPECT_LT(asked[0].rows, static_cast<uint64_t>(kRowsBefore + kRowsAfter));
    ASSERT_EQ(static_cast<uint64_t>(table.RowCount()), asked[0].rows);
    const int value = ColumnOf(RecordField::mainValue);
    for (qsizetype row = 0; row < table.RowCount(); ++row) {
        // The fixture's table still holds the full session, so each restored row is compared with
        // the one at the same place in it.
        ASSERT_EQ(table.Text(row, value), table_.Text(row, value)) << "row " << row;
    }
    table.AppendRecord(
        {.stamp = Stamp(1), .rangeMin = 0, .rangeMax = 6, .mainText = "9.000", .mainUnit = "VDC"});
    // Released before the next Open(): in an assignment the new journal is opened while the old
    // one is still held, and that would be refused.
    journal.reset();
    std::string why;
    journal = RecordJournal::Open(Path(), &why);
    ASSERT_NE(journal, nullptr) << why;
    // The mark of the stopped session must not carry over, or a later restore would call a
    // complete journal a part. The new row is counted behind the restored ones.
    EXPECT_FALSE(journal->Found().stopped);
    EXPECT_EQ(journal->Found().rows, asked[0].rows + 1);
}

}  // namespace
}  // namespace ohmwise::records
