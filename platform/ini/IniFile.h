#pragma once
// An INI file bound to a path. Nothing is cached: every read opens and parses
// the file again, and every write reads, changes and rewrites it, so what is
// read is always what is on disk (the translator relies on that).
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
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// An optional sign and decimal digits, nothing else, within 32 bits.
std::optional<int32_t> ParseInteger(std::string_view text);

class IniFile {
public:
    explicit IniFile(std::filesystem::path fileName);

    const std::filesystem::path& FileName() const { return fileName_; }

    // The file as it is now.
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

private:
    std::filesystem::path fileName_;
};

}  // namespace ohmwise::platform::ini
