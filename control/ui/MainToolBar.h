#pragma once
// The main toolbar `dxToolBar`, docked above the ribbon: connection, stream,
// meter keys, and help/close, built from the layout table. "Conn" and
// "DisConn" are bound to the actions `actConn` and `actDisConn`.

#include <QString>
#include <QToolBar>

#include "control/BarLayout.h"

class QAbstractButton;
class QAction;
class QToolButton;

namespace ohmwise::control::ui {

class MainToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit MainToolBar(QWidget* parent = nullptr);

    // Holds the button `name` disabled with `why` as its hint (ShowHold); an
    // empty `why` lets it go.
    void SetHold(const QString& name, const QString& why);

    // Items and actions by objectName; null when there is none.
    QAbstractButton* Button(const QString& name) const;
    QAction* Action(const QString& name) const;

signals:
    // Every click by the item's name; for "Conn" and "DisConn" also every
    // trigger of their action.
    void ItemClicked(const QString& name);

private:
    void AddItem(const ItemLayout& layout);
    QAction* BindAction(QToolButton* button, const ItemLayout& layout);
};

}  // namespace ohmwise::control::ui
