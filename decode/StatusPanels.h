#pragma once
// The three text panels of the main status bar `StatusBar1`.

#include <array>
#include <functional>
#include <string>

#include "link/Notifier.h"

namespace ohmwise::decode {

class StatusPanels {
public:
    static constexpr int kCount = 3;
    const std::string& Text(int panel) const { return texts_.at(static_cast<size_t>(panel)); }
    void SetText(int panel, std::string text);
    // `listener(panel, text)` after a panel's text changed.
    [[nodiscard]] link::Subscription Subscribe(
        std::function<void(int, const std::string&)> listener) const {
        return changed_.Subscribe(std::move(listener));
    }

private:
    link::Notifier<int, const std::string&> changed_;
    std::array<std::string, kCount> texts_;
};

}  // namespace ohmwise::decode
