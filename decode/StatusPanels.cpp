/*
 * Stores the text of a status panel and notifies listeners only when it really changed.
 */
#include "decode/StatusPanels.h"

namespace ohmwise::decode {

void StatusPanels::SetText(int panel, std::string text) {
    auto& slot = texts_.at(static_cast<size_t>(panel));
    if (slot == text) return;
    slot = std::move(text);
    changed_.Notify(panel, slot);
}

}  // namespace ohmwise::decode
