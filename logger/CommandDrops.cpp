/*
 * Counts dropped commands and spaces out the lines about them. Drop speaks at once when the last
 * line is old enough; otherwise it holds the drop, and the first one held returns the wait after
 * which the caller should call Flush. The mutex stays locked while say_ runs, so say_ must not
 * call back into this object.
 */
#include "logger/CommandDrops.h"

namespace ohmwise::logger {

CommandDrops::CommandDrops(std::function<void(const std::string& line)> say, Clock clock)
    : say_(std::move(say)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

std::string CommandDrops::About(const std::string& cable, const std::string& why) {
    return (cable.empty() ? std::string() : " for " + cable) + ": " + why;
}

std::optional<std::chrono::milliseconds> CommandDrops::Drop(const std::string& cable,
                                                            const std::string& why) {
    const std::lock_guard lock(mutex_);
    ++count_;
    const auto now = clock_();
    if (lastLine_ && now - *lastLine_ < kLineEvery) {
        lastHeld_ = About(cable, why);
        if (++held_ > 1) return std::nullopt;
        // Rounded up so that the timer does not fire early: 300.2 ms after the last line, 699.8 ms
        // remain and 700 is returned.
        return std::chrono::ceil<std::chrono::milliseconds>(*lastLine_ + kLineEvery - now);
    }
    lastLine_ = now;
    if (held_ > 0) {
        // A line is due and the timer has not said the held ones yet: this
        // drop is the last of them.
        lastHeld_ = About(cable, why);
        ++held_;
        SayHeld();
        return std::nullopt;
    }
    say_("dropped a command" + About(cable, why) + " (" + std::to_string(count_) +
         " dropped so far)");
    return std::nullopt;
}

// Under mutex_.
void CommandDrops::SayHeld() {
    // count_ already includes the held drops: one said and three held give "3 more commands (4
    // dropped so far)".
    say_("dropped " + std::to_string(held_) + (held_ == 1 ? " more command" : " more commands") +
         " (" + std::to_string(count_) + " dropped so far); the last" + lastHeld_);
    held_ = 0;
    lastHeld_.clear();
}

std::optional<std::chrono::milliseconds> CommandDrops::Flush() {
    const std::lock_guard lock(mutex_);
    if (held_ == 0) return std::nullopt;
    const auto now = clock_();
    if (lastLine_ && now - *lastLine_ < kLineEvery)
        return std::chrono::ceil<std::chrono::milliseconds>(*lastLine_ + kLineEvery - now);
    lastLine_ = now;
    SayHeld();
    return std::nullopt;
}

void CommandDrops::FlushNow() {
    const std::lock_guard lock(mutex_);
    // The interval is not tested here, since no later line could carry these drops.
    if (held_ > 0) SayHeld();
}

uint64_t CommandDrops::Count() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

}  // namespace ohmwise::logger
