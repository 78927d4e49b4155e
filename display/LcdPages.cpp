/*
 * Stacks the LCD panel page and an empty page and switches between them by index.
 */
#include "display/LcdPages.h"

#include <QHBoxLayout>

#include "display/LcdPanel.h"

namespace ohmwise::display {

LcdPages::LcdPages(const decode::LcdModel& model, QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("cxPageControl1"));

    auto* lcdPage = new QWidget(this);
    auto* column = new QHBoxLayout(lcdPage);
    column->setContentsMargins(0, 0, 0, 0);
    panel_ = new LcdPanel(model, lcdPage);
    column->addStretch(1);
    column->addWidget(panel_, 0, Qt::AlignVCenter);
    column->addStretch(1);
    // The order of the addWidget calls sets the indexes: this page must come first to be kLcdPage,
    // 0, and pnl1 second to be kPulseOutputPage, 1.
    addWidget(lcdPage);

    auto* pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    addWidget(pnl1);
}

void LcdPages::SetActivePage(int page) {
    if (page >= 0 && page < count()) setCurrentIndex(page);
}

}  // namespace ohmwise::display
