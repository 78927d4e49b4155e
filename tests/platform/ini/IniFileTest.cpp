#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ini/IniFile.h"
#include "tests/platform/ini/IniTestFiles.h"

namespace ohmwise::platform::ini {
namespace {

namespace fs = std::filesystem;
using ohmwise::testfiles::AgeFile;
using ohmwise::testfiles::ReadBytes;
using ohmwise::testfiles::TempDir;
using ohmwise::testfiles::WriteBytes;

TEST(ParseInteger, TakesSignedDecimalNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    };
    const Case cases[] = {
        {"500", 500},
        {"0", 0},
        {"-7", -7},
        {"+7", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"$10", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.expected) << c.text;
    }
}

class IniFileTest : public ::testing::Test {
protected:
    fs::path File() const { return dir_ / "sys.ini"; }
    TempDir dir_;
};

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
    const IniFile ini(File());
    EXPECT_EQ(ini.ReadString("sys", "k", "default"), "default");
    EXPECT_EQ(ini.ReadString("sys", "k"), "");
    EXPECT_EQ(ini.ReadInteger("sys", "k", 10), 10);
    EXPECT_TRUE(ini.ReadBool("sys", "k", true));
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(IniFileTest, SomethingOtherThanAFileReadsAsEmpty) {
    fs::create_directory(File());
    EXPECT_EQ(IniFile(File()).ReadString("sys", "k", "default"), "default");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(IniFile(dir_ / "fifo.ini").ReadString("sys", "k", "default"), "default");
}

TEST_F(IniFileTest, ReadsNumbersAndFallsBackOnText) {
    WriteBytes(File(),
               "[sys]\nInterVal_Second=500\nDuration_Minute=abc\nNegative= -3 \n"
               "Empty=\nOn=2\nOff=0\n");
    const IniFile ini(File());
    EXPECT_EQ(ini.ReadInteger("sys", "InterVal_Second", 10), 500);
    EXPECT_EQ(ini.ReadInteger("sys", "Duration_Minute", 60), 60);
    EXPECT_EQ(ini.ReadInteger("sys", "Negative", 0), -3);
    EXPECT_EQ(ini.ReadInteger("sys", "Empty", 7), 7);
    EXPECT_EQ(ini.ReadString("sys", "Empty", "default"), "");
    EXPECT_TRUE(ini.ReadBool("sys", "On", false));
    EXPECT_FALSE(ini.ReadBool("sys", "Off", true));
    EXPECT_TRUE(ini.ReadBool("sys", "Duration_Minute", true));
}

TEST_F(IniFileTest, LookUpsSeeTheFileAsItIsNow) {
    const IniFile ini(File());
    EXPECT_EQ(ini.ReadString("Text", "Message1"), "");
    WriteBytes(File(), "[Text]\nMessage1=one\n");
    EXPECT_EQ(ini.ReadString("Text", "Message1"), "one");
    WriteBytes(File(), "[Text]\nMessage1=two\n");
    EXPECT_EQ(ini.ReadString("Text", "Message1"), "two");
    fs::remove(File());
    EXPECT_EQ(ini.ReadString("Text", "Message1"), "");
}

TEST_F(IniFileTest, WritingCreatesTheFileAndKeepsWhatIsThere) {
    IniFile ini(File());
    ini.WriteInteger("sys", "InterVal_Second", 500);
    EXPECT_EQ(ReadBytes(File()), "[sys]\nInterVal_Second=500\n");

    WriteBytes(File(), "; mine\r\n[other]\r\nx=1\r\n[sys]\r\nInterVal_Second=500\r\n");
    ini.WriteBool("sys", "ISskipRepeat", true);
    ini.WriteString("sys", "InterVal_Second", "20");
    EXPECT_EQ(ReadBytes(File()),
              "; mine\r\n[other]\r\nx=1\r\n[sys]\r\nInterVal_Second=20\r\nISskipRepeat=1\r\n");
}

TEST_F(IniFileTest, Utf16LeFileIsReadAndWrittenBackAsUtf16Le) {
    WriteBytes(File(), testfiles::Utf16LeFile("[sys]\r\nInterVal_Second=500\r\n"));
    IniFile ini(File());
    EXPECT_EQ(ini.ReadInteger("sys", "InterVal_Second", 10), 500);
    ini.WriteInteger("sys", "Duration_Minute", 30);
    EXPECT_EQ(ReadBytes(File()),
              testfiles::Utf16LeFile("[sys]\r\nInterVal_Second=500\r\nDuration_Minute=30\r\n"));
}

TEST_F(IniFileTest, FailedWriteNamesTheFile) {
    const fs::path inMissingFolder = dir_ / "SystemIni" / "sys.ini";
    fs::create_directory(File());  // a folder where the file should be
    ASSERT_EQ(::mkfifo((dir_ / "fifo.ini").c_str(), 0600), 0);
    for (const fs::path& path : {inMissingFolder, File(), dir_ / "fifo.ini"}) {
        IniFile ini(path);
        try {
            ini.WriteString("sys", "k", "v");
            ADD_FAILURE() << "no error for " << path;
        } catch (const IniWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + path.string());
            EXPECT_EQ(error.FileName(), path);
        }
    }
    EXPECT_FALSE(fs::exists(inMissingFolder));
    EXPECT_TRUE(fs::is_directory(File()));
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.ini"));
}

TEST_F(IniFileTest, ReadOnlyFileIsNotReplacedBehindItsBack) {
    const std::string before = "[other]\nkeep=me\n[sys]\nInterVal_Second=500\n";
    WriteBytes(File(), before);
    testfiles::MakeFileReadOnly(dir_.Path(), File());
    const fs::path file = File();
    const auto result = testfiles::RunUnprivileged([&] {
        IniFile ini(file);
        if (ini.ReadInteger("sys", "InterVal_Second", 0) != 500) return 2;
        try {
            ini.WriteInteger("sys", "InterVal_Second", 10);
        } catch (const IniWriteError&) {
            return 0;
        }
        return 1;
    });
    if (!result) GTEST_SKIP() << "cannot run without privileges here";
    EXPECT_EQ(*result, 0) << "1: written anyway, 2: could not read";
    EXPECT_EQ(ReadBytes(File()), before);
}

TEST_F(IniFileTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFiles) {
    WriteBytes(File(), "[sys]\nk=1\n");
    ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
    IniFile ini(File());
    ini.WriteString("sys", "k", "2");
    ini.WriteString("sys", "j", "3");
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(File()), "[sys]\nk=2\nj=3\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.Path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, WritesThroughASymbolicLink) {
    const fs::path real = dir_ / "real.ini";
    WriteBytes(real, "[sys]\nk=1\n");
    fs::create_symlink(real, File());
    IniFile ini(File());
    ini.WriteString("sys", "k", "2");
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ReadBytes(real), "[sys]\nk=2\n");
}

TEST_F(IniFileTest, RefusedArgumentsLeaveTheFileAlone) {
    WriteBytes(File(), "[sys]\nk=1\n");
    IniFile ini(File());
    EXPECT_THROW(ini.WriteString("sys", "k", "1\n[evil]\nx=y"), std::invalid_argument);
    EXPECT_EQ(ReadBytes(File()), "[sys]\nk=1\n");
}

// What a series of look-ups or writes cost in reads, parses and writes.
struct Cost {
    uint64_t reads, parses, writes;
    bool operator==(const Cost&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Cost& c) {
    return out << c.reads << " reads, " << c.parses << " parses, " << c.writes << " writes";
}
template <typename Work>
Cost CostOf(Work work) {
    const IniFileCounters before = CurrentIniFileCounters();
    work();
    const IniFileCounters after = CurrentIniFileCounters();
    return {after.reads - before.reads, after.parses - before.parses, after.writes - before.writes};
}

TEST_F(IniFileTest, AnUnchangedFileIsReadAndParsedOnce) {
    WriteBytes(File(), "[Text]\nMessage1=one\nMessage2=two\n");
    AgeFile(File());
    const IniFile ini(File());
    const Cost cost = CostOf([&] {
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(ini.ReadString("Text", "Message1"), "one");
            EXPECT_EQ(ini.ReadInteger("Text", "Message2", 7), 7);
        }
    });
    EXPECT_EQ(cost, (Cost{1, 1, 0}));
}

// Each change that the file's identity shows is read again, once.
TEST_F(IniFileTest, AChangedFileIsReadAgain) {
    WriteBytes(File(), "[Text]\nMessage1=one\n");
    AgeFile(File());
    const IniFile ini(File());
    EXPECT_EQ(ini.ReadString("Text", "Message1"), "one");
    struct Change {
        const char* name;
        std::function<void()> apply;
        const char* expected;
    };
    const fs::path other = dir_ / "other.ini";
    const std::vector<Change> changes = {
        {"LongerInPlace", [&] { WriteBytes(File(), "[Text]\nMessage1=three\n"); }, "three"},
        {"SameSizeInPlace", [&] { WriteBytes(File(), "[Text]\nMessage1=tree!\n"); }, "tree!"},
        {"ReplacedByRename",
         [&] {
             WriteBytes(other, "[Text]\nMessage1=other\n");
             fs::rename(other, File());
         },
         "other"},
        {"Removed", [&] { fs::remove(File()); }, ""},
        {"Created", [&] { WriteBytes(File(), "[Text]\nMessage1=back\n"); }, "back"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        if (fs::exists(File())) AgeFile(File());
        const Cost cost = CostOf([&] {
            EXPECT_EQ(ini.ReadString("Text", "Message1"), change.expected);
            EXPECT_EQ(ini.ReadString("Text", "Message1"), change.expected);
        });
        EXPECT_EQ(cost.reads, 1u);
        EXPECT_EQ(cost.parses, 1u);
    }
}

// A file written a moment ago may change again within one tick of the file
// clock: it is read at each look-up, but parsed only when its bytes differ.
TEST_F(IniFileTest, AFreshlyWrittenFileIsCheckedEachTimeButParsedOnce) {
    WriteBytes(File(), "[Text]\nMessage1=one\n");
    const IniFile ini(File());
    const Cost cost = CostOf([&] {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(ini.ReadString("Text", "Message1"), "one");
    });
    EXPECT_EQ(cost, (Cost{5, 1, 0}));
}

TEST_F(IniFileTest, ABatchOfWritesIsOneReadAndOneAtomicWrite) {
    WriteBytes(File(), "; settings\n[sys]\nkeep=me\n");
    IniFile ini(File());
    const Cost cost = CostOf([&] {
        ini.BeginWrites();
        ini.WriteInteger("sys", "InterVal_Second", 10);
        ini.WriteBool("sys", "ISskipRepeat", true);
        ini.WriteString("sys", "Name", "  padded  ");
        // Reads inside the batch see it; the file does not change yet.
        EXPECT_EQ(ini.ReadInteger("sys", "InterVal_Second", 0), 10);
        EXPECT_EQ(ReadBytes(File()), "; settings\n[sys]\nkeep=me\n");
        ini.CommitWrites();
    });
    EXPECT_EQ(cost, (Cost{1, 1, 1}));
    EXPECT_EQ(ReadBytes(File()),
              "; settings\n[sys]\nkeep=me\nInterVal_Second=10\nISskipRepeat=1\n"
              "Name=\"  padded  \"\n");
    EXPECT_EQ(IniFile(File()).ReadString("sys", "Name"), "  padded  ");
    // The reader sees what was written, at once.
    EXPECT_EQ(ini.ReadBool("sys", "ISskipRepeat", false), true);
}

TEST_F(IniFileTest, ABatchThatCannotBeWrittenLeavesTheFileAsItWas) {
    fs::create_directory(File());  // something that is not a file
    IniFile ini(File());
    ini.BeginWrites();
    ini.WriteInteger("sys", "InterVal_Second", 10);
    EXPECT_THROW(ini.CommitWrites(), IniWriteError);
    EXPECT_TRUE(fs::is_directory(File()));
    // A refused argument inside a batch throws at once and keeps the batch.
    ini.BeginWrites();
    EXPECT_THROW(ini.WriteString("sys", "a=b", "x"), std::invalid_argument);
    EXPECT_THROW(ini.CommitWrites(), IniWriteError);
}

}  // namespace
}  // namespace ohmwise::platform::ini
