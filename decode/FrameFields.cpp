#include "decode/FrameFields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace ohmwise::decode {

namespace {

constexpr int kChecksumSize = 2;
constexpr double kBarScale = 1e4;
// Rounding goes through a signed 64-bit integer, as the bar value always has.
constexpr double kRoundLimit = 0x1p63;

}  // namespace

FrameFields::FrameFields(const link::ByteTextList& frame)
    : bytes_(frame.Bytes()), end_(std::max(0, frame.Count() - kChecksumSize)) {}

uint8_t FrameFields::Byte(int n) const {
    if (!Holds(n)) {
        throw link::FrameError("field byte " + std::to_string(n) + " beyond the payload end " +
                               std::to_string(end_));
    }
    return bytes_[static_cast<size_t>(n)];
}

uint32_t FrameFields::ReadUint32(int n) const {
    // The highest byte first, so that a short field fails before any work.
    const uint32_t b3 = Byte(n + 3);
    return Byte(n) | uint32_t{Byte(n + 1)} << 8 | uint32_t{Byte(n + 2)} << 16 | b3 << 24;
}

double FrameFields::ReadSingle(int n) const {
    return static_cast<double>(std::bit_cast<float>(ReadUint32(n)));
}

double FrameFields::ReadBarValue(int n) const {
    return RoundBarValue(ReadSingle(n));
}

uint16_t FrameFields::ReadWord(int n) const {
    const uint8_t high = Byte(n + 1);
    return static_cast<uint16_t>(high << 8 | Byte(n));
}

int32_t FrameFields::ReadInt32(int n) const {
    return std::bit_cast<int32_t>(ReadUint32(n));
}

double RoundBarValue(double value) {
    const double scaled = value * kBarScale;
    // Written so that NaN fails too.
    if (!(std::fabs(scaled) < kRoundLimit)) {
        throw link::FrameError("bar-graph value cannot be rounded");
    }
    return std::nearbyint(scaled) / kBarScale;
}

}  // namespace ohmwise::decode
