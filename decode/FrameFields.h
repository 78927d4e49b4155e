#pragma once
// Field access to the frame under analysis. A field exists when the frame's
// payload reaches it; the two checksum bytes at the end are never a field, so
// a reading cut short keeps its missing fields rather than taking checksum
// bytes for them. Reading a byte that does not exist raises link::FrameError,
// which the frame tick turns into a cleared receive queue.

#include <cstdint>
#include <span>

#include "link/ByteTextList.h"

namespace ohmwise::decode {

class FrameFields {
public:
    // `frame`: the whole frame, header to checksum, as `FAnalySL` holds it.
    explicit FrameFields(const link::ByteTextList& frame);

    // Whether byte n is a field byte ("the frame holds more than n bytes").
    bool Holds(int n) const { return n >= 0 && n < end_; }
    uint8_t Byte(int n) const;

    // Bytes n .. n + 3, n the least significant, as an IEEE 754 single,
    // widened; NaN and infinities come through as they are.
    double ReadSingle(int n) const;
    // ReadSingle rounded to four decimals, ties to even. A value whose
    // scaled magnitude leaves the 64-bit integer range (above about
    // 9.2e14), NaN or an infinity cannot be rounded: FrameError.
    double ReadBarValue(int n) const;
    // Byte n + 1 (high) and byte n (low).
    uint16_t ReadWord(int n) const;
    // Bytes n .. n + 3 as a signed 32-bit number, little-endian.
    int32_t ReadInt32(int n) const;

private:
    uint32_t ReadUint32(int n) const;

    std::span<const uint8_t> bytes_;
    int end_;  // one past the last field byte
};

// ReadBarValue's rounding on its own.
double RoundBarValue(double value);

}  // namespace ohmwise::decode
