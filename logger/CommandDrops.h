#pragma once
// The command messages from the network that reach no cable (malformed, a
// code the console never sends, a cable away), said on standard error with
// the reason and the count so far. Whoever may publish to TOPIC/commands
// may publish thousands a second: at most one line a second is said, and
// the drops held back meanwhile are summed up in the next one, at the
// latest a second after the line before.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace ohmwise::logger {

class CommandDrops {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kLineEvery{1000};

    // `say` gets each line (without the program's name), on the thread that
    // drops or flushes, one at a time. Unset `clock`: the steady clock.
    explicit CommandDrops(std::function<void(const std::string& line)> say, Clock clock = {});

    // Any thread. `cable`: the cable's name, or empty when the run has one;
    // `why`: the reason. When the drop is held back and is the first since
    // the last line, how long until Flush has it to say (the caller arms a
    // timer for that); null otherwise.
    std::optional<std::chrono::milliseconds> Drop(const std::string& cable, const std::string& why);
    // Says the drops held back once a line is due; while it is not, how
    // long until it is.
    std::optional<std::chrono::milliseconds> Flush();
    // At the end of the run: says what is held back at once.
    void FlushNow();

    uint64_t Count() const;

private:
    void SayHeld();
    static std::string About(const std::string& cable, const std::string& why);

    const std::function<void(const std::string&)> say_;
    const Clock clock_;
    mutable std::mutex mutex_;
    uint64_t count_ = 0;
    uint64_t held_ = 0;
    std::string lastHeld_;  // "for CABLE: WHY" of the last drop held back
    std::optional<std::chrono::steady_clock::time_point> lastLine_;
};

}  // namespace ohmwise::logger
