#pragma once
// The meter's answer to a command (code 01, "OK", "ER" or "NO"): its
// message in the middle panel of the status bar.

#include <functional>
#include <string>
#include <string_view>

#include "decode/StatusPanels.h"
#include "link/ByteTextList.h"
#include "link/DebugView.h"

namespace ohmwise::decode {

class Acknowledgements {
public:
    // Section "Text" of the language file; empty when unset.
    using Translator = std::function<std::string(std::string_view key)>;

    Acknowledgements(StatusPanels& status, Translator translate, const link::DebugChannel* debug)
        : status_(status), translate_(std::move(translate)), debug_(debug) {}

    void HandleAck(const link::ByteTextList& frame);

private:
    StatusPanels& status_;
    Translator translate_;
    const link::DebugChannel* debug_;
};

}  // namespace ohmwise::decode
