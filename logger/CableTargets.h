#pragma once
// Where one cable's readings go when the logger logs several: its name in
// the file name and the topic, and a name of its own when two cables of one
// run would go by the same one.

#include <string>
#include <vector>

#include "transport/HIDGlobal.h"

namespace ohmwise::logger {

// Stands in --output and in the topic of --mqtt for the cable's name
// (transport::CableName: its serial, or a safe name made from its path).
inline constexpr const char* kCablePlaceholder = "{serial}";

bool HasCablePlaceholder(const std::string& text);

// `pattern` with every {serial} replaced by `name`.
std::string WithCableName(const std::string& pattern, const std::string& name);

// The topic of one cable: {serial} replaced; without it, with several cables
// the name is added as the last level ("lab/dmm" -> "lab/dmm/0001A2F3"), so
// that no two cables share a topic; with one, the topic as given.
std::string CableTopic(const std::string& topic, const std::string& name, bool several);

// `name`, unless a cable of this run already goes by it: then the first of
// "name-2", "name-3", ... that none does. Cables are named in the order they
// are taken up, so the one that comes later gets the suffix.
std::string UniqueCableName(const std::string& name, const std::vector<std::string>& taken);

// One line of --list: model, path and serial, separated by tabs, and "in
// use" as a fourth field while another program reads the cable (a script
// that reads three fields still reads them).
std::string CableListLine(const transport::THIDDeviceInfo& cable, bool inUse);

}  // namespace ohmwise::logger
