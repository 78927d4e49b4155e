/*
 * Turns cable names into the file names, topics and list lines that tell several cables apart. The
 * functions keep no state: names already taken come from the caller, who has to add each new one.
 */
#include "logger/CableTargets.h"

#include <algorithm>
#include <string_view>

namespace ohmwise::logger {

bool HasCablePlaceholder(const std::string& text) {
    return text.find(kCablePlaceholder) != std::string::npos;
}

std::string WithCableName(const std::string& pattern, const std::string& name) {
    const std::string_view placeholder(kCablePlaceholder);
    std::string result;
    size_t from = 0;
    for (size_t at; (at = pattern.find(placeholder, from)) != std::string::npos;) {
        result.append(pattern, from, at - from);
        result += name;
        // The search goes on in the pattern, behind the placeholder, so a name that itself held
        // {serial} would not be replaced again.
        from = at + placeholder.size();
    }
    result.append(pattern, from);
    return result;
}

std::string CableTopic(const std::string& topic, const std::string& name, bool several) {
    if (HasCablePlaceholder(topic)) return WithCableName(topic, name);
    if (!several) return topic;
    // "lab/" and "lab" both give "lab/NAME", without an empty level.
    return topic.ends_with('/') ? topic + name : topic + "/" + name;
}

std::string UniqueCableName(const std::string& name, const std::vector<std::string>& taken) {
    const auto free = [&](const std::string& candidate) {
        return std::find(taken.begin(), taken.end(), candidate) == taken.end();
    };
    if (free(name)) return name;
    // With "A" and "A-2" taken, "A" becomes "A-3". The list is finite, so a free suffix turns up.
    for (size_t suffix = 2;; ++suffix) {
        std::string candidate = name + "-" + std::to_string(suffix);
        if (free(candidate)) return candidate;
    }
}

std::string CableListLine(const transport::THIDDeviceInfo& cable, bool inUse) {
    std::string line = cable.Model == transport::TDeviceModel::DMBrisk ? "Brisk" : "CP2110";
    line += '\t' + cable.DevicePath + '\t' + cable.SerialNumber;
    if (inUse) line += "\tin use";
    return line;
}

}  // namespace ohmwise::logger
