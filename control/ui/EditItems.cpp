#include "control/ui/EditItems.h"

#include <QLineEdit>
#include <QLocale>
#include <stdexcept>
#include <string>
#include <string_view>

#include "control/BarLayout.h"
#include "control/ui/KeyFilter.h"

namespace ohmwise::control::ui {
namespace {

// An edit item takes the printable keys its layout row lists, and these.
const QString kControlKeys = QString(kBackspace) + kEscape;

// The keys of a layout row; a row that takes "." also takes the locale's
// decimal separator, which the value is read with (and "." stays, since
// people type it everywhere).
QString KeysOf(std::string_view keys) {
    QString allowed = QString::fromLatin1(keys.data(), qsizetype(keys.size()));
    if (allowed.contains(u'.')) allowed += QLocale().decimalPoint();
    return allowed;
}

}  // namespace

EditItems::EditItems(const EditorLookup& editor)
    : items_{{
          {"cxedtRelValue", &EditItems::cxedtRelValueCurChange, nullptr, std::nullopt},
          {"cxBarEditItem1", &EditItems::cxBarEditItem1CurChange, nullptr, std::nullopt},
          {"cxBarEditItem2", &EditItems::cxBarEditItem2CurChange, nullptr, std::nullopt},
          {"cxEdtReadIndex", &EditItems::cxEdtReadIndexCurChange, nullptr, std::nullopt},
          {"cxEdtDelIndex", &EditItems::cxEdtDelIndexCurChange, nullptr, std::nullopt},
      }} {
    for (EditItem& item : items_) Bind(item, editor ? editor(item.name) : nullptr);
}

void EditItems::Bind(EditItem& item, QLineEdit* editor) {
    item.editor = editor;
    if (editor == nullptr) return;
    // The design value ("1000", "50") is the item's value from the start.
    if (!editor->text().isEmpty()) item.value = editor->text();
    KeyFilter::Install(editor, kControlKeys + KeysOf(control::FindItem(item.name)->keys));
    connect(editor, &QLineEdit::textChanged, this, item.curChange);
}

void EditItems::cxedtRelValueCurChange() {
    CurChange("cxedtRelValue");
}

void EditItems::cxBarEditItem1CurChange() {
    CurChange("cxBarEditItem1");
}

void EditItems::cxBarEditItem2CurChange() {
    CurChange("cxBarEditItem2");
}

void EditItems::cxEdtReadIndexCurChange() {
    CurChange("cxEdtReadIndex");
}

void EditItems::cxEdtDelIndexCurChange() {
    CurChange("cxEdtDelIndex");
}

void EditItems::CurChange(const char* name) {
    for (EditItem& item : items_) {
        if (QLatin1String(item.name) != QLatin1String(name)) continue;
        // The text being edited counts at once, without Enter.
        if (item.editor != nullptr) item.value = item.editor->text();
        return;
    }
    throw std::logic_error(std::string("no edit item ") + name);
}

std::optional<QString> EditItems::EditValue(const QString& name) const {
    for (const EditItem& item : items_) {
        if (name == QLatin1String(item.name)) return item.value;
    }
    return std::nullopt;
}

}  // namespace ohmwise::control::ui
