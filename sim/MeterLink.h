#pragma once
// The meter's end of the serial link, as a virtual bridge chip drives it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ohmwise::sim {

using SimClock = std::chrono::steady_clock;

class MeterLink {
public:
    virtual ~MeterLink() = default;

    // The meter's fixed UART rate. A bridge whose UART runs at another rate
    // (or is disabled) must not pass the host's bytes through unchanged.
    virtual uint32_t BaudRate() const = 0;

    // Bytes that arrived on the meter's receive line.
    virtual void Receive(std::span<const uint8_t> bytes) = 0;

    // Everything the meter has sent up to `now`: replies to what it received
    // and its live stream, paced by `now` (the caller's clock, so tests are
    // deterministic). Not thread-safe: a chip serialises its calls.
    virtual std::vector<uint8_t> Transmit(SimClock::time_point now) = 0;

    // When Transmit will next have something to send of the meter's own
    // accord (its stream), as long as nothing arrives before; nullopt when
    // it cannot tell. A chip's pump sleeps until then instead of polling.
    // Same thread rule as Transmit.
    virtual std::optional<SimClock::time_point> NextDue() const { return std::nullopt; }
};

}  // namespace ohmwise::sim
