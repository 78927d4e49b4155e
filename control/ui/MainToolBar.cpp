#include "control/ui/MainToolBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QToolButton>

#include "control/ui/BarItems.h"

namespace ohmwise::control::ui {
namespace {

constexpr int kIconSize = 18;

}  // namespace

MainToolBar::MainToolBar(QWidget* parent) : QToolBar(parent) {
    const ToolBarLayout& layout = MainToolBarLayout();
    setObjectName(ToQString(layout.name));
    setAccessibleName(ToQString(layout.accessibleName));
    setFont(BarFont());
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(kIconSize, kIconSize));

    bool first = true;
    for (const GroupLayout& group : layout.groups) {
        if (!first) addSeparator();
        first = false;
        for (const ItemLayout& item : group.items) AddItem(item);
    }
}

void MainToolBar::AddItem(const ItemLayout& layout) {
    QWidget* item = CreateItem(layout, this);
    // QToolBar shows and hides its widgets through their actions, and hides
    // those that do not fit, which its overflow menu then offers: the action
    // says whether the person has the item.
    QAction* placed = addWidget(item);
    placed->setVisible(layout.visible);
    auto* button = qobject_cast<QToolButton*>(item);
    if (button == nullptr) return;
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(kIconSize, kIconSize));

    const QString name = button->objectName();
    BindShortcut(button, layout, this, [placed] { return placed->isVisible(); });
    if (!layout.action.empty()) {
        connect(BindAction(button, layout), &QAction::triggered, this,
                [this, name] { emit ItemClicked(name); });
        return;
    }
    connect(button, &QAbstractButton::clicked, this, [this, name] { emit ItemClicked(name); });
}

QAction* MainToolBar::BindAction(QToolButton* button, const ItemLayout& layout) {
    auto* action = new QAction(button->icon(), button->text(), this);
    action->setObjectName(ToQString(layout.action));
    action->setToolTip(button->toolTip());
    button->setDefaultAction(action);
    return action;
}

void MainToolBar::SetHold(const QString& name, const QString& why) {
    ShowHold(Button(name), why, true);
}

QAbstractButton* MainToolBar::Button(const QString& name) const {
    return findChild<QAbstractButton*>(name, Qt::FindDirectChildrenOnly);
}

QAction* MainToolBar::Action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

}  // namespace ohmwise::control::ui
