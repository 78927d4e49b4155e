#pragma once
// What the ribbon's commands read of its numeric edit items: each item's
// value, which follows every change of its text (the CurChange rule).

#include <QString>
#include <optional>

namespace ohmwise::control::ui {

class EditItemValues {
public:
    virtual ~EditItemValues() = default;

    // The value of the edit item `item`; nullopt while it holds none.
    virtual std::optional<QString> EditValue(const QString& item) const = 0;

    // Whether `item` holds a value that is more than blanks.
    bool HasValue(const QString& item) const {
        const std::optional<QString> value = EditValue(item);
        return value && !value->trimmed().isEmpty();
    }
};

}  // namespace ohmwise::control::ui
