// Where the console finds its files and keeps its settings: beside the
// program in the build tree, share/ohmwise and the user's configuration
// folder when installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "control/AppFolders.h"
#include "control/uVantorPubFunc.h"
#include "tests/platform/hid/FakeSysfs.h"

namespace ohmwise::control {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory under /tmp and its own map in place of the process environment,
// so the user's real HOME never reaches the lookup.
class AppFoldersTest : public ::testing::Test {
protected:
    AppFoldersTest() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to the literal.
        char pattern[] = "/tmp/ohmwise-folders-XXXXXX";
        root_ = ::mkdtemp(pattern);
        environment_ = {{"HOME", (root_ / "home").string()},
                        {"XDG_CONFIG_HOME", (root_ / "config").string()}};
    }
    ~AppFoldersTest() override { fs::remove_all(root_); }

    // The lookup reads environment_ during the call, so a test can change the map between two
    // calls and see the effect. A name absent from the map comes back as nullopt, which stands for
    // an unset variable.
    AppFolders Locate(const fs::path& program) {
        return LocateAppFolders(program.string() + "/", [this](const char* name) {
            const auto found = environment_.find(name);
            return found == environment_.end() ? std::nullopt
                                               : std::optional<std::string>(found->second);
        });
    }
    std::string Folder(const fs::path& path) { return path.string() + "/"; }

    fs::path root_;
    std::map<std::string, std::string> environment_;
};

TEST_F(AppFoldersTest, TheBuildTreeKeepsEverythingBesideTheProgram) {
    // Only a Language folder beside the program exists here; the next test has it under
    // usr/share/ohmwise instead, and the expected data folder moves with it.
    fs::create_directories(root_ / "build/app/Language");
    const auto folders = Locate(root_ / "build/app");
    EXPECT_EQ(folders.programFolder, Folder(root_ / "build/app"));
    EXPECT_EQ(folders.dataFolder, folders.programFolder);
    EXPECT_EQ(folders.settingsFolder, folders.programFolder);
}

TEST_F(AppFoldersTest, AnInstalledProgramReadsShareAndWritesTheUserConfiguration) {
    fs::create_directories(root_ / "usr/bin");
    fs::create_directories(root_ / "usr/share/ohmwise/Language");
    const auto folders = Locate(root_ / "usr/bin");
    EXPECT_EQ(folders.dataFolder, Folder(root_ / "usr/share/ohmwise"));
    EXPECT_EQ(folders.settingsFolder, Folder(root_ / "config/ohmwise"));

    // With the variable unset, the settings folder falls back to .config under HOME.
    environment_.erase("XDG_CONFIG_HOME");
    EXPECT_EQ(Locate(root_ / "usr/bin").settingsFolder, Folder(root_ / "home/.config/ohmwise"));
    environment_["XDG_CONFIG_HOME"] = "relative/config";  // ignored, as XDG says
    EXPECT_EQ(Locate(root_ / "usr/bin").settingsFolder, Folder(root_ / "home/.config/ohmwise"));
}

TEST_F(AppFoldersTest, AProgramFolderThatCannotBeWrittenKeepsSettingsInTheUserConfiguration) {
    fs::create_directories(root_ / "opt/ohmwise/Language");
    ::chmod((root_ / "opt/ohmwise").c_str(), 0555);
    // Declared outside the block so the result outlives the override. Write permission is restored
    // before the checks, because the fixture's destructor must be able to remove Language from
    // this folder.
    AppFolders folders;
    {
        // Root may write anywhere; the test asks as the desktop user would.
        const platform::hid::testing_support::WithoutFileOverride asADesktopUser;
        folders = Locate(root_ / "opt/ohmwise");
    }
    ::chmod((root_ / "opt/ohmwise").c_str(), 0755);
    EXPECT_EQ(folders.dataFolder, Folder(root_ / "opt/ohmwise"));
    EXPECT_EQ(folders.settingsFolder, Folder(root_ / "config/ohmwise"));
}

TEST_F(AppFoldersTest, TheSettingsObjectUsesTheFoldersAndKeepsTheLanguage) {
    const AppFolders folders{Folder(root_ / "bin"), Folder(root_ / "share"),
                             Folder(root_ / "config/ohmwise")};
    {
        // The inner block ends this object's life before the file is looked for, so a write made
        // as late as the destructor still counts.
        TPubShareInfo settings(folders, {});
        EXPECT_EQ(settings.FLanguage, "");
        EXPECT_EQ(settings.FHelpFilePathName, Folder(root_ / "share") + "User Manual.pdf");
        EXPECT_EQ(settings.FSysIniFileName, Folder(root_ / "config/ohmwise") + "SystemIni/sys.ini");
        settings.FLanguage = "en_US";
    }
    EXPECT_TRUE(fs::exists(root_ / "config/ohmwise/SystemIni/sys.ini"))
        << "the settings folder is created";
    // A second object on the same folders must start with the language the first one left behind.
    EXPECT_EQ(TPubShareInfo(folders, {}).FLanguage, "en_US");
}

}  // namespace
}  // namespace ohmwise::control
