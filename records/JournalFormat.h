#pragma once
// The record journal's file format: pure functions over bytes, no I/O.
//
// File: the 8 bytes "OHMJRNL1", then entries back to back. Entry:
//   bytes 0-1      payload size n, 16-bit little-endian, at most kMaxPayload
//   byte  2        entry type (EntryType)
//   bytes 3..3+n   payload
//   next 4 bytes   CRC-32 (IEEE) of bytes 0..2+n, little-endian
// A power cut can leave the last entry short; a reader drops it and
// everything after the first entry that does not check out.
//
// Payloads (numbers little-endian):
//   Row    u16 set fields (bit n: column n not null), i32 No, i64 DateTime in
//          ms since the epoch (UTC), i32 RangMin, i32 RangMax, then for
//          mainValue, mainUnit, auxValue, auxUnit, remark: u8 size + UTF-8;
//          a set DateTime outside what the table holds (RecordTime.h) makes
//          the entry corrupt, as a bad checksum does
//   Point  f64 x, f64 y, then the label (UTF-8) to the end of the payload
//   Axis   f64 minimum, f64 maximum, u8 automatic (0/1)
//   SeriesCleared, Clean, Stopped: empty
// Stopped ends a journal that could not be written any further (a full
// disk): the session's records after it were not kept. A clean close
// writes Clean in its place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ohmwise::records::journal {

inline constexpr std::string_view kMagic = "OHMJRNL1";
inline constexpr size_t kHeaderSize = 3;
inline constexpr size_t kCrcSize = 4;
inline constexpr size_t kMaxPayload = 4096;
// An entry without payload.
inline constexpr size_t kMarkerSize = kHeaderSize + kCrcSize;
// A stored text is at most 20 characters of up to 4 bytes.
inline constexpr size_t kMaxTextBytes = 255;
inline constexpr size_t kMaxLabelBytes = kMaxPayload - 16;

enum class EntryType : uint8_t {
    Row = 1,
    Point = 2,
    SeriesCleared = 3,
    Axis = 4,
    Clean = 5,
    Stopped = 6,
};

// mainValue, mainUnit, auxValue, auxUnit, remark.
inline constexpr size_t kTextCount = 5;
// The set-fields bit of DateTime (column 1).
inline constexpr uint16_t kDateTimeSet = 1u << 1;

struct RowEntry {
    uint16_t setFields = 0;
    int32_t no = 0;
    int64_t dateTimeMs = 0;
    int32_t rangMin = 0;
    int32_t rangMax = 0;
    std::array<std::string_view, kTextCount> texts{};
};

struct PointEntry {
    double x = 0;
    double y = 0;
    std::string_view label;
};

struct AxisEntry {
    double minimum = 0;
    double maximum = 0;
    bool automatic = false;
};

// Views point into the parsed bytes.
struct Entry {
    EntryType type = EntryType::Clean;
    RowEntry row;
    PointEntry point;
    AxisEntry axis;
};

uint32_t Crc32(std::string_view bytes);

// Texts over kMaxTextBytes and labels over kMaxLabelBytes are cut (the
// record table never holds such texts).
void AppendRow(std::string& out, const RowEntry& row);
void AppendPoint(std::string& out, double x, double y, std::string_view label);
void AppendAxis(std::string& out, const AxisEntry& axis);
// SeriesCleared, Clean or Stopped.
void AppendMarker(std::string& out, EntryType type);

enum class ParseStatus {
    Ok,        // `entry` holds the first entry; it took `size` bytes
    NeedMore,  // the bytes end inside the first entry
    Corrupt,   // the first entry cannot be one: bad size, type, checksum or payload
};

struct Parsed {
    ParseStatus status = ParseStatus::NeedMore;
    size_t size = 0;
    Entry entry;
};

// The entry at the front of `bytes`.
Parsed ParseEntry(std::string_view bytes);

}  // namespace ohmwise::records::journal
