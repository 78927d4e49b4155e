#pragma once
// What a publisher says (MqttOptions::say), gathered from its own thread.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ohmwise::publish::testing {

class Notices {
public:
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    // The lines that hold `part`.
    std::vector<std::string> Containing(const std::string& part) {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const std::string& line : lines_) {
            if (line.find(part) != std::string::npos) found.push_back(line);
        }
        return found;
    }
    int Count(const std::string& part) { return static_cast<int>(Containing(part).size()); }
    std::string Joined() {
        const std::lock_guard lock(mutex_);
        std::string all;
        for (const std::string& line : lines_) all += line + "\n";
        return all;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace ohmwise::publish::testing
