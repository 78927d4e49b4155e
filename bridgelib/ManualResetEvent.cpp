#include "bridgelib/ManualResetEvent.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ohmwise::bridgelib {
namespace {

constexpr int kNoEvent = -1;

bool IsEventFd(int fd) {
    if (::fcntl(fd, F_GETFD) < 0) return false;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[64];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length >= 0) return std::string_view(target, size_t(length)) == "anon_inode:[eventfd]";
    // Without /proc, settle for an anonymous inode (no file type bits): the
    // other kinds (timerfd, signalfd, epoll, ...) refuse 8-byte writes.
    struct stat status {};
    return ::fstat(fd, &status) == 0 && (status.st_mode & S_IFMT) == 0;
}

bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
}

}  // namespace

bool ManualResetEvent::Usable() const {
    return fd_ == kNoEvent || (fd_ >= 0 && IsEventFd(fd_));
}

void ManualResetEvent::Reset() const {
    if (fd_ < 0) return;
    // Polled first, so a blocking eventfd whose counter is already zero does
    // not block the read; repeated for one in semaphore mode.
    uint64_t value;
    while (Readable(fd_) && ::read(fd_, &value, sizeof value) == sizeof value) {
    }
}

void ManualResetEvent::Set() const {
    if (fd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

}  // namespace ohmwise::bridgelib
