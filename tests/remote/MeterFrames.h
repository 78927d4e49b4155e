#pragma once
// Whole link frames as the stand-in meter sends them over its cable: what a
// publisher forwards on TOPIC/frames.

#include <chrono>
#include <cstdint>
#include <vector>

#include "link/LinkFrame.h"
#include "sim/StandInMeter.h"

namespace ohmwise::remote::testing {

using Frame = std::vector<uint8_t>;

// `count` live-reading frames (code 02) of a meter with these options.
inline std::vector<Frame> LiveFrames(size_t count, sim::StandInMeterOptions options = {}) {
    options.streamPeriod = std::chrono::milliseconds(1);
    options.streamBurstLimit = 1;
    sim::StandInMeter meter(options);
    const std::vector<uint8_t> startStream = link::BuildFrame({0x0A, 0x01});
    meter.Receive(startStream);
    link::FrameScanner scanner;
    std::vector<Frame> frames;
    sim::SimClock::time_point now = sim::SimClock::now();
    while (frames.size() < count) {
        now += std::chrono::milliseconds(1);
        scanner.Feed(meter.Transmit(now));
        while (const auto payload = scanner.Next()) {
            if (!payload->empty() && payload->front() == 0x02 && frames.size() < count)
                frames.push_back(link::BuildFrame(*payload));
        }
    }
    return frames;
}

inline std::vector<uint8_t> Joined(const std::vector<Frame>& frames) {
    std::vector<uint8_t> bytes;
    for (const Frame& frame : frames) bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

}  // namespace ohmwise::remote::testing
