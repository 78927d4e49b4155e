#pragma once
// How the text and CSV layouts reach their file: rows gather in one buffer
// that goes to the device a megabyte at a time (a write a row would cost a
// system call each).

#include <QIODevice>
#include <cstddef>
#include <string>
#include <string_view>

namespace ohmwise::records {

inline constexpr size_t kRowFlushBytes = 1 << 20;

// False when the device took less than all of `buffer`; empties it either way.
inline bool FlushRows(QIODevice& device, std::string& buffer) {
    const auto size = static_cast<qint64>(buffer.size());
    const bool ok = device.write(buffer.data(), size) == size;
    buffer.clear();
    return ok;
}

// `header`, then `appendRow(row, buffer)` for rows 0 to `rowCount` - 1;
// stops at the first write the device refuses.
template <typename AppendRow>
bool WriteBufferedRows(QIODevice& device, std::string_view header, qsizetype rowCount,
                       AppendRow&& appendRow) {
    std::string buffer;
    buffer.reserve(kRowFlushBytes + 4096);
    buffer.append(header);
    for (qsizetype row = 0; row < rowCount; ++row) {
        appendRow(row, buffer);
        if (buffer.size() >= kRowFlushBytes && !FlushRows(device, buffer)) return false;
    }
    return FlushRows(device, buffer);
}

}  // namespace ohmwise::records
