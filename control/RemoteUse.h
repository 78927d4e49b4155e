#pragma once
// How each control fares while the window reads a meter on another machine,
// one row per click handler (control/RemoteUse.cpp). A control either works
// as with a cable (the window's own, the settings), or sends command frames
// (which go to the publisher's TOPIC/commands and so need a publisher that
// takes commands), or cannot work over the network at all.

#include <optional>
#include <string_view>

#include "control/BarLayout.h"

namespace ohmwise::control {

enum class RemoteUse {
    Same,     // works as with a cable
    Command,  // sends command frames to the meter
    Unfit,    // cannot work with a remote meter
};

// Why a control is held disabled: the key of its text in section "Text" of
// the language file, and the text without one.
struct RemoteHold {
    std::string_view key;
    std::string_view text;

    bool operator==(const RemoteHold&) const = default;
};

RemoteUse RemoteUseOf(ItemHandler handler);

// The hold of a control while a remote meter is open whose publisher takes
// commands or not; none for a control that works.
std::optional<RemoteHold> RemoteHoldOf(ItemHandler handler, bool publisherTakesCommands);

// The hold of every control that sends commands, for those outside the bars
// (the parameter dialog's clock button).
std::optional<RemoteHold> CommandHold(bool publisherTakesCommands);

}  // namespace ohmwise::control
