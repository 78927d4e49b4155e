/*
 * Offers a list of texts as radio buttons and reports the chosen one by its position. SetItems
 * must come before SetItemIndex, because it rebuilds the buttons and drops the selection. Each
 * path that can change the selection ends in UpdateOk, which ties the Ok button to ItemIndex.
 */
#include "control/ui/SetRangeCodeFrm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ohmwise::control::ui {
namespace {

constexpr int kClientWidth = 401;
constexpr int kClientHeight = 253;
const QRect kRadioGroup(32, 8, 337, 193);
constexpr int kButtonWidth = 75;
constexpr int kButtonTop = 213;

}  // namespace

TSetRangeCodeFrm::TSetRangeCodeFrm(QWidget* parent) : QDialog(parent) {
    setObjectName("SetRangeCodeFrm");
    setWindowTitle("Range Selecting...");
    setFixedSize(kClientWidth, kClientHeight);

    rg1 = new QGroupBox("Range Selecting...", this);
    rg1->setObjectName("rg1");
    rg1->setGeometry(kRadioGroup);
    itemColumn_ = new QVBoxLayout(rg1);
    itemColumn_->setSpacing(2);
    items_ = new QButtonGroup(this);

    btn1 = new QPushButton("Ok", this);
    btn1->setObjectName("btn1");
    btn2 = new QPushButton("Cancel", this);
    btn2->setObjectName("btn2");
    // Under the radio group, ending with its right edge.
    const int right = kRadioGroup.right() + 1;
    btn2->setGeometry(right - kButtonWidth, kButtonTop, kButtonWidth, btn2->sizeHint().height());
    btn1->setGeometry(right - 2 * kButtonWidth - 8, kButtonTop, kButtonWidth,
                      btn1->sizeHint().height());
    btn1->setDefault(true);

    connect(btn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(items_, &QButtonGroup::idToggled, this, [this] { UpdateOk(); });
    UpdateOk();
}

void TSetRangeCodeFrm::SetItems(const QStringList& items) {
    // buttons() returns a list of its own, so removing and deleting inside the loop does not
    // disturb it.
    for (QAbstractButton* button : items_->buttons()) {
        items_->removeButton(button);
        delete button;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], rg1);
        // The button's id is its position in the list, which is what ItemIndex later returns.
        items_->addButton(button, i);
        itemColumn_->addWidget(button);
    }
    itemColumn_->addStretch(1);
    UpdateOk();
}

int TSetRangeCodeFrm::ItemCount() const {
    return static_cast<int>(items_->buttons().size());
}

void TSetRangeCodeFrm::SetItemIndex(int index) {
    if (QAbstractButton* button = items_->button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = items_->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // that one step and restored afterwards.
        items_->setExclusive(false);
        checked->setChecked(false);
        items_->setExclusive(true);
    }
    UpdateOk();
}

int TSetRangeCodeFrm::ItemIndex() const {
    // checkedId() gives -1 when nothing is checked.
    return items_->checkedId();
}

void TSetRangeCodeFrm::UpdateOk() {
    btn1->setEnabled(ItemIndex() >= 0);
}

}  // namespace ohmwise::control::ui
