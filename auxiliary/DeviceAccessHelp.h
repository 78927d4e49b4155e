#pragma once
// What the console tells a person whose cable is plugged in but whose
// hidraw node they may not open: a desktop without the console's udev rule.

#include <QString>
#include <string>
#include <vector>

#include "auxiliary/HelpManual.h"

namespace ohmwise::auxiliary {

// The rules file of the console, as shipped.
inline constexpr const char* kUdevRulesName = "60-ohmwise.rules";

// Names the nodes and says how to install `rulesFile`; empty when no node is
// denied. A translated text takes the nodes as %1 and the rules file as %2.
QString DeviceAccessHelpText(const std::vector<std::string>& deniedNodes, const QString& rulesFile,
                             const TextLookup& translate);

}  // namespace ohmwise::auxiliary
