/*
 * Checks how the program's settings travel between SystemIni/sys.ini and the public fields of
 * TPubShareInfo. The constructor reads the file and the destructor writes it back, so most tests
 * put the object in an inner block and look at the file once the block has ended. A save that
 * fails in the destructor goes to the handler given to the constructor, while a direct call of
 * SaveSettings throws. The text forms of limits and hex ids are also tested on their own, without
 * a file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/uVantorPubFunc.h"
#include "link/MeterProtocol.h"
#include "tests/platform/ini/IniTestFiles.h"

namespace ohmwise::control {
namespace {

namespace fs = std::filesystem;
using testfiles::ReadBytes;
using testfiles::TempDir;
using testfiles::WriteBytes;

// Each test gets its own fixture object and with it its own TempDir, which stands in for the
// program folder. SystemIni does not exist there until a test or a save creates it.
class SettingsTest : public ::testing::Test {
protected:
    std::string Folder() const { return dir_.Path().string(); }
    fs::path SettingsFolder() const { return dir_ / "SystemIni"; }
    fs::path SettingsFile() const { return SettingsFolder() / "sys.ini"; }
    // The folder has to be made first, since opening a file for writing does not create its
    // parent. create_directories accepts a folder that is already there.
    void WriteSettingsFile(std::string_view bytes) const {
        fs::create_directories(SettingsFolder());
        WriteBytes(SettingsFile(), bytes);
    }

    TempDir dir_;
};

// A trailing slash on the folder must make no difference: both forms give one slash after the
// program folder and none doubled in the paths below it.
TEST_F(SettingsTest, PathsHangOffTheProgramFolder) {
    for (const std::string& folder : {Folder(), Folder() + "/"}) {
        const TPubShareInfo info(folder);
        EXPECT_EQ(info.FexeFilePathName, Folder() + "/");
        EXPECT_EQ(info.FIniFilePath, Folder() + "/SystemIni");
        EXPECT_EQ(info.FSysIniFileName, Folder() + "/SystemIni/sys.ini");
        EXPECT_EQ(info.FHelpFilePathName, Folder() + "/User Manual.pdf");
    }
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndTheEndWritesThemButNoLanguage) {
    {
        const TPubShareInfo info(Folder());
        EXPECT_FALSE(info.FiSskipRepeat);
        EXPECT_EQ(info.FInterVal_Second, 10);
        EXPECT_EQ(info.FDuration_Minute, 60);
        EXPECT_EQ(info.FBriskVID, 0x1209);
        EXPECT_EQ(info.FBriskPID, 0x7A01);
        EXPECT_EQ(info.FLanguage, "") << "none chosen: the session's locale decides";
        // Construction only reads. The folder and the file appear when the object is destroyed at
        // the end of this block.
        EXPECT_FALSE(fs::exists(SettingsFolder()));
    }
    // The comparison is byte for byte, so it fixes the order of the keys, the line ends and the
    // ids as four hex digits without 0x. Language and the limits are absent because none was set.
    EXPECT_EQ(ReadBytes(SettingsFile()),
              "[sys]\nISskipRepeat=0\nInterVal_Second=10\nDuration_Minute=60\n"
              "BriskVID=1209\nBriskPID=7A01\n");
}

// The values differ from the defaults, so a key that was not saved or not read would show up as
// its default. The id 0x0483 also checks that the leading zero is written.
TEST_F(SettingsTest, ValuesRoundTripThroughTheFile) {
    {
        TPubShareInfo info(Folder());
        info.FiSskipRepeat = true;
        info.FInterVal_Second = 240;
        info.FDuration_Minute = 40000;
        info.FBriskVID = 0x0483;
        info.FBriskPID = 0x5750;
        info.FLanguage = "en_US";
    }
    EXPECT_EQ(ReadBytes(SettingsFile()),
              "[sys]\nISskipRepeat=1\nInterVal_Second=240\nDuration_Minute=40000\n"
              "BriskVID=0483\nBriskPID=5750\nLanguage=en_US\n");
    const TPubShareInfo again(Folder());
    EXPECT_TRUE(again.FiSskipRepeat);
    EXPECT_EQ(again.FInterVal_Second, 240);
    EXPECT_EQ(again.FDuration_Minute, 40000);
    EXPECT_EQ(again.FBriskVID, 0x0483);
    EXPECT_EQ(again.FBriskPID, 0x5750);
    EXPECT_EQ(again.FLanguage, "en_US");
}

// Section and key names match in any letter case, and 2 counts as true. 500 and -5 come through
// unchanged, so code using these fields cannot rely on the reader to limit them.
TEST_F(SettingsTest, NumbersAreTakenAsTheyAre) {
    WriteSettingsFile("[SYS]\nisskiprepeat=2\nInterVal_Second=500\nDuration_Minute=-5\n");
    const TPubShareInfo info(Folder());
    EXPECT_TRUE(info.FiSskipRepeat);
    EXPECT_EQ(info.FInterVal_Second, 500);
    EXPECT_EQ(info.FDuration_Minute, -5);
}

// Each bad value falls back by itself to the default of its key. For the ids, 12345 has one digit
// too many and -1 has a sign, neither of which ParseHexWord takes.
TEST_F(SettingsTest, TextThatIsNotANumberGivesTheDefault) {
    WriteSettingsFile(
        "[sys]\nISskipRepeat=yes\nInterVal_Second=ten\nDuration_Minute=\n"
        "BriskVID=12345\nBriskPID=-1\n");
    const TPubShareInfo info(Folder());
    EXPECT_FALSE(info.FiSskipRepeat);
    EXPECT_EQ(info.FInterVal_Second, 10);
    EXPECT_EQ(info.FDuration_Minute, 60);
    EXPECT_EQ(info.FBriskVID, 0x1209);
    EXPECT_EQ(info.FBriskPID, 0x7A01);
}

// Limits are written once set, and once written, also when cleared: an
// empty value is no limit, and a file without them stays as it was.
TEST_F(SettingsTest, LimitsRoundTripAndAClearedLimitIsWrittenEmpty) {
    {
        TPubShareInfo info(Folder());
        info.FLimitLow = -0.25;
        info.FLimitHigh = 1e-7;
        info.FLimitUnit = "kΩ";
        info.FLimitSound = true;
    }
    EXPECT_EQ(ReadBytes(SettingsFile()),
              "[sys]\nISskipRepeat=0\nInterVal_Second=10\nDuration_Minute=60\n"
              "BriskVID=1209\nBriskPID=7A01\nLimitLow=-0.25\nLimitHigh=1e-07\n"
              "LimitUnit=kΩ\nLimitSound=1\n");
    {
        TPubShareInfo again(Folder());
        EXPECT_EQ(again.FLimitLow, -0.25);
        EXPECT_EQ(again.FLimitHigh, 1e-7);
        EXPECT_EQ(again.FLimitUnit, "kΩ");
        EXPECT_TRUE(again.FLimitSound);
        // The keys are in the file by now, so they have to be overwritten with empty values. If
        // they were merely left out of the save, the old limits would come back at the next start.
        again.FLimitLow.reset();
        again.FLimitHigh.reset();
        again.FLimitUnit.clear();
        again.FLimitSound = false;
    }
    const TPubShareInfo cleared(Folder());
    // Tests whether the optionals hold a value, not the value itself, so a limit of 0 would count
    // as set.
    EXPECT_FALSE(cleared.FLimitLow || cleared.FLimitHigh);
    EXPECT_NE(ReadBytes(SettingsFile()).find("LimitLow=\nLimitHigh=\nLimitUnit=\nLimitSound=0\n"),
              std::string::npos);
}

// Point and comma both work as decimal separator, and blanks around the number are ignored. The
// whole text must be one finite number: "5 V" gives no limit rather than 5, and "inf" and "nan"
// are refused although a double can hold them.
TEST(Limit, TextWithEitherDecimalSeparatorOrNoLimit) {
    const struct {
        const char* text;
        std::optional<double> limit;
    } cases[] = {
        {"1.5", 1.5}, {"-2,25", -2.25}, {" 3 ", 3.0}, {"+4", 4.0},   {"1e3", 1000.0},
        {"", {}},     {"  ", {}},       {"abc", {}},  {"1.2.3", {}}, {"inf", {}},
        {"nan", {}},  {"5 V", {}},      {"-", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLimit(c.text), c.limit) << c.text;
    // Formatting must keep enough digits to give back exactly the same double, down to 5e-324, the
    // smallest positive one.
    for (double limit : {0.1, -123.456, 1e300, 5e-324}) {
        EXPECT_EQ(ParseLimit(FormatLimit(limit)), limit) << limit;
    }
    EXPECT_EQ(FormatLimit(std::nullopt), "");
}

// Zero is a value of its own, distinct from no result. The length counts and not only the value:
// "00001" is refused although 1 would fit into 16 bits.
TEST(HexWord, OneToFourHexDigitsOrNothing) {
    struct Case {
        const char* text;
        std::optional<uint16_t> expected;
    };
    const Case cases[] = {
        {"5AA5", 0x5AA5},      {"5aa5", 0x5AA5},        {"a5", 0x00A5},
        {"0", 0x0000},         {"FFFF", 0xFFFF},        {"0000", 0x0000},
        {"", std::nullopt},    {"12345", std::nullopt}, {"0x12", std::nullopt},
        {"G1", std::nullopt},  {"-1", std::nullopt},    {"+1", std::nullopt},
        {"1 2", std::nullopt}, {"12h", std::nullopt},   {"00001", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHexWord(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(FormatHexWord(0x5AA5), "5AA5");
    EXPECT_EQ(FormatHexWord(0x00A5), "00A5");
    EXPECT_EQ(FormatHexWord(0xBEEF), "BEEF");
}

// Blanks and quotes around a value are dropped before it is parsed, and a short id is filled from
// the left, so 5 becomes 0x0005.
TEST_F(SettingsTest, BriskIdsAreReadFromTheFile) {
    WriteSettingsFile("[sys]\nBriskVID= \"1a2b\" \nBriskPID=5\n");
    const TPubShareInfo info(Folder());
    EXPECT_EQ(info.FBriskVID, 0x1A2B);
    EXPECT_EQ(info.FBriskPID, 0x0005);
}

// InterVal_Second stands in two sections, and only the one in [sys] may be read or written. Known
// keys keep their place, missing ones are added after Extra, and the new lines take the CRLF ends
// of the file.
TEST_F(SettingsTest, SavingKeepsEverythingElseInTheFile) {
    WriteSettingsFile(
        "; written by hand\r\n"
        "[other]\r\n"
        "InterVal_Second=1\r\n"
        "\r\n"
        "[sys]\r\n"
        "InterVal_Second=500\r\n"
        "Extra=keep\r\n");
    {
        TPubShareInfo info(Folder());
        EXPECT_EQ(info.FInterVal_Second, 500);
        info.FDuration_Minute = 5;
    }
    EXPECT_EQ(ReadBytes(SettingsFile()),
              "; written by hand\r\n"
              "[other]\r\n"
              "InterVal_Second=1\r\n"
              "\r\n"
              "[sys]\r\n"
              "InterVal_Second=500\r\n"
              "Extra=keep\r\n"
              "ISskipRepeat=0\r\n"
              "Duration_Minute=5\r\n"
              "BriskVID=1209\r\n"
              "BriskPID=7A01\r\n");
}

// The file keeps its encoding: the added keys must be written as UTF-16 as well, or the file would
// hold a mixture of two encodings.
TEST_F(SettingsTest, Utf16LeFileIsReadAndWrittenBack) {
    WriteSettingsFile(testfiles::Utf16LeFile("[sys]\r\nInterVal_Second=500\r\nISskipRepeat=1\r\n"));
    {
        TPubShareInfo info(Folder());
        EXPECT_EQ(info.FInterVal_Second, 500);
        EXPECT_TRUE(info.FiSskipRepeat);
    }
    EXPECT_EQ(ReadBytes(SettingsFile()),
              testfiles::Utf16LeFile("[sys]\r\nInterVal_Second=500\r\nISskipRepeat=1\r\n"
                                     "Duration_Minute=60\r\n"
                                     "BriskVID=1209\r\nBriskPID=7A01\r\n"));
}

TEST_F(SettingsTest, UnwritableFileIsReportedByNameAndTheDestructorHandsItOn) {
    fs::create_directories(SettingsFile());  // a folder stands where the file should be
    // Declared before the object, because the handler is called from the destructor and still
    // needs the vector then.
    std::vector<std::string> reported;
    {
        TPubShareInfo info(Folder(),
                           [&](const std::string& message) { reported.push_back(message); });
        try {
            info.SaveSettings();
            ADD_FAILURE() << "SaveSettings did not fail";
        } catch (const platform::ini::IniWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + info.FSysIniFileName);
        }
    }
    // There is exactly one report, from the destructor. The direct call above threw its error and
    // did not also call the handler.
    EXPECT_EQ(reported, std::vector<std::string>{"Unable to write to " + SettingsFile().string()});
}

// The parent folder cannot be created here because a file has its name. The save must fail with
// the same message and must not replace that file.
TEST_F(SettingsTest, SettingsFolderThatIsAFileIsReportedAndLeftAlone) {
    WriteBytes(SettingsFolder(), "not a folder");
    std::vector<std::string> reported;
    {
        const TPubShareInfo info(Folder(), [&](const std::string& m) { reported.push_back(m); });
    }
    EXPECT_EQ(reported, std::vector<std::string>{"Unable to write to " + SettingsFile().string()});
    EXPECT_EQ(ReadBytes(SettingsFolder()), "not a folder");
}

// An exception leaving the destructor would end the program, so reaching the last line is part of
// the test.
TEST_F(SettingsTest, WithoutAHandlerAFailedSaveIsDroppedQuietly) {
    fs::create_directories(SettingsFile());
    { const TPubShareInfo info(Folder()); }
    EXPECT_TRUE(fs::is_directory(SettingsFile()));
}

TEST_F(SettingsTest, ReadOnlyFileLosesNothing) {
    const std::string before = "[other]\nkeep=me\n[sys]\nInterVal_Second=500\nDuration_Minute=7\n";
    WriteSettingsFile(before);
    ::chmod(dir_.Path().c_str(), 0755);
    testfiles::MakeFileReadOnly(SettingsFolder(), SettingsFile());
    const std::string folder = Folder();
    // File permissions do not hold back a privileged user, so the save has to run without
    // privileges to fail at all. The lambda hands its outcome back as a number, and an empty
    // result means it could not be run.
    const auto result = testfiles::RunUnprivileged([&] {
        std::string message;
        {
            TPubShareInfo info(folder, [&](const std::string& m) { message = m; });
            if (info.FInterVal_Second != 500 || info.FDuration_Minute != 7) return 2;
            // A changed value makes a save that went through visible in the byte comparison at the
            // end.
            info.FInterVal_Second = 10;
        }
        return message == "Unable to write to " + folder + "/SystemIni/sys.ini" ? 0 : 1;
    });
    if (!result) GTEST_SKIP() << "cannot run without privileges here";
    EXPECT_EQ(*result, 0) << "1: no or wrong error, 2: settings not read";
    EXPECT_EQ(ReadBytes(SettingsFile()), before);
}

// 33 is not the default, so a read that reset the fields would be noticed. The file is checked
// while info still lives, since its destructor does save.
TEST_F(SettingsTest, NoIniObjectMeansNothingToDo) {
    TPubShareInfo info(Folder());
    info.FInterVal_Second = 33;
    info.ReadSettings(nullptr);
    info.WriteSettings(nullptr);
    EXPECT_EQ(info.FInterVal_Second, 33);
    EXPECT_FALSE(fs::exists(SettingsFile()));
}

// "sys.ini" was opened once per key at start and rewritten, with an fsync,
// once per key at the end.
TEST_F(SettingsTest, StartReadsTheFileOnceAndTheEndWritesItOnce) {
    WriteSettingsFile("[sys]\nISskipRepeat=1\nInterVal_Second=5\nDuration_Minute=7\n");
    testfiles::AgeFile(SettingsFile());
    // The counters keep running across objects, so only the differences between two snapshots
    // count.
    const auto start = platform::ini::CurrentIniFileCounters();
    auto info = std::make_unique<TPubShareInfo>(Folder());
    const auto loaded = platform::ini::CurrentIniFileCounters();
    EXPECT_EQ(loaded.reads - start.reads, 1u);
    EXPECT_EQ(loaded.parses - start.parses, 1u);
    EXPECT_EQ(info->FInterVal_Second, 5);
    info->FDuration_Minute = 9;
    // Destroys the object here, so that the save falls between the two snapshots.
    info.reset();
    const auto saved = platform::ini::CurrentIniFileCounters();
    EXPECT_EQ(saved.writes - loaded.writes, 1u);
    // Saving reads the file once more before writing it, but once for all keys and not once for
    // each.
    EXPECT_EQ(saved.reads - loaded.reads, 1u);
    EXPECT_NE(ReadBytes(SettingsFile()).find("Duration_Minute=9"), std::string::npos);
    EXPECT_TRUE(TPubShareInfo(Folder()).FiSskipRepeat);
}

}  // namespace
}  // namespace ohmwise::control
