#include "logger/ReadingOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ohmwise::logger {

namespace {

constexpr int kFlushMs = 500;

}  // namespace

std::unique_ptr<ReadingOutput> ReadingOutput::Open(const std::optional<std::string>& file,
                                                   std::string* error) {
    if (!file) return std::unique_ptr<ReadingOutput>(new ReadingOutput(stdout, false, true));
    const int fd = ::open(file->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (error) *error = "cannot write " + *file + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
        if (error) *error = "cannot write " + *file + ": it is a folder";
        ::close(fd);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "a");
    if (stream == nullptr) {
        if (error) *error = "cannot write " + *file + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    const bool empty = S_ISREG(status.st_mode) && status.st_size == 0;
    return std::unique_ptr<ReadingOutput>(new ReadingOutput(stream, true, empty));
}

ReadingOutput::ReadingOutput(std::FILE* file, bool owned, bool empty)
    : file_(file), owned_(owned), empty_(empty) {
    flushTimer_.setInterval(kFlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { (void)Flush(); });
}

ReadingOutput::~ReadingOutput() {
    (void)Flush();
    if (owned_) std::fclose(file_);
}

bool ReadingOutput::WriteLine(const std::string& line) {
    empty_ = false;
    if (failed_) return false;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
        std::fputc('\n', file_) == EOF) {
        return false;
    }
    if (!flushTimer_.isActive()) flushTimer_.start();
    return true;
}

bool ReadingOutput::Flush() {
    flushTimer_.stop();
    if (std::fflush(file_) != 0) failed_ = true;
    return !failed_;
}

}  // namespace ohmwise::logger
