/*
 * Turns the device nodes that may not be opened into one comma-separated list and puts it, with
 * the rules file, into a translated or built-in English message.
 */
#include "auxiliary/DeviceAccessHelp.h"

#include <QStringList>

namespace ohmwise::auxiliary {

QString DeviceAccessHelpText(const std::vector<std::string>& deniedNodes, const QString& rulesFile,
                             const TextLookup& translate) {
    if (deniedNodes.empty()) return {};
    QStringList nodes;
    for (const auto& node : deniedNodes) nodes << QString::fromStdString(node);
    const QString text = TextOrDefault(
        translate, "DeviceAccessDenied",
        "The meter cable is plugged in, but you are not allowed to open its device %1 "
        "(permission denied).\n\n"
        "Install the console's udev rule once, as root, then unplug the cable and plug it in "
        "again:\n"
        "    sudo install -m 644 \"%2\" /etc/udev/rules.d/\n"
        "    sudo udevadm control --reload-rules\n"
        "    sudo udevadm trigger\n\n"
        "The rule gives the person at the desktop access to the cable; the user manual "
        "explains it under \"Device access on Linux\".");
    // One arg call with both strings fills %1 and %2 in a single pass. Chained calls would scan
    // the inserted node names again and take a "%2" inside them for a marker.
    return text.arg(nodes.join(", "), rulesFile);
}

}  // namespace ohmwise::auxiliary
