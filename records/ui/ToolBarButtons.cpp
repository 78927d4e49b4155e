/*
 * Creates one tool button from a constant description, leaving its height and its click handling
 * to the caller.
 */
#include "records/ui/ToolBarButtons.h"

#include <QToolButton>

namespace ohmwise::records::ui {

QToolButton* MakeToolBarButton(QWidget* parent, const ToolBarButtonInfo& info, int width) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(info.objectName));
    button->setText(QString::fromUtf8(info.caption));
    button->setAccessibleName(QObject::tr(info.accessibleName));
    // The icon comes from the parent's style, so parent must not be null.
    button->setIcon(parent->style()->standardIcon(info.glyph));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // Reachable by Tab, but a click does not take the keyboard focus from elsewhere.
    button->setFocusPolicy(Qt::TabFocus);
    if (width > 0) {
        button->setFixedWidth(width);
    } else {
        button->setMinimumWidth(64);
    }
    return button;
}

}  // namespace ohmwise::records::ui
