// The status bar follows the status panels by itself, and either may go
// first.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "decode/StatusPanels.h"
#include "display/StatusBar.h"

namespace {

using ohmwise::decode::StatusPanels;
using ohmwise::display::StatusBar;

TEST(StatusBar, ShowsEachPanelAsItChanges) {
    StatusPanels panels;
    // Set before the bar exists, so the bar has to fetch the present text itself when it is built;
    // later changes reach it as they happen.
    panels.SetText(1, "Before");
    StatusBar bar(panels);
    EXPECT_EQ(bar.objectName(), "StatusBar1");
    EXPECT_EQ(bar.Panel(1)->text(), "Before");  // what was there when it came
    panels.SetText(0, "Connected");
    panels.SetText(2, "3/10");
    EXPECT_EQ(bar.Panel(0)->text(), "Connected");
    EXPECT_EQ(bar.Panel(0)->accessibleDescription(), "Connected");
    EXPECT_EQ(bar.Panel(0)->accessibleName(), "Connection state");
    EXPECT_EQ(bar.Panel(1)->text(), "Before");
    EXPECT_EQ(bar.Panel(2)->text(), "3/10");
    EXPECT_TRUE(bar.Panel(0)->font().bold());
    EXPECT_FALSE(bar.Panel(2)->font().bold());
}

TEST(StatusBar, TheBarMayGoBeforeThePanels) {
    StatusPanels panels;
    auto bar = std::make_unique<StatusBar>(panels);
    auto second = std::make_unique<StatusBar>(panels);
    // From here on the panels must not call the first bar, while the second still gets the change.
    // A bar left registered would be called after its destruction.
    bar.reset();
    panels.SetText(0, "DisConnected");  // reaches only the bar still there
    EXPECT_EQ(second->Panel(0)->text(), "DisConnected");
    second.reset();
    panels.SetText(0, "Connected");
    EXPECT_EQ(panels.Text(0), "Connected");
}

TEST(StatusBar, ThePanelsMayGoBeforeTheBar) {
    auto panels = std::make_unique<StatusPanels>();
    StatusBar bar(*panels);
    panels->SetText(0, "Connected");
    // The bar keeps its last text, and its own destruction at the end of the test must not reach
    // back into the panels already gone.
    panels.reset();
    EXPECT_EQ(bar.Panel(0)->text(), "Connected");
}

}  // namespace
