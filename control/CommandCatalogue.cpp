/*
 * Builds ready-to-send frames by wrapping catalogue rows, button codes or a confirmation word in
 * link::BuildFrame, so framing stays in one place.
 */
#include "control/CommandCatalogue.h"

#include "link/LinkFrame.h"

namespace ohmwise::control {

std::vector<uint8_t> FixedFrame(FixedCommand command) {
    return link::BuildFrame(Info(command).payload);
}

std::vector<uint8_t> FunctionFrame(const decode::FunctionButtonInfo& button) {
    return link::BuildFrame({link::kCmdSelectFunction, button.functionCode});
}

const decode::FunctionButtonInfo* FindFunctionButton(std::string_view name) {
    for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
        if (button.name == name) return &button;
    }
    return nullptr;
}

std::vector<uint8_t> DeleteAllFrame(uint16_t confirmationWord) {
    // Low byte first, as the mask and shift give it: word 0x1234 goes out as 34 12.
    return link::BuildFrame({link::kCmdDeleteAll, static_cast<uint8_t>(confirmationWord & 0xFF),
                             static_cast<uint8_t>(confirmationWord >> 8)});
}

}  // namespace ohmwise::control
