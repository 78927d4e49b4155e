#pragma once
// The five numeric edit items of the ribbon: the relative value
// `cxedtRelValue`, the output's frequency and duty `cxBarEditItem1` and
// `cxBarEditItem2`, and the record numbers `cxEdtReadIndex` and
// `cxEdtDelIndex`. Each takes only the keys its layout row lists (KeyPress),
// the decimal ones also the locale's decimal separator, and its value
// follows every change of its text (CurChange).

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "control/ui/EditItemValues.h"

class QLineEdit;

namespace ohmwise::control::ui {

class EditItems : public QObject, public EditItemValues {
    Q_OBJECT
public:
    // The editor of the item named so; null when there is none.
    using EditorLookup = std::function<QLineEdit*(const QString& name)>;

    // Binds to the editors `editor` finds; an item without one holds no value.
    explicit EditItems(const EditorLookup& editor);

    // CurChange: the value follows every change of the text.
    void cxedtRelValueCurChange();
    void cxBarEditItem1CurChange();
    void cxBarEditItem2CurChange();
    void cxEdtReadIndexCurChange();
    void cxEdtDelIndexCurChange();

    std::optional<QString> EditValue(const QString& item) const override;

private:
    struct EditItem {
        const char* name;
        void (EditItems::*curChange)();
        QLineEdit* editor = nullptr;
        std::optional<QString> value;
    };

    void Bind(EditItem& item, QLineEdit* editor);
    void CurChange(const char* name);

    std::array<EditItem, 5> items_;
};

}  // namespace ohmwise::control::ui
