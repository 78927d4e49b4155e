#pragma once
// The flat tool bar buttons of the grid and chart areas: glyph above caption.

#include <QString>
#include <QStyle>

class QToolButton;
class QWidget;

namespace ohmwise::records::ui {

struct ToolBarButtonInfo {
    const char* objectName;
    const char* caption;         // the system's own text, used as it stands
    const char* accessibleName;  // what the button does, for assistive tools
    QStyle::StandardPixmap glyph;
};

// A flat button; `width` 0 sizes it to its caption.
QToolButton* MakeToolBarButton(QWidget* parent, const ToolBarButtonInfo& info, int width = 0);

}  // namespace ohmwise::records::ui
