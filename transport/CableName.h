#pragma once
// The name a cable goes by outside the program: in a topic, a file name, a
// JSON field. Its serial number when it has one; otherwise a name made from
// its path, which stays the same while the cable keeps its port. Only
// letters, digits, '.', '_' and '-', so that it is safe as one level of an
// MQTT topic and as part of a file name.

#include <string>

#include "transport/HIDGlobal.h"

namespace ohmwise::transport {

std::string CableName(const THIDDeviceInfo& cable);

}  // namespace ohmwise::transport
