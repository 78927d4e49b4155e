#pragma once
// Runs what a click on a toolbar or ribbon item runs. The item's layout row
// names its handler; whoever owns a handler binds it here once.

#include <array>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "control/BarLayout.h"

namespace ohmwise::control {

class ItemRouter {
public:
    // Called with the clicked item's name (the function buttons share one).
    using Click = std::function<void(std::string_view item)>;

    void Bind(ItemHandler handler, Click click);
    // Binds a handler that needs no item name.
    void Bind(ItemHandler handler, std::function<void()> click);
    // Binds each handler to the member of `owner` that runs it; `owner`
    // must outlive the router's use.
    template <typename Owner>
    void BindMembers(Owner& owner,
                     std::initializer_list<std::pair<ItemHandler, void (Owner::*)()>> clicks) {
        for (const auto& entry : clicks) {
            const auto click = entry.second;
            Bind(entry.first, std::function<void()>([&owner, click] { (owner.*click)(); }));
        }
    }

    // Whether a click on `item` runs a bound handler.
    bool Handles(std::string_view item) const;
    // Runs the handler of `item`; false when it has none bound.
    bool Route(std::string_view item) const;

private:
    const Click* Find(std::string_view item) const;

    std::array<Click, static_cast<size_t>(ItemHandler::kCount)> clicks_;
};

}  // namespace ohmwise::control
