#include "transport/DeviceLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cerrno>
#include <utility>

#include "platform/hid/ProcessBus.h"

namespace ohmwise::transport {

namespace hid = platform::hid;

namespace {

// Bits of the identity's hash in a lock file's name: enough that two
// cables never meet by chance.
constexpr qsizetype kNameHexDigits = 32;

bool IsAbsolute(const std::optional<std::string>& path) {
    return path && !path->empty() && path->front() == '/';
}

// A write lock on the whole file, without waiting: InUse while another open
// file description (of any process) holds one on it.
TLockResult LockWhole(int fd, const std::string& what, std::string* why) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the end, however long
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return TLockResult::Held;
    if (errno == EAGAIN || errno == EACCES) return TLockResult::InUse;
    if (why) *why = platform::ErrnoText("cannot lock " + what);
    return TLockResult::Unavailable;
}

// The device node: opened for writing, which a write lock needs and the
// cable's own open needs as well. The descriptor never reads; the kernel
// keeps at most a small queue of input reports for it.
int OpenNode(const std::string& node, std::string* why) {
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && why) *why = platform::ErrnoText("cannot open " + node + " to lock it");
    return fd;
}

std::string LockFileName(const std::string& identity) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(identity), QCryptographicHash::Sha256);
    return "cable-" + digest.toHex().left(kNameHexDigits).toStdString() + ".lock";
}

int OpenLockFile(const std::string& identity, std::string* why) {
    const std::string folder = CableLockFolder(platform::ProcessEnvironment);
    std::string reason;
    const int dirFd = platform::OpenOwnFolder(folder, reason);
    if (dirFd < 0) {
        if (why) *why = reason;
        return -1;
    }
    const std::string name = LockFileName(identity);
    const int fd = platform::OpenOwnFile(dirFd, name, folder + "/" + name, O_RDWR, reason);
    ::close(dirFd);
    if (fd < 0 && why) *why = reason;
    return fd;
}

}  // namespace

DeviceLock::DeviceLock(DeviceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TLockResult DeviceLock::Take(const THIDDeviceInfo& cable, std::string* why) {
    return Take(hid::Bus()->LockKey(cable.DevicePath), why);
}

TLockResult DeviceLock::Take(const hid::DeviceLockKey& key, std::string* why) {
    Release();
    int fd = -1;
    std::string what;
    switch (key.reach) {
        case hid::DeviceLockKey::Reach::Unknown:
        case hid::DeviceLockKey::Reach::Process:
            return TLockResult::Held;
        case hid::DeviceLockKey::Reach::Node:
            fd = OpenNode(key.name, why);
            what = key.name;
            break;
        case hid::DeviceLockKey::Reach::Identity:
            fd = OpenLockFile(key.name, why);
            what = "the cable's lock file";
            break;
    }
    if (fd < 0) return TLockResult::Unavailable;
    const TLockResult result = LockWhole(fd, what, why);
    if (result == TLockResult::Held) {
        fd_ = fd;
    } else {
        ::close(fd);
    }
    return result;
}

void DeviceLock::Release() {
    if (fd_ < 0) return;
    // Closing the last descriptor of the open file description drops its lock.
    ::close(std::exchange(fd_, -1));
}

bool CableInUse(const THIDDeviceInfo& cable) {
    DeviceLock probe;
    return probe.Take(cable) == TLockResult::InUse;
}

std::string CableLockFolder(const platform::EnvironmentLookup& environment) {
    if (const auto runtime = environment("XDG_RUNTIME_DIR"); IsAbsolute(runtime)) {
        return *runtime + "/ohmwise";
    }
    // Without a runtime folder: one of this machine's, the user's alone (a
    // home folder may be shared by several machines, each with cables of its own).
    return "/tmp/ohmwise-" + std::to_string(::geteuid());
}

}  // namespace ohmwise::transport
