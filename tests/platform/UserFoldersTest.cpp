// The XDG base folders from a given environment, and the owner-only open
// refusing what is not the user's own folder or file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/UserFolders.h"

namespace ohmwise::platform {
namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;

// The returned lookup refers to the map and does not copy it, so the map must outlive the lookup.
// A variable that is absent gives nullopt, while one set to nothing gives an empty string, and the
// cases below need both.
EnvironmentLookup LookupIn(const Environment& environment) {
    return [&environment](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    };
}

// A variable counts when it holds an absolute path, and then it is returned untouched, trailing
// slash included. An empty or relative value falls back to HOME plus the base's own subfolder, and
// the variable of the other base has no say. With HomeFallback::None a missing or relative HOME
// leaves no folder at all.
TEST(UserFolders, XdgBaseFoldersFollowTheVariableThenHome) {
    const struct {
        XdgBase base;
        Environment environment;
        std::optional<std::string> folder;
    } cases[] = {
        {XdgBase::Config, {{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, "/c"},
        {XdgBase::State, {{"XDG_STATE_HOME", "/s/"}, {"HOME", "/h"}}, "/s/"},  // as it stands
        {XdgBase::Config, {{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, "/h/.config"},
        {XdgBase::State, {{"XDG_STATE_HOME", ""}, {"HOME", "/h"}}, "/h/.local/state"},
        {XdgBase::State, {{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, "/h/.local/state"},
        {XdgBase::Config, {{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, "/h/.config"},
        {XdgBase::Config, {{"HOME", "relative"}}, std::nullopt},
        {XdgBase::State, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgBaseFolder(c.base, LookupIn(c.environment), HomeFallback::None), c.folder)
            << c.environment.size() << " variables, first "
            << (c.environment.empty() ? "none" : c.environment.begin()->first);
    }
}

// Without an absolute HOME the password database names the home folder, never
// a relative or shared one.
TEST(UserFolders, AHomeMissingFromTheEnvironmentComesFromThePasswordDatabase) {
    // The expected home is that of the effective user, not the real one. The entry belongs to the
    // C library and must not be freed.
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    for (const Environment& environment : {Environment{}, Environment{{"HOME", "relative"}}}) {
        EXPECT_EQ(HomeFolder(LookupIn(environment), HomeFallback::PasswordDatabase), user->pw_dir);
        EXPECT_EQ(
            XdgBaseFolder(XdgBase::State, LookupIn(environment), HomeFallback::PasswordDatabase),
            std::string(user->pw_dir) + "/.local/state");
    }
    // An absolute HOME wins even where the password database may be asked.
    const Environment home{{"HOME", "/h"}};
    EXPECT_EQ(HomeFolder(LookupIn(home), HomeFallback::PasswordDatabase), "/h");
}

// Gives each test a scratch folder of its own, so files and links left by one test cannot disturb
// another.
class OwnFilesTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    OwnFilesTest() {
        char pattern[] = "/tmp/ohmwise-own-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    // Symbolic links inside are removed as links; their targets are not followed.
    ~OwnFilesTest() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(OwnFilesTest, MissingFoldersAndTheFileAreCreatedOwnerOnly) {
    // The umask belongs to the whole process. At 0 it masks nothing, so the modes checked below
    // must come from the calls themselves.
    const mode_t saved = ::umask(0);  // whatever the umask lets through
    std::string why;
    const int dirFd = OpenOwnFolder((root_ / "a/b").string(), why);
    ASSERT_GE(dirFd, 0) << why;
    // The flags carry no O_CREAT although the file does not exist yet: creating it is the
    // function's part. The file is named relative to dirFd, and the full path goes along as well.
    const int fd = OpenOwnFile(dirFd, "f", (root_ / "a/b/f").string(), O_RDWR, why);
    ::umask(saved);
    ASSERT_GE(fd, 0) << why;
    ::close(fd);
    ::close(dirFd);
    for (const char* name : {"a", "a/b", "a/b/f"}) {
        struct stat info {};
        ASSERT_EQ(::stat((root_ / name).c_str(), &info), 0) << name;
        // The mask 07777 drops the file type but keeps the set-id and sticky bits, so those must
        // be clear too.
        EXPECT_EQ(info.st_mode & 07777, S_ISDIR(info.st_mode) ? 0700u : 0600u) << name;
    }
}

// What stands in the place of the folder or the file is refused with the
// reason, and nothing is opened through it.
TEST_F(OwnFilesTest, WhatIsNotTheUsersOwnFolderOrFileIsRefused) {
    // The link's target is a real folder of the user's, so a refusal of "linked" is down to the
    // link and not to what it points at.
    fs::create_directory(root_ / "folder");
    fs::create_directory(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "linked");
    {
        std::FILE* plain = std::fopen((root_ / "plain").c_str(), "w");
        ASSERT_NE(plain, nullptr);
        std::fclose(plain);
    }
    fs::create_symlink(root_ / "plain", root_ / "folder/link");
    ASSERT_EQ(::mkfifo((root_ / "folder/fifo").c_str(), 0600), 0);
    fs::create_directory(root_ / "folder/sub");

    // The rows with a null file must fail at the folder, the others at the file inside a folder
    // that opens. In "plain/below" a regular file stands where a parent folder is needed, so
    // creation fails. The reason is a std::string because the last row builds its text from the
    // scratch path.
    const struct {
        const char* folder;
        const char* file;  // nullptr: the folder is refused
        std::string reason;
    } cases[] = {
        {"linked", nullptr, "is a symbolic link or no folder; refused"},
        {"plain", nullptr, "is a symbolic link or no folder; refused"},
        {"plain/below", nullptr, "cannot create the folder"},
        {"folder", "link", "/folder/link is a symbolic link; refused"},
        {"folder", "fifo", "/folder/fifo is not a regular file; refused"},  // and no wait
        {"folder", "sub", "cannot open " + (root_ / "folder/sub").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + (c.file ? c.file : ""));
        const std::string folder = (root_ / c.folder).string();
        std::string why;
        const int dirFd = OpenOwnFolder(folder, why);
        // A refused folder yields -1 and a message that names the full path, and there is no
        // descriptor to go on with.
        if (c.file == nullptr) {
            EXPECT_EQ(dirFd, -1);
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_NE(why.find(folder), std::string::npos) << why;
            continue;
        }
        ASSERT_GE(dirFd, 0) << why;
        // The folder's descriptor can be closed before the checks, since a file opened through it
        // would have its own.
        const int fd = OpenOwnFile(dirFd, c.file, folder + "/" + c.file, O_RDWR, why);
        ::close(dirFd);
        EXPECT_EQ(fd, -1);
        if (fd >= 0) ::close(fd);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // Refusing is not enough: nothing may have been created behind the folder link or written
    // through the file link.
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
    EXPECT_EQ(fs::file_size(root_ / "plain"), 0u);
}

}  // namespace
}  // namespace ohmwise::platform
