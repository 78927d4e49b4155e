/*
 * Turns a clicked item's name into a call: the item's layout row gives the handler, whose number
 * indexes a table of callables. Routing an item before its handler is bound runs nothing and
 * returns false.
 */
#include "control/ItemRouter.h"

namespace ohmwise::control {

void ItemRouter::Bind(ItemHandler handler, Click click) {
    clicks_.at(static_cast<size_t>(handler)) = std::move(click);
}

void ItemRouter::Bind(ItemHandler handler, std::function<void()> click) {
    Bind(handler, Click([click = std::move(click)](std::string_view) { click(); }));
}

const ItemRouter::Click* ItemRouter::Find(std::string_view item) const {
    const ItemLayout* layout = FindItem(item);
    if (layout == nullptr || layout->handler == ItemHandler::None) return nullptr;
    // An empty std::function throws when called, so an unbound slot is reported as null.
    const Click& click = clicks_[static_cast<size_t>(layout->handler)];
    return click ? &click : nullptr;
}

bool ItemRouter::Handles(std::string_view item) const {
    return Find(item) != nullptr;
}

bool ItemRouter::Route(std::string_view item) const {
    const Click* click = Find(item);
    if (click == nullptr) return false;
    (*click)(item);
    return true;
}

}  // namespace ohmwise::control
