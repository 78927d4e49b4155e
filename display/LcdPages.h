#pragma once
// The page control `cxPageControl1` with its tab headers hidden: page 0
// holds the LCD panel centred in a column of the panel's width, page 1 the
// empty panel `pnl1` shown for the pulse-output function.

#include <QStackedWidget>

#include "decode/LcdModel.h"

namespace ohmwise::display {

class LcdPanel;

class LcdPages : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr int kLcdPage = 0;
    static constexpr int kPulseOutputPage = 1;

    explicit LcdPages(const decode::LcdModel& model, QWidget* parent = nullptr);

    LcdPanel& Panel() const { return *panel_; }

    // The page of RibbonModel::cxPageControl1; other numbers are ignored.
    void SetActivePage(int page);

private:
    LcdPanel* panel_ = nullptr;
};

}  // namespace ohmwise::display
