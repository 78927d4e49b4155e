#pragma once
// Meters for the chip tests: they echo what they receive and remember it.

#include <mutex>
#include <vector>

#include "sim/MeterLink.h"

namespace ohmwise::sim::fake {

class EchoMeter : public MeterLink {
public:
    explicit EchoMeter(uint32_t baudRate = 9600) : baudRate_(baudRate) {}

    uint32_t BaudRate() const override { return baudRate_; }

    void Receive(std::span<const uint8_t> bytes) override {
        std::lock_guard lock(mutex_);
        chunks_.emplace_back(bytes.begin(), bytes.end());
        outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> Transmit(SimClock::time_point) override {
        std::lock_guard lock(mutex_);
        return std::exchange(outgoing_, {});
    }

    // What arrived, one entry per Receive call (one per data report).
    std::vector<std::vector<uint8_t>> Chunks() const {
        std::lock_guard lock(mutex_);
        return chunks_;
    }
    std::vector<uint8_t> Received() const {
        std::vector<uint8_t> all;
        for (const auto& chunk : Chunks()) all.insert(all.end(), chunk.begin(), chunk.end());
        return all;
    }

private:
    const uint32_t baudRate_;
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> chunks_;
    std::vector<uint8_t> outgoing_;
};

// Sends a fixed text, one byte per 10 ms of its clock, and ignores input.
class TickerMeter : public MeterLink {
public:
    uint32_t BaudRate() const override { return 9600; }
    void Receive(std::span<const uint8_t>) override {}
    std::vector<uint8_t> Transmit(SimClock::time_point now) override {
        if (!started_) {
            started_ = true;
            start_ = now;
        }
        const size_t due =
            std::min<size_t>(size_t((now - start_) / std::chrono::milliseconds(10)), kText.size());
        std::vector<uint8_t> out(kText.begin() + sent_, kText.begin() + due);
        sent_ = std::max(sent_, due);
        return out;
    }

    static constexpr std::string_view kText = "0123456789";

private:
    bool started_ = false;
    SimClock::time_point start_;
    size_t sent_ = 0;
};

}  // namespace ohmwise::sim::fake
