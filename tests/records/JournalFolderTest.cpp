// The folder of journals, one per cable: names made from cable names and
// read back, the journal a new session gets when another console holds the
// first of its name or it keeps rows for a restore, and the one journal a
// start offers of several that runs left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <string>

#include "records/JournalFolder.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"
#include "tests/support/WholeFile.h"

namespace ohmwise::records {
namespace {

namespace fs = std::filesystem;
using support::ReadFile;

const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

TEST(JournalFolderNames, ACableNameBecomesAFileNameAndComesBack) {
    const std::string longName(150, 'S');
    const struct {
        std::string cable;
        int slot;
        std::string file;
        std::string readBack;
    } kCases[] = {
        {"", 1, "records.journal", ""},
        {"", 2, "records+2.journal", ""},
        {"SOCK0001", 1, "records-SOCK0001.journal", "SOCK0001"},
        {"SOCK0001", 12, "records-SOCK0001+12.journal", "SOCK0001"},
        {"VHID-demo.cp_2110", 1, "records-VHID-demo.cp_2110.journal", "VHID-demo.cp_2110"},
        // Whatever a caller hands in, it stays one name in the folder.
        {"../../etc/x", 1, "records-.._.._etc_x.journal", ".._.._etc_x"},
        {"a+2", 1, "records-a_2.journal", "a_2"},
        {longName, 1, "records-" + longName.substr(0, 100) + ".journal", longName.substr(0, 100)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cable + " " + std::to_string(c.slot));
        EXPECT_EQ(JournalFolder::FileName(c.cable, c.slot), c.file);
        EXPECT_EQ(JournalFolder::CableOf(c.file), c.readBack);
    }
}

TEST(JournalFolderNames, OtherFilesAreNoJournals) {
    for (const char* name :
         {"records.journal.damaged-20240101-000000", "records-.journal", "records+1.journal",
          "records+02.journal", "records+.journal", "records-a+b.journal", "recordsX.journal",
          "records-a b.journal", "other.journal", "records-SOCK0001+2+3.journal", "records",
          "records-SOCK0001.journal~", ".journal"}) {
        EXPECT_EQ(JournalFolder::CableOf(name), std::nullopt) << name;
    }
}

class JournalFolderTest : public ::testing::Test {
protected:
    std::string Folder() const { return (dir_.path() + "/ohmwise").toStdString(); }
    std::string PathOf(const std::string& file) const { return Folder() + "/" + file; }

    // What a run that ended without closing leaves in `file`: `rows` rows,
    // written `age` seconds ago.
    void LeaveUnclean(const std::string& file, int rows, int age) {
        {
            RecordTable table(kLocale);
            TrendSeries series(kLocale);
            std::string why;
            auto journal = RecordJournal::Open(PathOf(file), &why);
            ASSERT_NE(journal, nullptr) << why;
            ASSERT_TRUE(journal->Adopt(table, series));
            for (int i = 0; i < rows; ++i) {
                table.AppendRecord({.stamp = WallClock::time_point(std::chrono::seconds(i)),
                                    .rangeMin = 0,
                                    .rangeMax = 6,
                                    .mainText = std::to_string(i),
                                    .mainUnit = "V"});
            }
        }
        Age(file, age);
    }
    void LeaveClean(const std::string& file, int age) {
        {
            std::string why;
            auto journal = RecordJournal::Open(PathOf(file), &why);
            ASSERT_NE(journal, nullptr) << why;
            journal->MarkClean();
        }
        Age(file, age);
    }
    void Age(const std::string& file, int seconds) {
        const timespec now = {std::time(nullptr) - seconds, 0};
        const timespec times[2] = {now, now};
        ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(file).c_str(), times, 0), 0);
    }

    QTemporaryDir dir_;
    JournalFolder folder_{Folder()};
};

// A new session's journal: the first of its name that nobody holds and that
// keeps no rows for a restore; the ones passed over are left as they were.
TEST_F(JournalFolderTest, ANewSessionPassesOverHeldJournalsAndRowsForARestore) {
    std::string why;
    auto otherConsole = RecordJournal::Open(PathOf("records-SOCK0001.journal"), &why);
    ASSERT_NE(otherConsole, nullptr) << why;
    LeaveUnclean("records-SOCK0001+2.journal", 3, 10);
    const std::string kept = ReadFile(PathOf("records-SOCK0001+2.journal"));
    LeaveClean("records-SOCK0001+3.journal", 10);

    auto fresh = folder_.OpenFresh("SOCK0001", &why);
    ASSERT_NE(fresh, nullptr) << why;
    EXPECT_EQ(fresh->Path(), PathOf("records-SOCK0001+3.journal"));
    EXPECT_FALSE(fresh->NeedsRestore());
    EXPECT_EQ(ReadFile(PathOf("records-SOCK0001+2.journal")), kept);

    // Another cable's name, and no cable, have journals of their own.
    auto other = folder_.OpenFresh("SOCK0002", &why);
    ASSERT_NE(other, nullptr) << why;
    EXPECT_EQ(other->Path(), PathOf("records-SOCK0002.journal"));
    auto none = folder_.OpenFresh("", &why);
    ASSERT_NE(none, nullptr) << why;
    EXPECT_EQ(none->Path(), PathOf("records.journal"));
}

TEST_F(JournalFolderTest, WhenEveryJournalOfTheNameIsTakenTheReasonSaysSo) {
    std::string why;
    std::vector<std::unique_ptr<RecordJournal>> others;
    for (int slot = 1; slot <= JournalFolder::kSlots; ++slot) {
        others.push_back(RecordJournal::Open(PathOf(JournalFolder::FileName("X", slot)), &why));
        ASSERT_NE(others.back(), nullptr) << why;
    }
    EXPECT_EQ(folder_.OpenFresh("X", &why), nullptr);
    EXPECT_NE(why.find("used by other consoles"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(PathOf(JournalFolder::FileName("X", JournalFolder::kSlots + 1))));
}

// Of the journals that runs left with rows, a start offers the one written
// last that no running console holds; the others stay as they are, for the
// starts after it.
TEST_F(JournalFolderTest, TheStartOffersTheLastWrittenOfTheUncleanJournals) {
    LeaveUnclean("records-OLDER.journal", 2, 300);
    LeaveUnclean("records.journal", 4, 200);
    LeaveUnclean("records-NEWER+2.journal", 3, 100);
    LeaveClean("records-CLEAN.journal", 10);
    LeaveUnclean("records-RUNNING.journal", 5, 0);
    std::string why;
    auto running = RecordJournal::Open(PathOf("records-RUNNING.journal"), &why);
    ASSERT_NE(running, nullptr) << why;
    ASSERT_TRUE(fs::create_directory(PathOf("records-FOLDER.journal")));

    // The files not offered yet, as the runs left them.
    std::map<std::string, std::string> waiting = {
        {"records-OLDER.journal", ReadFile(PathOf("records-OLDER.journal"))},
        {"records.journal", ReadFile(PathOf("records.journal"))},
    };
    const struct {
        std::string cable;
        uint64_t rows;
    } kOffers[] = {{"NEWER", 3}, {"", 4}, {"OLDER", 2}};
    for (const auto& offer : kOffers) {
        auto found = folder_.NewestUnclean();
        ASSERT_NE(found.journal, nullptr) << offer.cable;
        EXPECT_EQ(found.cable, offer.cable);
        EXPECT_EQ(found.journal->Found().rows, offer.rows) << offer.cable;
        for (const auto& [file, bytes] : waiting) EXPECT_EQ(ReadFile(PathOf(file)), bytes) << file;
        waiting.erase(fs::path(found.journal->Path()).filename().string());
        found.journal->Discard();  // answered no
    }
    EXPECT_EQ(folder_.NewestUnclean().journal, nullptr);
    EXPECT_TRUE(running->NeedsRestore()) << "the running console's journal was touched";
}

TEST_F(JournalFolderTest, AFolderThatIsALinkIsNoPlaceForJournals) {
    const std::string elsewhere = dir_.path().toStdString() + "/elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, Folder());
    std::string why;
    EXPECT_FALSE(folder_.Usable(&why));
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    EXPECT_EQ(folder_.OpenFresh("SOCK0001", &why), nullptr);
    EXPECT_EQ(folder_.NewestUnclean().journal, nullptr);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(JournalFolder("").Usable(&why));
    EXPECT_NE(why.find("no home folder"), std::string::npos) << why;
}

}  // namespace
}  // namespace ohmwise::records
