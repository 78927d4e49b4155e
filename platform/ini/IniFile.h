#pragma once
// An INI file bound to a path. The file is parsed once and kept; a read looks
// at the file's identity (device, inode, size, modification and change
// times) and reads it again only when that has changed, so what is read is
// always what is on disk (the translator relies on that) without parsing a
// large language file for every caption. A file changed so recently that the
// clock may not have moved yet is read again on every look-up (but parsed
// again only when its bytes differ) until it is old enough to trust. Every
// write reads, changes and rewrites the file; BeginWrites/CommitWrites turn
// several writes into one.
//
// A missing or unreadable file, or a path that is not a regular file, reads
// as empty. A write that cannot be completed throws IniWriteError and leaves
// the file as it was: an existing file is replaced through a temporary file
// in the same folder, keeping its permission bits (only where the folder
// takes no new file is it rewritten in place). A file that exists but cannot
// be read, or is not a regular file, or that its permissions keep us from
// writing, is never written.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ParseInteger.h"
#include "platform/ini/IniContent.h"

namespace ohmwise::platform::ini {

// "Unable to write to <file name>".
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const std::filesystem::path& fileName);
    const std::filesystem::path& FileName() const { return fileName_; }

private:
    std::filesystem::path fileName_;
};

using platform::ParseInteger;

// How often INI files were read from disk, parsed and written since the
// process started (all files together); tests and benchmarks watch them.
struct IniFileCounters {
    uint64_t reads = 0;
    uint64_t parses = 0;
    uint64_t writes = 0;
};
IniFileCounters CurrentIniFileCounters();

class IniFile {
public:
    explicit IniFile(std::filesystem::path fileName);
    ~IniFile();
    IniFile(const IniFile& other);
    IniFile& operator=(const IniFile&) = delete;

    const std::filesystem::path& FileName() const { return fileName_; }

    // The file as it is now (with the writes of a batch under way).
    IniContent Load() const;

    // `defaultValue` when the key is missing; a key with an empty value
    // gives the empty text.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    // `defaultValue` when the key is missing or its value is not a number.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    // A number other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Throws IniWriteError when the file cannot be written, and
    // std::invalid_argument for what IniContent::Set refuses.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Until CommitWrites, writes only change the content held here (reads
    // see them); CommitWrites then writes the file once, atomically. Throws
    // IniWriteError when it cannot, as a single write would; a batch that is
    // never committed is dropped. One thread at a time while a batch is open.
    void BeginWrites();
    void CommitWrites();

    struct Cache;

private:
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    std::filesystem::path fileName_;
    std::unique_ptr<Cache> cache_;
};

}  // namespace ohmwise::platform::ini
