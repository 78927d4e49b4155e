// The lock that keeps two programs off one cable: a hidraw node, a cable a
// device process serves over the socket, and the demo's cables of the
// process's own. "Another program" is a child process forked here that takes
// the lock and holds it until it _exits or is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/CompositeHidBus.h"
#include "platform/hid/HidrawBus.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "tests/platform/hid/FakeSysfs.h"
#include "tests/transport/TransportFixture.h"
#include "transport/DeviceLock.h"

namespace ohmwise::transport::testing {
namespace {

namespace fs = std::filesystem;
using hid::DeviceLockKey;

// A program of its own that takes the lock of `key` and keeps it until it
// is told to end (and _exits without letting go) or is killed.
class LockHolder {
public:
    explicit LockHolder(const DeviceLockKey& key) {
        int ready[2], end[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(end, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(end[1]);
            DeviceLock lock;
            const char result = static_cast<char>(lock.Take(key));
            (void)!::write(ready[1], &result, 1);
            char unused;
            (void)!::read(end[0], &unused, 1);  // returns once the parent closes its end
            ::_exit(0);                         // the lock object is never destroyed
        }
        ::close(ready[1]);
        ::close(end[0]);
        end_ = end[1];
        char result = -1;
        if (::read(ready[0], &result, 1) == 1) result_ = static_cast<TLockResult>(result);
        ::close(ready[0]);
    }
    ~LockHolder() { End(SIGKILL); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    std::optional<TLockResult> Result() const { return result_; }

    // 0: the holder _exits by itself; otherwise the signal that kills it.
    void End(int signal) {
        if (pid_ <= 0) return;
        if (signal == 0) {
            ::close(end_);
        } else {
            ::kill(pid_, signal);
            ::close(end_);
        }
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int end_ = -1;
    std::optional<TLockResult> result_;
};

// The process's bus: a hidraw bus over a sysfs tree of the test's own with
// one node, and a virtual bus with a cable served from outside and the demo
// cable. Lock files go to a runtime folder of the test's own.
class CableLocks : public hid::testing_support::FakeSysfs {
protected:
    void SetUp() override {
        FakeSysfs::SetUp();
        AddUsbHidraw(0, "0003:000010C4:0000EA80");
        savedRuntime_ = platform::ProcessEnvironment("XDG_RUNTIME_DIR");
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
        socketCable_ = Plug(*virtual_, "vhid:socket-cp2110", "SOCK0001", true);
        Plug(*virtual_, "vhid:demo-cp2110", "DEMO0001", false);
        previous_ = hid::InstallBus(
            std::make_shared<hid::CompositeHidBus>(std::vector<std::shared_ptr<hid::HidBus>>{
                virtual_, std::make_shared<hid::HidrawBus>(roots_)}));
    }
    void TearDown() override {
        hid::InstallBus(previous_);
        if (savedRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        FakeSysfs::TearDown();
    }

    static std::shared_ptr<hid::VirtualDevice> Plug(hid::VirtualHidBus& bus,
                                                    const std::string& path,
                                                    const std::string& serial, bool external) {
        hid::VirtualDeviceSpec spec;
        spec.path = path;
        spec.vendorId = 0x10C4;
        spec.productId = 0xEA80;
        spec.serialNumber = serial;
        spec.external = external;
        auto device = bus.Plug(spec, nullptr);
        EXPECT_NE(device, nullptr) << path;
        return device;
    }

    std::string NodePath() const { return roots_.devRoot + "/hidraw0"; }
    std::string LockFolder() const { return (runtime_.path() + "/ohmwise").toStdString(); }

    static THIDDeviceInfo Cable(const std::string& path) {
        THIDDeviceInfo cable;
        cable.DevicePath = UpperCase(path);
        return cable;
    }
    static DeviceLockKey KeyOf(const THIDDeviceInfo& cable) {
        return hid::Bus()->LockKey(cable.DevicePath);
    }

    QTemporaryDir runtime_;
    std::shared_ptr<hid::VirtualHidBus> virtual_ = std::make_shared<hid::VirtualHidBus>();
    std::shared_ptr<hid::VirtualDevice> socketCable_;

private:
    std::optional<std::string> savedRuntime_;
    std::shared_ptr<hid::HidBus> previous_;
};

// The cables that other programs can reach, and what their lock is.
struct Reachable {
    const char* name;
    bool node;  // the hidraw node, else the cable served over the socket
};
const Reachable kReachable[] = {{"HidrawNode", true}, {"SocketCable", false}};

TEST_F(CableLocks, TheBusSaysWhatToLock) {
    EXPECT_EQ(KeyOf(Cable(NodePath())), (DeviceLockKey{DeviceLockKey::Reach::Node, NodePath()}));
    EXPECT_EQ(KeyOf(Cable("vhid:socket-cp2110")).reach, DeviceLockKey::Reach::Identity);
    EXPECT_EQ(KeyOf(Cable("vhid:demo-cp2110")).reach, DeviceLockKey::Reach::Process);
    EXPECT_EQ(KeyOf(Cable("vhid:nowhere")).reach, DeviceLockKey::Reach::Unknown);
}

TEST_F(CableLocks, ASecondLockIsRefusedUntilTheFirstLetsGo) {
    for (const Reachable& reachable : kReachable) {
        SCOPED_TRACE(reachable.name);
        const THIDDeviceInfo cable = Cable(reachable.node ? NodePath() : "vhid:socket-cp2110");
        DeviceLock first;
        std::string why;
        ASSERT_EQ(first.Take(cable, &why), TLockResult::Held) << why;
        EXPECT_TRUE(first.Holds());
        DeviceLock second;
        EXPECT_EQ(second.Take(cable), TLockResult::InUse);
        EXPECT_FALSE(second.Holds());
        EXPECT_TRUE(CableInUse(cable));
        EXPECT_TRUE(CableInUse(cable)) << "the probe kept the lock";

        first.Release();
        EXPECT_FALSE(CableInUse(cable));
        EXPECT_EQ(second.Take(cable), TLockResult::Held);
        // Moved, the lock goes with its new owner and ends with it.
        {
            DeviceLock moved = std::move(second);
            EXPECT_FALSE(second.Holds());
            EXPECT_TRUE(CableInUse(cable));
        }
        EXPECT_FALSE(CableInUse(cable));
    }
}

// The kernel lets go of a lock whose process has ended, however it ended:
// no file is left that would keep the cable "in use" after a crash.
TEST_F(CableLocks, AnotherProgramHoldsTheLockUntilItEndsHoweverItEnds) {
    const struct {
        const char* how;
        int signal;
    } kEnds[] = {{"exits", 0}, {"is killed", SIGKILL}};
    for (const Reachable& reachable : kReachable) {
        for (const auto& end : kEnds) {
            SCOPED_TRACE(std::string(reachable.name) + ", the holder " + end.how);
            const THIDDeviceInfo cable = Cable(reachable.node ? NodePath() : "vhid:socket-cp2110");
            LockHolder holder(KeyOf(cable));
            ASSERT_EQ(holder.Result(), TLockResult::Held);
            DeviceLock mine;
            EXPECT_EQ(mine.Take(cable), TLockResult::InUse);
            EXPECT_TRUE(CableInUse(cable));
            holder.End(end.signal);
            EXPECT_FALSE(CableInUse(cable));
            EXPECT_EQ(mine.Take(cable), TLockResult::Held);
        }
    }
}

// The node is locked itself, not a file named after its path: a program
// that reaches it by another name (another user's link) meets the lock.
TEST_F(CableLocks, AHidrawLockIsOnTheNodeWhateverItIsCalled) {
    const std::string other = (root_ / "other-name").string();
    ASSERT_EQ(::link(NodePath().c_str(), other.c_str()), 0);
    LockHolder holder({DeviceLockKey::Reach::Node, other});
    ASSERT_EQ(holder.Result(), TLockResult::Held);
    EXPECT_TRUE(CableInUse(Cable(NodePath())));
    EXPECT_FALSE(fs::exists(LockFolder())) << "a node needs no lock file";
}

// A cable served over the socket is one cable wherever it is plugged in:
// the same path (in any letter case) and serial number on another
// program's bus meet the same lock; another serial number is another cable.
TEST_F(CableLocks, ASocketCableIsKnownByItsPathAndSerialOnEveryBus) {
    const struct {
        const char* path;
        const char* serial;
        bool sameCable;
    } kElsewhere[] = {
        {"vhid:socket-cp2110", "SOCK0001", true},
        {"VHID:Socket-CP2110", "SOCK0001", true},
        {"vhid:socket-cp2110", "SOCK0002", false},
        {"vhid:socket-cp2110", "", false},
        {"vhid:other", "SOCK0001", false},
        // The path's length keeps a path and a serial from running together.
        {"vhid:socket-cp2110S", "OCK0001", false},
    };
    DeviceLock mine;
    ASSERT_EQ(mine.Take(Cable("vhid:socket-cp2110")), TLockResult::Held);
    for (const auto& elsewhere : kElsewhere) {
        SCOPED_TRACE(std::string(elsewhere.path) + " " + elsewhere.serial);
        hid::VirtualHidBus otherBus;
        Plug(otherBus, elsewhere.path, elsewhere.serial, true);
        LockHolder holder(otherBus.LockKey(elsewhere.path));
        EXPECT_EQ(holder.Result(), elsewhere.sameCable ? TLockResult::InUse : TLockResult::Held);
    }
}

// What a device process says its path and serial are never becomes a path:
// the lock file is named by a hash, in the lock folder, made owner-only.
TEST_F(CableLocks, ASerialNumberNeverReachesAFileName) {
    Plug(*virtual_, "vhid:../../escape", "../../../etc/x\n/..", true);
    DeviceLock lock;
    std::string why;
    ASSERT_EQ(lock.Take(Cable("vhid:../../escape"), &why), TLockResult::Held) << why;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(LockFolder()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("cable-") && names[0].ends_with(".lock")) << names[0];
    EXPECT_EQ(names[0].find_first_not_of("cable-0123456789abcdef.lock"), std::string::npos)
        << names[0];
    const fs::path runtime = runtime_.path().toStdString();
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime), fs::directory_iterator{}), 1)
        << "something beside the lock folder in the runtime folder";
    struct stat folder {};
    ASSERT_EQ(::stat(LockFolder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// A lock folder that is a link (to a folder someone else chose) is not
// used: no lock, and the cable is opened all the same.
TEST_F(CableLocks, ALockFolderThatIsALinkIsRefused) {
    const std::string elsewhere = (root_ / "elsewhere").string();
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, LockFolder());
    DeviceLock lock;
    std::string why;
    EXPECT_EQ(lock.Take(Cable("vhid:socket-cp2110"), &why), TLockResult::Unavailable);
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    FakeBackend device(0x10C4, 0xEA80);
    EXPECT_TRUE(device.Open(Cable("vhid:socket-cp2110")));
}

// The demo's cables are the process's own: two demo consoles, each with a
// cable of the same path and serial number, never keep each other off.
TEST_F(CableLocks, CablesOfTheProcessItselfNeverConflict) {
    const THIDDeviceInfo demo = Cable("vhid:demo-cp2110");
    LockHolder otherDemo(KeyOf(demo));
    EXPECT_EQ(otherDemo.Result(), TLockResult::Held);
    DeviceLock first, second;
    EXPECT_EQ(first.Take(demo), TLockResult::Held);
    EXPECT_EQ(second.Take(demo), TLockResult::Held);
    EXPECT_FALSE(first.Holds());
    EXPECT_FALSE(CableInUse(demo));
    EXPECT_FALSE(fs::exists(LockFolder()));
}

TEST(CableLockFolder, RuntimeFolderOrAFolderOfTheUsersOwnInTmp) {
    const std::string own = "/tmp/ohmwise-" + std::to_string(::geteuid());
    const struct {
        std::optional<std::string> runtime;
        std::string folder;
    } kCases[] = {
        {"/run/user/1000", "/run/user/1000/ohmwise"},
        {std::nullopt, own},
        {"", own},
        {"run/user/1000", own},  // a relative one is ignored
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.runtime.value_or("(unset)"));
        const auto environment = [&](const char* name) -> std::optional<std::string> {
            return std::string(name) == "XDG_RUNTIME_DIR" ? c.runtime : std::nullopt;
        };
        EXPECT_EQ(CableLockFolder(environment), c.folder);
    }
}

// --- the backend ----------------------------------------------------------------

// A cable held elsewhere is not opened at all; the lock goes with the close,
// also with the close that the cable's removal makes.
TEST_F(CableLocks, TheBackendHoldsTheLockWhileTheCableIsOpen) {
    const THIDDeviceInfo cable = Cable("vhid:socket-cp2110");
    const DeviceLockKey key = KeyOf(cable);
    FakeBackend device(0x10C4, 0xEA80);
    {
        LockHolder holder(key);
        ASSERT_EQ(holder.Result(), TLockResult::Held);
        EXPECT_FALSE(device.Open(cable));
        EXPECT_TRUE(device.OpenRefusedInUse());
        EXPECT_EQ(device.chipOpens, 0) << "the chip was opened while the cable was in use";
    }
    ASSERT_TRUE(device.Open(cable));
    EXPECT_FALSE(device.OpenRefusedInUse());
    EXPECT_TRUE(CableInUse(cable));
    device.Close();
    EXPECT_FALSE(CableInUse(cable));

    ASSERT_TRUE(device.Open(cable));
    socketCable_->Unplug();
    ASSERT_TRUE(WaitUntil([&] { return !device.Actived(); }));
    LockHolder next(key);
    EXPECT_EQ(next.Result(), TLockResult::Held);
}

}  // namespace
}  // namespace ohmwise::transport::testing
