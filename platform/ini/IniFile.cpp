#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>

namespace ohmwise::platform::ini {
namespace fs = std::filesystem;
namespace {

std::atomic<uint64_t> readCount{0};
std::atomic<uint64_t> parseCount{0};
std::atomic<uint64_t> writeCount{0};

// The empty text for a missing file; nullopt for something at `path` that
// cannot be read as a file (devices and pipes could block or never end).
std::optional<std::string> ReadFileBytes(const fs::path& path) {
    ++readCount;
    std::error_code error;
    const fs::file_type type = fs::status(path, error).type();
    if (type == fs::file_type::not_found) return std::string();
    if (type != fs::file_type::regular) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes, flushes and closes `fd`; true only when all three succeed.
bool FinishFile(int fd, std::string_view bytes) {
    ++writeCount;
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    return (::close(fd) == 0) && written;
}

bool CreateNewFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (FinishFile(fd, bytes)) return true;
    ::unlink(path.c_str());
    return false;
}

bool RewriteInPlace(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return fd >= 0 && FinishFile(fd, bytes);
}

enum class Replaced { Yes, No, NoTemporaryFile };

Replaced ReplaceThroughTemporary(const fs::path& path, const struct stat& old,
                                 std::string_view bytes) {
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Replaced::NoTemporaryFile;
    ::fchmod(fd, old.st_mode & 07777);
    // Only root can hand the file back to its owner; for others this fails
    // harmlessly and the file was theirs anyway.
    [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
    if (FinishFile(fd, bytes) && ::rename(temporary.c_str(), path.c_str()) == 0) {
        return Replaced::Yes;
    }
    ::unlink(temporary.c_str());
    return Replaced::No;
}

bool WriteFileBytes(const fs::path& path, std::string_view bytes) {
    // Write through a symbolic link instead of replacing the link itself.
    std::error_code error;
    fs::path target = path;
    if (fs::is_symlink(path, error)) {
        const fs::path resolved = fs::canonical(path, error);
        if (!error) target = resolved;
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        return errno == ENOENT && CreateNewFile(target, bytes);
    }
    if (!S_ISREG(old.st_mode)) return false;
    // Replacing needs only a writable folder; a file its owner made
    // read-only has to stay unwritten all the same.
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return false;
    ::close(probe);
    switch (ReplaceThroughTemporary(target, old, bytes)) {
        case Replaced::Yes:
            return true;
        case Replaced::No:
            return false;
        case Replaced::NoTemporaryFile:
            break;
    }
    return RewriteInPlace(target, bytes);
}

// What tells that a file may have changed since it was read.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    mode_t type = 0;
    int64_t modified = 0;  // nanoseconds
    int64_t changed = 0;

    bool operator==(const FileIdentity&) const = default;
};

int64_t Nanoseconds(const timespec& t) {
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileIdentity IdentityOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {true,
            info.st_dev,
            info.st_ino,
            info.st_size,
            mode_t(info.st_mode & S_IFMT),
            Nanoseconds(info.st_mtim),
            Nanoseconds(info.st_ctim)};
}

// File times move with a clock that may tick only every few milliseconds
// (seconds on some file systems), so a file changed within this window may
// change again without its identity showing it.
constexpr int64_t kTrustAfterNs = 2'000'000'000;

bool RecentlyChanged(const FileIdentity& id) {
    if (!id.exists) return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The modification time alone: setting it back by hand also moves the
    // change time, which the identity compares.
    return Nanoseconds(now) - id.modified < kTrustAfterNs;
}

}  // namespace

// The parsed file as last read, and a batch of writes under way.
struct IniFile::Cache {
    struct Snapshot {
        FileIdentity identity;
        bool recent = false;  // read again at each look-up, see kTrustAfterNs
        std::optional<std::string> bytes;
        IniContent content;
        IniIndex index;
    };

    // The snapshot of the file as it is now; reads and parses only what changed.
    std::shared_ptr<const Snapshot> Fresh(const fs::path& path) {
        std::lock_guard lock(mutex);
        const FileIdentity identity = IdentityOf(path);
        if (snapshot && !snapshot->recent && snapshot->identity == identity) return snapshot;
        std::optional<std::string> bytes = ReadFileBytes(path);
        auto next = std::make_shared<Snapshot>();
        next->identity = identity;
        next->recent = RecentlyChanged(identity);
        if (snapshot && snapshot->bytes == bytes) {
            next->content = snapshot->content;  // cheaper than parsing again
            next->index = snapshot->index;
        } else {
            ++parseCount;
            next->content = IniContent::FromBytes(bytes.value_or(std::string()));
            next->index = IniIndex(next->content);
        }
        next->bytes = std::move(bytes);
        snapshot = std::move(next);
        return snapshot;
    }

    void Forget() {
        std::lock_guard lock(mutex);
        snapshot.reset();
    }

    std::mutex mutex;
    std::shared_ptr<const Snapshot> snapshot;
    // A batch of writes: the content to write, and whether the file could be read.
    std::optional<IniContent> batch;
    bool batchReadable = true;
};

IniFileCounters CurrentIniFileCounters() {
    return {readCount.load(), parseCount.load(), writeCount.load()};
}

IniWriteError::IniWriteError(const fs::path& fileName)
    : std::runtime_error("Unable to write to " + fileName.string()), fileName_(fileName) {}

IniFile::IniFile(fs::path fileName)
    : fileName_(std::move(fileName)), cache_(std::make_unique<Cache>()) {}

IniFile::~IniFile() = default;

// A copy reads the file for itself and starts without a batch.
IniFile::IniFile(const IniFile& other) : IniFile(other.fileName_) {}

IniContent IniFile::Load() const {
    if (cache_->batch) return *cache_->batch;
    return cache_->Fresh(fileName_)->content;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    if (cache_->batch) return cache_->batch->Find(section, key);
    return cache_->Fresh(fileName_)->index.Find(section, key);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    return Find(section, key).value_or(std::string(defaultValue));
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
    const std::optional<std::string> text = Find(section, key);
    if (!text) return defaultValue;
    return ParseInteger(*text).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (cache_->batch) {
        cache_->batch->Set(section, key, value);
        return;
    }
    BeginWrites();
    try {
        cache_->batch->Set(section, key, value);
    } catch (...) {
        cache_->batch.reset();
        throw;
    }
    CommitWrites();
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::BeginWrites() {
    if (cache_->batch) return;
    // Read afresh: what is written must start from the file as it is now.
    const std::optional<std::string> bytes = ReadFileBytes(fileName_);
    ++parseCount;
    cache_->batch = IniContent::FromBytes(bytes.value_or(std::string()));
    cache_->batchReadable = bytes.has_value();
}

void IniFile::CommitWrites() {
    if (!cache_->batch) return;
    const IniContent content = std::move(*cache_->batch);
    cache_->batch.reset();
    cache_->Forget();
    // A file that exists but cannot be read must not be rewritten from
    // nothing: everything else in it would be lost.
    if (!cache_->batchReadable) throw IniWriteError(fileName_);
    if (!WriteFileBytes(fileName_, content.ToBytes())) throw IniWriteError(fileName_);
}

}  // namespace ohmwise::platform::ini
