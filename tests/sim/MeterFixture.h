#pragma once
// Drives a stand-in meter with frames and reads its output back the way the
// console's layouts describe it, decoded here by hand rather than with the
// meter's own encoders.

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/LinkFrame.h"
#include "sim/StandInMeter.h"

namespace ohmwise::sim::testing {

using namespace std::chrono;
using namespace std::chrono_literals;

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

// The three acknowledgements, byte for byte.
inline const Bytes kOk{0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4F, 0x4B, 0xA0, 0x00};
inline const Bytes kEr{0xAB, 0xCD, 0x05, 0x00, 0x01, 0x45, 0x52, 0x9D, 0x00};
inline const Bytes kNo{0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4E, 0x4F, 0xA3, 0x00};

// Commands the tests send most, byte for byte.
inline const Bytes kStartStream{0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x0F, 0x00};
inline const Bytes kPauseStream{0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x00, 0x0E, 0x00};
inline const Bytes kHold{0xAB, 0xCD, 0x04, 0x00, 0x07, 0x5A, 0x65, 0x00};
inline const Bytes kSaveCurrent{0xAB, 0xCD, 0x04, 0x00, 0x0B, 0x5A, 0x69, 0x00};
inline const Bytes kCloseAutoSave{0xAB, 0xCD, 0x04, 0x00, 0x0D, 0x5A, 0x6B, 0x00};
inline const Bytes kQueryCount{0xAB, 0xCD, 0x04, 0x00, 0x11, 0x5A, 0x6F, 0x00};
inline const Bytes kMemoryState{0xAB, 0xCD, 0x04, 0x00, 0x12, 0x5A, 0x70, 0x00};
inline const Bytes kDeviceInfo{0xAB, 0xCD, 0x04, 0x00, 0x16, 0x5A, 0x74, 0x00};

// Cuts the meter's output into frames, checking header, length and checksum.
inline Frames SplitFrames(const Bytes& out) {
    Frames frames;
    for (size_t at = 0; at < out.size();) {
        if (out.size() - at < 4 || out[at] != 0xAB || out[at + 1] != 0xCD) {
            ADD_FAILURE() << "no frame header at byte " << at;
            break;
        }
        const size_t length = out[at + 2] | out[at + 3] << 8;
        if (length < 3 || out.size() - at < length + 4) {
            ADD_FAILURE() << "frame at byte " << at << " cut short";
            break;
        }
        unsigned sum = 0;
        for (size_t i = at + 2; i < at + length + 2; ++i) sum += out[i];
        EXPECT_EQ(sum, unsigned(out[at + length + 2] | out[at + length + 3] << 8))
            << "checksum of the frame at byte " << at;
        frames.emplace_back(out.begin() + long(at), out.begin() + long(at + length + 4));
        at += length + 4;
    }
    return frames;
}

inline float SingleAt(const Bytes& frame, size_t at) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | frame.at(at + size_t(i));
    return std::bit_cast<float>(bits);
}

struct AuxFields {
    float value;
    uint8_t format;
    uint8_t unit;
};

// A live reading (code 02) or stored record (code 03) taken apart by byte
// position.
struct Decoded {
    uint8_t code = 0;
    uint32_t packedTime = 0;  // stored records only
    uint8_t statusA = 0, statusB = 0, measure = 0, range = 0;
    float main = 0;
    uint8_t mainFormat = 0, mainUnit = 0;
    std::optional<AuxFields> aux;
    std::optional<float> bar;
    std::optional<uint16_t> relTime;  // live readings only

    bool Flag(int n) const { return ((n < 8 ? statusA : statusB) >> (n % 8) & 1) != 0; }
    // Flag 14 followed by flag 13: "00" none, "01" MAX, "10" AVG, "11" MIN.
    std::string Aggregate() const { return {Flag(14) ? '1' : '0', Flag(13) ? '1' : '0'}; }
    int Decimals() const { return mainFormat >> 4; }
    int State() const { return mainFormat & 0x0F; }
};

// Live reading: 5 status A, 6 status B, 7 measure, 8 range, 9-12 main,
// 13 format, 14 unit, then aux (flag 0, 6 bytes), bar (flag 3, 4 bytes) and
// relative time (flag 1, 2 bytes). A stored record has the same fields four
// bytes further on, behind the meter's four bytes 5-8, and no relative time.
inline Decoded Decode(const Bytes& frame) {
    Decoded d;
    d.code = frame.at(4);
    const bool stored = d.code == 0x03;
    size_t at = 5;
    if (stored) {
        d.packedTime =
            frame.at(5) | frame.at(6) << 8 | frame.at(7) << 16 | uint32_t(frame.at(8)) << 24;
        at = 9;
    }
    d.statusA = frame.at(at);
    d.statusB = frame.at(at + 1);
    d.measure = frame.at(at + 2);
    d.range = frame.at(at + 3);
    d.main = SingleAt(frame, at + 4);
    d.mainFormat = frame.at(at + 8);
    d.mainUnit = frame.at(at + 9);
    at += 10;
    if (d.Flag(0)) {
        d.aux = AuxFields{SingleAt(frame, at), frame.at(at + 4), frame.at(at + 5)};
        at += 6;
    }
    if (d.Flag(3)) {
        d.bar = SingleAt(frame, at);
        at += 4;
    }
    if (!stored && d.Flag(1)) {
        d.relTime = uint16_t(frame.at(at) | frame.at(at + 1) << 8);
        at += 2;
    }
    EXPECT_EQ(frame.size(), at + 2) << "fields do not fill the frame";
    return d;
}

class MeterTest : public ::testing::Test {
protected:
    // The wall clock runs with the pace clock, from this moment on.
    static constexpr LocalTime kWallStart = local_days{2023y / October / 1} + 8h + 30min;
    static constexpr SimClock::time_point kStart = SimClock::time_point{} + 1h;

    MeterTest() { meter = MakeMeter(); }

    std::unique_ptr<StandInMeter> MakeMeter(StandInMeterOptions options = {}) {
        options.wallClock = [this] { return kWallStart + floor<seconds>(now - kStart); };
        return std::make_unique<StandInMeter>(std::move(options));
    }

    // A meter with the default options as `edit` changes them.
    template <typename Edit>
    std::unique_ptr<StandInMeter> MakeMeter(Edit edit) {
        StandInMeterOptions options;
        edit(options);
        return MakeMeter(std::move(options));
    }

    std::unique_ptr<StandInMeter> MakeMeterOnDial(int position) {
        return MakeMeter([position](StandInMeterOptions& o) { o.dialPosition = position; });
    }

    // Sends a frame and collects what the meter answers at the same moment.
    Frames Send(const Bytes& frame) { return Send(*meter, frame); }
    Frames Send(StandInMeter& m, const Bytes& frame) {
        m.Receive(frame);
        return SplitFrames(m.Transmit(now));
    }
    Frames SendPayload(const Bytes& payload) { return Send(link::BuildFrame(payload)); }

    Frames Advance(milliseconds step) {
        now += step;
        return SplitFrames(meter->Transmit(now));
    }

    // Starts the stream and returns the first reading.
    Decoded Start(StandInMeter& m) {
        const Frames frames = Send(m, kStartStream);
        EXPECT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames.at(0), kOk);
        return Decode(frames.at(1));
    }
    Decoded Start() { return Start(*meter); }

    // The one reading `m` sends at the present moment.
    Decoded Read(StandInMeter& m) {
        const Frames frames = SplitFrames(m.Transmit(now));
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? Decoded{} : Decode(frames.front());
    }
    // The one reading the next period brings.
    Decoded Next(milliseconds period = 100ms) {
        now += period;
        return Read(*meter);
    }

    SimClock::time_point now = kStart;
    std::unique_ptr<StandInMeter> meter;
};

}  // namespace ohmwise::sim::testing
