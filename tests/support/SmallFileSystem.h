#pragma once
// A real full disk for a test: a small tmpfs mounted on a folder of its own
// while the object lives, and a file that takes all the room left on it.
// Mounting needs root (CAP_SYS_ADMIN); Mounted() is false otherwise, with
// the reason in Why().

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ohmwise::support {

class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t bytes) {
        char pattern[] = "/tmp/ohmwise-small-fs-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            why_ = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        folder_ = pattern;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
            0) {
            why_ = "cannot mount a tmpfs on " + folder_ + ": " + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Folder() const { return folder_; }

    // Writes the file "filler" until the file system has no room left; false
    // when it stopped for another reason than a full disk.
    bool Fill() const {
        const std::string path = folder_ + "/filler";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'x');
        ssize_t wrote = 0;
        while ((wrote = ::write(fd, block.data(), block.size())) > 0) {
        }
        const bool full = wrote < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }
    // Gives the room back.
    void Empty() const { ::unlink((folder_ + "/filler").c_str()); }

private:
    std::string folder_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace ohmwise::support
