/*
 * Turns journal entries into bytes and back. The Append functions pass a small payload writer to
 * AppendEntry, which frames what it wrote on the end of the caller's string. ParseEntry goes the
 * other way: it checks the frame and the checksum first, and only then lets DecodePayload walk the
 * payload with a Cursor. Nothing is kept between calls, so a reader moves through a journal by
 * skipping the size that each good result reports.
 */
#include "records/JournalFormat.h"

#include <bit>
#include <cstring>

#include "records/RecordTime.h"

namespace ohmwise::records::journal {
namespace {

// Runs each byte value through eight shift steps at compile time, so that Crc32 needs one lookup
// per byte. Value 128, for example, is shifted down to 1 in seven steps, and the eighth leaves the
// polynomial 0xEDB88320 itself.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kCrcTable = MakeCrcTable();

// Shifting the value out byte by byte gives the same file on machines of either byte order: a
// uint16_t 0x1234 becomes 0x34, 0x12. The unsigned copy makes the shifts of negative numbers bring
// in zeros.
template <typename T>
void PutLe(std::string& out, T value) {
    using U = std::make_unsigned_t<T>;
    auto bits = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(bits & 0xFF));
        bits = static_cast<U>(bits >> 8);
    }
}

void PutDouble(std::string& out, double value) {
    PutLe(out, std::bit_cast<uint64_t>(value));
}

// Reads numbers and texts off the front of a payload; any read past its
// end marks the payload bad.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

    template <typename T>
    T Le() {
        using U = std::make_unsigned_t<T>;
        if (!Take(sizeof(T))) return T{};
        U bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            // The step through uint8_t matters where char is signed: a byte of 0x80 or more would
            // otherwise be sign-extended and set the bits above its own.
            bits =
                static_cast<U>(bits | (static_cast<U>(static_cast<uint8_t>(taken_[i])) << (8 * i)));
        }
        return static_cast<T>(bits);
    }
    double Double() { return std::bit_cast<double>(Le<uint64_t>()); }
    std::string_view Text() {
        const auto size = Le<uint8_t>();
        // If the size byte itself was missing, size is 0, but Take still fails because the cursor
        // is already bad.
        return Take(size) ? taken_ : std::string_view();
    }
    std::string_view Rest() {
        taken_ = bytes_;
        bytes_ = {};
        return taken_;
    }
    bool Good() const { return good_; }
    bool AtEnd() const { return bytes_.empty(); }

private:
    // A failed read makes every later one fail too, so a decoder can read all its fields in a row
    // and ask Good() once at the end.
    bool Take(size_t n) {
        if (!good_ || bytes_.size() < n) {
            good_ = false;
            taken_ = {};
            return false;
        }
        taken_ = bytes_.substr(0, n);
        bytes_.remove_prefix(n);
        return true;
    }

    std::string_view bytes_;
    std::string_view taken_;
    bool good_ = true;
};

// Writes the header, lets `payload` fill in, then the size and the checksum.
template <typename Fill>
void AppendEntry(std::string& out, EntryType type, Fill&& payload) {
    // The string may already hold earlier entries, so the size and the checksum are reckoned from
    // here.
    const size_t start = out.size();
    PutLe<uint16_t>(out, 0);
    out.push_back(static_cast<char>(type));
    payload(out);
    const size_t size = out.size() - start - kHeaderSize;
    out[start] = static_cast<char>(size & 0xFF);
    out[start + 1] = static_cast<char>(size >> 8);
    // The checksum covers the header, so it can only be taken once the real size has replaced the
    // two placeholder bytes.
    PutLe(out, Crc32(std::string_view(out).substr(start)));
}

bool DecodePayload(EntryType type, std::string_view payload, Entry& entry) {
    Cursor in(payload);
    switch (type) {
        case EntryType::Row: {
            RowEntry& row = entry.row;
            row.setFields = in.Le<uint16_t>();
            row.no = in.Le<int32_t>();
            row.dateTimeMs = in.Le<int64_t>();
            row.rangMin = in.Le<int32_t>();
            row.rangMax = in.Le<int32_t>();
            for (auto& text : row.texts) text = in.Text();
            // Bytes left over make the row bad, and so does a set bit above the nine columns' bits
            // 0 to 8.
            return in.Good() && in.AtEnd() && (row.setFields >> 9) == 0 &&
                   ((row.setFields & kDateTimeSet) == 0 || IsRecordTime(row.dateTimeMs));
        }
        case EntryType::Point:
            entry.point.x = in.Double();
            entry.point.y = in.Double();
            entry.point.label = in.Rest();
            return in.Good();
        case EntryType::Axis: {
            entry.axis.minimum = in.Double();
            entry.axis.maximum = in.Double();
            const auto automatic = in.Le<uint8_t>();
            entry.axis.automatic = automatic != 0;
            return in.Good() && in.AtEnd() && automatic <= 1;
        }
        case EntryType::SeriesCleared:
        case EntryType::Clean:
        case EntryType::Stopped:
            return payload.empty();
    }
    // Reached when the type byte is no known EntryType, such as 7; the cast in ParseEntry lets any
    // byte value through.
    return false;
}

}  // namespace

uint32_t Crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) crc = kCrcTable[(crc ^ static_cast<uint8_t>(c)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void AppendRow(std::string& out, const RowEntry& row) {
    AppendEntry(out, EntryType::Row, [&](std::string& o) {
        PutLe(o, row.setFields);
        PutLe(o, row.no);
        PutLe(o, row.dateTimeMs);
        PutLe(o, row.rangMin);
        PutLe(o, row.rangMax);
        for (std::string_view text : row.texts) {
            // The cut keeps the length within its single size byte.
            text = text.substr(0, kMaxTextBytes);
            PutLe(o, static_cast<uint8_t>(text.size()));
            o.append(text);
        }
    });
}

void AppendPoint(std::string& out, double x, double y, std::string_view label) {
    AppendEntry(out, EntryType::Point, [&](std::string& o) {
        PutDouble(o, x);
        PutDouble(o, y);
        // The label carries no length, so it has to come last. At its longest, 4080 bytes, it
        // fills the payload with the two doubles to exactly 4096.
        o.append(label.substr(0, kMaxLabelBytes));
    });
}

void AppendAxis(std::string& out, const AxisEntry& axis) {
    AppendEntry(out, EntryType::Axis, [&](std::string& o) {
        PutDouble(o, axis.minimum);
        PutDouble(o, axis.maximum);
        o.push_back(axis.automatic ? 1 : 0);
    });
}

void AppendMarker(std::string& out, EntryType type) {
    AppendEntry(out, type, [](std::string&) {});
}

Parsed ParseEntry(std::string_view bytes) {
    Parsed parsed;
    if (bytes.size() < kHeaderSize) return parsed;
    const size_t size =
        static_cast<uint8_t>(bytes[0]) | (static_cast<size_t>(static_cast<uint8_t>(bytes[1])) << 8);
    const auto type = static_cast<EntryType>(static_cast<uint8_t>(bytes[2]));
    // Tested before the length of the input, so that a nonsense size is reported as corrupt rather
    // than as a wait for more bytes.
    if (size > kMaxPayload) {
        parsed.status = ParseStatus::Corrupt;
        return parsed;
    }
    const size_t total = kHeaderSize + size + kCrcSize;
    if (bytes.size() < total) return parsed;
    Cursor crc(bytes.substr(kHeaderSize + size, kCrcSize));
    // Set ahead of the checks, so that each early return below reports Corrupt; only a fully
    // decoded entry changes it to Ok.
    parsed.status = ParseStatus::Corrupt;
    if (crc.Le<uint32_t>() != Crc32(bytes.substr(0, kHeaderSize + size))) return parsed;
    parsed.entry.type = type;
    if (!DecodePayload(type, bytes.substr(kHeaderSize, size), parsed.entry)) return parsed;
    parsed.status = ParseStatus::Ok;
    parsed.size = total;
    return parsed;
}

}  // namespace ohmwise::records::journal
