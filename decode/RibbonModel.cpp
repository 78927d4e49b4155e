/*
 * Holds the ribbon state that the decoders set and reports changes through one shared
 * ChangeNotifier. Setters touch the notifier only when a value really differs, so a stream of
 * equal readings causes no notifications.
 */
#include "decode/RibbonModel.h"

#include <stdexcept>

namespace ohmwise::decode {

void RibbonText::SetText(std::string_view text) {
    if (text_ == text) return;
    text_.assign(text);
    changes_.Touch();
}

void PageControl::SetActivePage(int page) {
    if (AssignIfChanged(activePage_, page)) changes_.Touch();
}

void RibbonTab::SetActive(bool active) {
    if (AssignIfChanged(active_, active)) changes_.Touch();
}

RibbonModel::RibbonModel() {
    // Name() and Tag() dereference info_, so it must be set before any lookup by name or dial
    // position.
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i].info_ = &kFunctionButtons[i];
}

const FunctionButton& RibbonModel::Button(std::string_view name) const {
    for (const FunctionButton& button : buttons_) {
        if (button.Name() == name) return button;
    }
    throw std::out_of_range("no function button " + std::string(name));
}

void RibbonModel::SetButton(FunctionButton& button, bool enabled, ButtonStyle style) {
    bool changed = AssignIfChanged(button.enabled_, enabled);
    // `|=` always evaluates the right side; with `||` a changed `enabled` would leave the style
    // unassigned.
    changed |= AssignIfChanged(button.style_, style);
    if (changed) changes_.Touch();
}

void RibbonModel::EnableDialGroup(int32_t dialPosition) {
    UpdateBatch batch(changes_);
    for (FunctionButton& button : buttons_) {
        // A tag is ten times the dial position, so position 5 selects tag 50. The 64-bit product
        // cannot overflow.
        const bool inGroup = button.Tag() == int64_t{dialPosition} * 10;
        SetButton(button, inGroup, inGroup ? ButtonStyle::cxstyl1 : ButtonStyle::cxstyl2);
    }
}

void RibbonModel::DisableAllFunctionButtons() {
    UpdateBatch batch(changes_);
    for (FunctionButton& button : buttons_) SetButton(button, false, ButtonStyle::cxstyl2);
}

}  // namespace ohmwise::decode
