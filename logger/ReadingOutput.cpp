#include "logger/ReadingOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "launch/QuitSignals.h"

namespace ohmwise::logger {

namespace {

// Lines wait at most this much before they go, also within the second.
constexpr size_t kFlushBytes = 16 * 1024;
// How often an open of a FIFO without a reader is tried again.
constexpr auto kReaderPoll = std::chrono::milliseconds(100);

std::string CannotWrite(const std::string& file, int error) {
    return "cannot write " + file + ": " + std::strerror(error);
}

// A blocking open of a FIFO waits in the kernel for a reader, where a quit
// signal only restarts it: without O_NONBLOCK it refuses at once (ENXIO)
// and is tried again between looks at the quit signals. Then the writes
// block as they would to any file.
int OpenForAppending(const std::string& file, std::string* error, bool* quit) {
    bool told = false;
    while (true) {
        const int fd =
            ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        const int failure = errno;
        struct stat status {};
        if (failure != ENXIO || ::stat(file.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode)) {
            if (error) *error = CannotWrite(file, failure);
            return -1;
        }
        if (!told) {
            std::fprintf(stderr, "ohmwise-log: waiting for a reader of %s\n", file.c_str());
            told = true;
        }
        if (launch::QuitSignalWithin(kReaderPoll)) {
            *quit = true;
            return -1;
        }
    }
}

// Whether the file's last byte is a line end; a file that cannot be read
// back is taken to end in one.
bool EndsInLineEnd(const std::string& file, off_t size) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    char last = '\n';
    const bool read = ::pread(fd, &last, 1, size - 1) == 1;
    ::close(fd);
    return !read || last == '\n';
}

}  // namespace

std::unique_ptr<ReadingOutput> ReadingOutput::Open(const std::optional<std::string>& file,
                                                   std::string lineEnd, std::string* error,
                                                   bool* quit) {
    if (!file) {
        return std::unique_ptr<ReadingOutput>(
            new ReadingOutput(STDOUT_FILENO, {}, false, true, std::move(lineEnd)));
    }
    const int fd = OpenForAppending(*file, error, quit);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        if (error)
            *error = S_ISDIR(status.st_mode) ? "cannot write " + *file + ": it is a folder"
                                             : CannotWrite(*file, errno);
        ::close(fd);
        return nullptr;
    }
    const bool regular = S_ISREG(status.st_mode);
    auto output = std::unique_ptr<ReadingOutput>(
        new ReadingOutput(fd, *file, regular, regular && status.st_size == 0, lineEnd));
    // What a killed run left of its last line stays a line of its own.
    if (regular && status.st_size > 0 && !EndsInLineEnd(*file, status.st_size))
        output->pending_ = lineEnd;
    return output;
}

ReadingOutput::ReadingOutput(int fd, std::string name, bool regular, bool empty,
                             std::string lineEnd)
    : fd_(fd),
      name_(std::move(name)),
      regular_(regular),
      empty_(empty),
      lineEnd_(std::move(lineEnd)) {}

ReadingOutput::~ReadingOutput() {
    (void)Flush();
    if (!name_.empty()) ::close(fd_);
}

void ReadingOutput::Fail(int error) {
    readerGone_ = name_.empty() && error == EPIPE;
    failure_ = "cannot write the readings to " + (name_.empty() ? "standard output" : name_) +
               ": " + std::strerror(error);
}

bool ReadingOutput::Terminal() const {
    return ::isatty(fd_) == 1;
}

void ReadingOutput::SetHeader(std::string header) {
    const std::lock_guard lock(mutex_);
    header_ = std::move(header);
}

std::string ReadingOutput::Failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

bool ReadingOutput::ReaderGone() const {
    const std::lock_guard lock(mutex_);
    return readerGone_;
}

bool ReadingOutput::WriteLine(const std::string& line, bool* startsWait) {
    const std::lock_guard lock(mutex_);
    if (startsWait) *startsWait = false;
    if (!failure_.empty()) return false;
    if (empty_ && !header_.empty()) {
        pending_ += header_;
        pending_ += lineEnd_;
    }
    empty_ = false;
    // A line end that mends what a killed run left may wait alone: only a
    // line starts the wait.
    const bool first = !lineWaiting_;
    lineWaiting_ = true;
    pending_ += line;
    pending_ += lineEnd_;
    if (pending_.size() >= kFlushBytes) return FlushLocked();
    if (startsWait) *startsWait = first;
    return true;
}

bool ReadingOutput::Flush() {
    const std::lock_guard lock(mutex_);
    return FlushLocked();
}

// One write of whole lines; what a full disk let through of it is taken
// back, so the file ends on its last whole line.
bool ReadingOutput::FlushLocked() {
    if (!failure_.empty()) return false;
    if (pending_.empty()) return true;
    const off_t whole = regular_ ? ::lseek(fd_, 0, SEEK_END) : -1;
    size_t written = 0;
    while (written < pending_.size()) {
        const ssize_t n = ::write(fd_, pending_.data() + written, pending_.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            Fail(n < 0 ? errno : EIO);
            if (written > 0 && whole >= 0) {
                // Back to the last whole line; a file that refuses keeps the
                // part, and the next run starts on a new line all the same.
                [[maybe_unused]] const int truncated = ::ftruncate(fd_, whole);
            }
            return false;
        }
    }
    pending_.clear();
    lineWaiting_ = false;
    return true;
}

}  // namespace ohmwise::logger
