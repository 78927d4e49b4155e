/*
 * The panel and ribbon models are driven directly here, with no frames or decoders. Covered are
 * the designed state, the reset, the relative time text and the notifications that setters raise
 * through the shared change notifier, at once or gathered by a batch.
 */
#include <gtest/gtest.h>

#include "decode/LcdModel.h"
#include "decode/RibbonModel.h"

namespace ohmwise::decode {
namespace {

// Each property is first moved away from its reset value, so that a step left out of ResetLcd
// shows up. The main value is hidden beforehand because the reset has to bring it back while it
// hides the other labels.
TEST(LcdModel, ResetShowsOnlyTheDashesAndAnEmptyBarGraph) {
    LcdModel lcd;
    // Leave a little of everything behind first.
    for (const LcdElementDesign& d : LcdModel::Elements()) (lcd.*d.member).SetVisible(true);
    lcd.lblMainValue.SetCaption("12.345");
    lcd.lblMainValue.SetVisible(false);
    lcd.cht1.SetVisible(false);
    lcd.Series1.SetScale(-6, 6);
    lcd.Series1.SetGreenBand(-6, 6);
    lcd.Series1.SetRedBand(0, 4.5);
    lcd.Series1.SetHand(-6);
    lcd.Series1.SetMajorStep(3);
    lcd.Series1.SetAxisTitle("4.50");
    lcd.Series1.SetAxisTitleVisible(true);
    lcd.Series1.SetMinorTicksVisible(false);
    lcd.Series1.SetAutomaticScale(true);
    lcd.Series1.SetMaxIndicatorVisible(true);

    lcd.ResetLcd();

    for (const LcdElementDesign& d : LcdModel::Elements()) {
        const LcdElement& e = lcd.*d.member;
        if (d.kind != LcdElementKind::Label) continue;
        EXPECT_EQ(e.Visible(), e.Name() == "lblMainValue") << e.Name();
    }
    EXPECT_EQ(lcd.lblMainValue.Caption(), "-.----");
    EXPECT_TRUE(lcd.cht1.Visible());
    EXPECT_TRUE(lcd.imgFlash.Visible());  // not a label: the reset leaves it

    const LinearGauge& g = lcd.Series1;
    EXPECT_EQ(g.Minimum(), 0);
    EXPECT_EQ(g.Maximum(), 100);
    EXPECT_EQ(g.GreenStart(), 0);
    EXPECT_EQ(g.GreenEnd(), 100);
    EXPECT_EQ(g.RedStart(), 0);
    EXPECT_EQ(g.RedEnd(), 0.2);
    EXPECT_EQ(g.Hand(), 0);
    EXPECT_EQ(g.MajorStep(), 10);
    EXPECT_EQ(g.AxisTitle(), "");
    EXPECT_FALSE(g.AxisTitleVisible());
    EXPECT_TRUE(g.MinorTicksVisible());
    EXPECT_FALSE(g.AutomaticScale());
    EXPECT_FALSE(g.MaxIndicatorVisible());
}

TEST(LcdModel, StartsAsDesigned) {
    const LcdModel lcd;
    EXPECT_EQ(LcdModel::Elements().size(), 20u);
    EXPECT_EQ(lcd.lblMainValue.Caption(), "-.----");
    EXPECT_EQ(lcd.lblMainValue.Right(), 349);
    // The designed position differs from the 280 that a volt reading sets, so the label moves with
    // the first such reading.
    EXPECT_EQ(lcd.lblMainUnitA.Left(), 282);
    EXPECT_FALSE(lcd.imgFlash.Visible());
    EXPECT_FALSE(lcd.lblSto.Visible());
    // Comparing addresses proves that Find hands out the member itself, so a change made through
    // the result reaches the panel.
    EXPECT_EQ(&lcd.Find("lblRelTime"), &lcd.lblRelTime);
    EXPECT_EQ(lcd.Find("lblRelTime").Caption(), "H 00:54");
    EXPECT_THROW(lcd.Find("lblNothing"), std::out_of_range);
}

// Up to 59 the seconds follow "H 00:" without padding, and 60 has a text of its own. Above that
// come whole minutes, a colon, a blank and the remaining seconds: 125 is 2 * 60 + 5, hence "H 2:
// 5". Minutes never carry into hours, so 65535 gives 1092 minutes and 15 seconds.
TEST(LcdModel, RelativeTimeText) {
    const struct {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, "H 00:0"},  {5, "H 00:5"},   {59, "H 00:59"},   {60, "H 01:00"},
        {61, "H 1: 1"}, {125, "H 2: 5"}, {3600, "H 60: 0"}, {65535, "H 1092: 15"},
    };
    for (const auto& c : cases) EXPECT_EQ(RelTimeText(c.seconds), c.text) << c.seconds;

    LcdModel lcd;
    // Hidden first, so that ShowRelTime has to make the label visible as well as set its text.
    lcd.lblRelTime.SetVisible(false);
    lcd.ShowRelTime(61);
    EXPECT_TRUE(lcd.lblRelTime.Visible());
    EXPECT_EQ(lcd.lblRelTime.Caption(), "H 1: 1");
}

TEST(ChangeNotifier, OneNotificationPerBatchAndNoneWithoutChange) {
    LcdModel lcd;
    int notified = 0;
    const auto subscription = lcd.Changes().Subscribe([&] { ++notified; });

    lcd.lblAuto.SetVisible(false);
    EXPECT_EQ(notified, 1);  // outside a batch: at once

    const uint64_t before = lcd.Changes().Version();
    {
        // The batch holds notifications back until it is destroyed at the closing brace, which is
        // why the count is still 1 inside and 2 after it.
        UpdateBatch batch(lcd.Changes());
        lcd.lblAuto.SetVisible(true);
        lcd.lblAuto.SetCaption("Auto!");
        lcd.Series1.SetHand(3);
        EXPECT_EQ(notified, 1);
    }
    EXPECT_EQ(notified, 2);
    EXPECT_GT(lcd.Changes().Version(), before);

    {
        UpdateBatch batch(lcd.Changes());
        // Setting a value that is already there is no change, so a batch made of such calls ends
        // without notifying.
        lcd.lblAuto.SetVisible(true);  // as it is
        lcd.Series1.SetHand(3);
    }
    EXPECT_EQ(notified, 2);
}

TEST(RibbonModel, EveryFunctionButtonStartsEnabled) {
    RibbonModel ribbon;
    ASSERT_EQ(ribbon.FunctionButtons().size(), 28u);
    for (const FunctionButton& b : ribbon.FunctionButtons()) {
        EXPECT_TRUE(b.Enabled()) << b.Name();
        // Tags must lie strictly above the floor constant; a new button has to keep to that.
        EXPECT_GT(b.Tag(), kFunctionButtonTagFloor) << b.Name();
    }
    EXPECT_EQ(ribbon.Button("DP9_btnPluseO").Tag(), 90);
    EXPECT_EQ(ribbon.Button("btn600AAC").Info().functionCode, 0x1C);
    EXPECT_THROW(ribbon.Button("btnHold"), std::out_of_range);
    EXPECT_FALSE(ribbon.tabFunction.Active());
    EXPECT_EQ(ribbon.cxPageControl1.ActivePage(), 0);
}

}  // namespace
}  // namespace ohmwise::decode
