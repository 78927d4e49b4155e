#pragma once
// Sits between a bridge chip and the meter and keeps every well-formed frame
// that reaches the meter's receive line, byte for byte: what the console
// really put on the wire, after the chip and the baud rate had their say.
// The chip calls in under its own lock from its threads; the recorder has a
// lock of its own so that a test may read the frames at any time.

#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "link/LinkFrame.h"
#include "sim/MeterLink.h"

namespace ohmwise::sim {

class FrameRecorder : public MeterLink {
public:
    using Frame = std::vector<uint8_t>;

    explicit FrameRecorder(std::shared_ptr<MeterLink> meter);

    uint32_t BaudRate() const override { return meter_->BaudRate(); }
    void Receive(std::span<const uint8_t> bytes) override;
    std::vector<uint8_t> Transmit(SimClock::time_point now) override;

    // Every frame received so far, whole (header to checksum), in order.
    std::vector<Frame> Frames() const;
    // Forgets the frames received so far.
    void Clear();

private:
    const std::shared_ptr<MeterLink> meter_;
    mutable std::mutex mutex_;
    link::FrameScanner scanner_;
    std::vector<Frame> frames_;
};

}  // namespace ohmwise::sim
