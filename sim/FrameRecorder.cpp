#include "sim/FrameRecorder.h"

#include <utility>

namespace ohmwise::sim {

FrameRecorder::FrameRecorder(std::shared_ptr<MeterLink> meter) : meter_(std::move(meter)) {}

void FrameRecorder::Receive(std::span<const uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        scanner_.Feed(bytes);
        // The scanner checked header, length and checksum, so the frame
        // built around its payload is the one that arrived.
        while (auto payload = scanner_.Next()) frames_.push_back(link::BuildFrame(*payload));
    }
    meter_->Receive(bytes);
}

std::vector<uint8_t> FrameRecorder::Transmit(SimClock::time_point now) {
    return meter_->Transmit(now);
}

std::vector<FrameRecorder::Frame> FrameRecorder::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

void FrameRecorder::Clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

}  // namespace ohmwise::sim
