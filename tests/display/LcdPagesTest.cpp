// The LCD page control: the panel on the first page, an empty second page
// for the pulse output.
#include <gtest/gtest.h>

#include "decode/LcdModel.h"
#include "display/LcdPages.h"
#include "display/LcdPanel.h"

namespace ohmwise::display {
namespace {

TEST(LcdPages, HoldThePanelAndAnEmptyPulseOutputPage) {
    decode::LcdModel model;
    LcdPages pages(model);
    EXPECT_EQ(pages.objectName(), "cxPageControl1");
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.widget(LcdPages::kLcdPage)->findChild<LcdPanel*>("pnlLCD"), &pages.Panel());
    QWidget* pnl1 = pages.widget(LcdPages::kPulseOutputPage);
    EXPECT_EQ(pnl1->objectName(), "pnl1");
    EXPECT_TRUE(pnl1->children().isEmpty());
    EXPECT_EQ(pages.currentIndex(), LcdPages::kLcdPage);

    pages.SetActivePage(LcdPages::kPulseOutputPage);
    EXPECT_EQ(pages.currentIndex(), LcdPages::kPulseOutputPage);
    for (int outside : {-1, 2, 29}) {
        pages.SetActivePage(outside);
        EXPECT_EQ(pages.currentIndex(), LcdPages::kPulseOutputPage) << outside;
    }
    pages.SetActivePage(LcdPages::kLcdPage);
    EXPECT_EQ(pages.currentIndex(), LcdPages::kLcdPage);
}

}  // namespace
}  // namespace ohmwise::display
