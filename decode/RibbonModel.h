#pragma once
// The parts of the ribbon and the page controls that the decoders change:
// the function buttons (enabled, style), the active page of `cxPageControl1`
// and `cxPageControl2`, and the device-state items. Whether the tab
// `tabFunction` is the active one is an input from the ribbon widget.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "decode/ChangeNotifier.h"
#include "decode/FunctionButtons.h"

namespace ohmwise::decode {

// The two looks of the data module's style repository: `cxstyl1` marks the
// group of the current dial position (bold red), `cxstyl2` is plain.
enum class ButtonStyle { cxstyl2, cxstyl1 };

class FunctionButton {
public:
    const FunctionButtonInfo& Info() const { return *info_; }
    std::string_view Name() const { return info_->name; }
    int32_t Tag() const { return info_->tag; }
    bool Enabled() const { return enabled_; }
    ButtonStyle Style() const { return style_; }

private:
    friend class RibbonModel;
    const FunctionButtonInfo* info_ = nullptr;
    // Before the first live reading every function can be chosen.
    bool enabled_ = true;
    ButtonStyle style_ = ButtonStyle::cxstyl2;
};

// A ribbon item that shows a text (static item caption or edit item text).
class RibbonText {
public:
    explicit RibbonText(ChangeNotifier& changes) : changes_(changes) {}
    const std::string& Text() const { return text_; }
    void SetText(std::string_view text);

private:
    ChangeNotifier& changes_;
    std::string text_;
};

// A page control with hidden tab headers: only its active page matters.
class PageControl {
public:
    explicit PageControl(ChangeNotifier& changes) : changes_(changes) {}
    int ActivePage() const { return activePage_; }
    void SetActivePage(int page);

private:
    ChangeNotifier& changes_;
    int activePage_ = 0;
};

class RibbonTab {
public:
    explicit RibbonTab(ChangeNotifier& changes) : changes_(changes) {}
    bool Active() const { return active_; }
    void SetActive(bool active);

private:
    ChangeNotifier& changes_;
    bool active_ = false;
};

class RibbonModel {
    ChangeNotifier changes_;

public:
    RibbonModel();
    RibbonModel(const RibbonModel&) = delete;
    RibbonModel& operator=(const RibbonModel&) = delete;

    // Set by the ribbon widget whenever the user changes tabs.
    RibbonTab tabFunction{changes_};
    PageControl cxPageControl1{changes_};  // LCD page / empty pulse-output page
    PageControl cxPageControl2{changes_};  // full grid / reduced grid
    RibbonText barEditDataCount{changes_};
    RibbonText dxlblState{changes_};
    RibbonText lblModel{changes_};
    RibbonText lblID{changes_};

    ChangeNotifier& Changes() { return changes_; }
    const ChangeNotifier& Changes() const { return changes_; }

    std::span<const FunctionButton> FunctionButtons() const { return buttons_; }
    // The button of a component name; throws std::out_of_range otherwise.
    const FunctionButton& Button(std::string_view name) const;

    // Enables the group of the dial position in `cxstyl1`; every other
    // function button is disabled and plain. Position 0 (none yet) or a
    // position without buttons disables all.
    void EnableDialGroup(int32_t dialPosition);
    void DisableAllFunctionButtons();

private:
    void SetButton(FunctionButton& button, bool enabled, ButtonStyle style);

    std::array<FunctionButton, kFunctionButtons.size()> buttons_;
};

}  // namespace ohmwise::decode
