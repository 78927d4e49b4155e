#pragma once
// A test's own files read or written whole.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace ohmwise::support {

// The file's bytes; empty where it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's bytes with `bytes`; false where it cannot be written.
[[nodiscard]] inline bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace ohmwise::support
