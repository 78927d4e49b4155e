#pragma once
// The manual range dialog `TSetRangeCodeFrm`: one radio item per range of
// the meter's present function, the present range preselected. "Ok" stays
// disabled until an item is selected, so no range frame is ever sent
// without a choice. Its section in the language file is its objectName,
// "SetRangeCodeFrm".

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QVBoxLayout;

namespace ohmwise::control::ui {

class TSetRangeCodeFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSetRangeCodeFrm(QWidget* parent = nullptr);

    // Replaces the radio items; none is selected afterwards.
    void SetItems(const QStringList& items);
    int ItemCount() const;
    // -1 selects none; an index outside the items selects none too.
    void SetItemIndex(int index);
    // The selected item, -1 for none.
    int ItemIndex() const;

    QGroupBox* rg1;
    QPushButton* btn1;  // Ok
    QPushButton* btn2;  // Cancel

private:
    void UpdateOk();

    QButtonGroup* items_;
    QVBoxLayout* itemColumn_;
};

}  // namespace ohmwise::control::ui
