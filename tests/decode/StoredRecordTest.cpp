/*
 * Feeds stored records to the decoder and checks what reaches the display model, the recording
 * sinks and the decoding state. A test fills a Reading, lets the fixture feed its bytes, and then
 * looks at lcd, state, sinks and the assembler's buffer. Stored records follow rules of their own:
 * they are appended even when repeated, carry a star as remark, and leave the function buttons and
 * the pages alone. Several tests feed twice or mix in live readings, so there the order of the
 * feeds matters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/decode/DecodeFixture.h"

namespace ohmwise::decode::testing {
namespace {

using Stored = DecodeTest;

TEST_F(Stored, RecordIsShownAndAppendedWithAStar) {
    Reading r;
    // The format byte has the decimals in its high four bits and the state in its low four: 0x10
    // is one decimal and state 0, so 50.0f becomes "50.0".
    r.aux = Reading::Aux{50.0f, 0x10, 18};
    r.bar = 0.5f;
    FeedStored(r);
    EXPECT_EQ(assembler.FReciveSL.Count(), 0);
    EXPECT_EQ(lcd.lblMainValue.Caption(), "1.250");
    EXPECT_EQ(lcd.lblAuxValue.Caption(), "50.0");
    EXPECT_TRUE(lcd.cht1.Visible());
    EXPECT_EQ(state.FBarValue, 0.5);
    ASSERT_EQ(sinks.rows.size(), 1u);
    EXPECT_EQ(sinks.rows[0].mainText, "1.250");
    EXPECT_EQ(sinks.rows[0].mainUnit, "VDC");
    EXPECT_TRUE(sinks.rows[0].auxPresent);
    EXPECT_EQ(sinks.rows[0].auxText, "50.0");
    EXPECT_EQ(sinks.rows[0].remark, "*");
    EXPECT_EQ(sinks.rows[0].rangeMin, -6);
    ASSERT_EQ(sinks.points.size(), 1u);
    EXPECT_EQ(sinks.points[0].y, 1.25);
    EXPECT_FALSE(sinks.points[0].follow);  // reading back keeps the chart's page
    EXPECT_TRUE(state.FReadAllState);
}

TEST_F(Stored, StateIsRecordedAsItsTextWithPointZero) {
    lcd.lblMainValue.SetVisible(false);
    Reading r;
    // 0x31 is state 1 with three decimals. State 1 reads "OL" whatever the decimals, and as there
    // is no number to plot, the chart gets 0.
    r.mainFormat = 0x31;
    FeedStored(r);
    ASSERT_EQ(sinks.rows.size(), 1u);
    EXPECT_EQ(sinks.rows[0].mainText, "OL");
    EXPECT_EQ(sinks.rows[0].remark, "*");
    ASSERT_EQ(sinks.points.size(), 1u);
    EXPECT_EQ(sinks.points[0].x, 1);
    EXPECT_EQ(sinks.points[0].y, 0);
    EXPECT_EQ(lcd.lblMainValue.Caption(), "OL");
    EXPECT_FALSE(lcd.lblMainValue.Visible());  // unlike a live reading
}

TEST_F(Stored, EveryRecordIsAppended) {
    // If the repeat check applied to stored records, the second, identical one would be lost.
    // FOldMainValueStr staying empty shows that they do not feed that check either.
    skipRepeat = true;
    Reading r;
    FeedStored(r);
    FeedStored(r);
    r.statusB = 0x04;  // flag 10: a live reading would not be recorded
    FeedStored(r);
    EXPECT_EQ(sinks.rows.size(), 3u);
    EXPECT_EQ(state.FOldMainValueStr, "");
}

TEST_F(Stored, NotFiniteValueIsRecordedAsTextWithPointZero) {
    Reading r;
    r.main = std::numeric_limits<float>::infinity();
    FeedStored(r);
    ASSERT_EQ(sinks.rows.size(), 1u);
    EXPECT_EQ(sinks.rows[0].mainText, "INF");
    EXPECT_EQ(sinks.points[0].y, 0);
}

TEST_F(Stored, NonContactVoltageShowsNcvAndIsRecorded) {
    ribbon.tabFunction.SetActive(true);
    Reading r;
    r.mainUnit = 25;  // show °C first
    FeedStored(r);
    ASSERT_TRUE(lcd.lbltempC.Visible());

    r.measure = 26;
    r.mainUnit = 30;
    FeedStored(r);
    EXPECT_EQ(lcd.lblMainUnitA.Caption(), "NCV");
    EXPECT_TRUE(lcd.lblMainUnitA.Visible());
    EXPECT_FALSE(lcd.lblMainUnitB.Visible());
    EXPECT_FALSE(lcd.lbltempC.Visible());
    EXPECT_TRUE(lcd.lblMainValue.Visible());
    EXPECT_EQ(sinks.rows.size(), 2u);
    EXPECT_EQ(sinks.rows[1].mainUnit, "NCV");
    // Stored records touch neither the function buttons nor the pages.
    for (const FunctionButton& b : ribbon.FunctionButtons()) EXPECT_TRUE(b.Enabled()) << b.Name();
}

TEST_F(Stored, PulseOutputLeavesThePages) {
    Reading r;
    r.measure = 29;
    FeedStored(r);
    EXPECT_EQ(ribbon.cxPageControl1.ActivePage(), 0);
    EXPECT_EQ(ribbon.cxPageControl2.ActivePage(), 0);
}

TEST_F(Stored, AuxiliaryStateIsRecordedButLeavesTheLabels) {
    Reading r;
    r.aux = Reading::Aux{50.0f, 0x10, 18};
    FeedStored(r);
    // 0x21 is state 1, so the row gets "OL" and "kHz" while the labels go on showing 50.0 Hz from
    // the record before.
    r.aux = Reading::Aux{20.0f, 0x21, 19};
    FeedStored(r);
    EXPECT_EQ(lcd.lblAuxValue.Caption(), "50.0");
    EXPECT_EQ(lcd.lblAuxUnit.Caption(), "Hz");
    EXPECT_EQ(state.FAuxValue, 20.0);  // kept, unlike a live reading
    ASSERT_EQ(sinks.rows.size(), 2u);
    EXPECT_EQ(sinks.rows[1].auxText, "OL");
    EXPECT_EQ(sinks.rows[1].auxUnit, "kHz");
}

TEST_F(Stored, RecordOfAnotherGroupClearsTheLiveTrend) {
    Reading live;
    FeedLive(live);
    FeedLive(live);
    ASSERT_EQ(sinks.points.size(), 2u);
    Reading stored;
    stored.measure = 20;  // mADC, dial position 8
    stored.mainUnit = 9;
    // Position 8 is not that of the live readings, so their two points are dropped and only the
    // record's own point is left. Rows outlast the change: 2 live and 1 stored make 3.
    FeedStored(stored);
    EXPECT_EQ(state.FDP_Code, 8);
    EXPECT_EQ(sinks.points.size(), 1u);
    EXPECT_EQ(sinks.rows.size(), 3u);
}

TEST_F(Stored, ReadAllStateIsFalseWhileDecodingAndTrueAfterwards) {
    std::vector<bool> stateAtAppend;
    // Samples the flag while the row is being appended. It starts out true, so the false seen here
    // must come from decoding this record.
    sinks.onAppend = [&] { stateAtAppend.push_back(state.FReadAllState); };
    state.FReadAllState = true;
    FeedStored(Reading{});
    EXPECT_EQ(stateAtAppend, std::vector<bool>{false});
    EXPECT_TRUE(state.FReadAllState);
}

TEST_F(Stored, ReadAllStateComesTrueAlsoWhenTheFrameFails) {
    Reading withAux;
    withAux.aux = Reading::Aux{1.0f, 0x10, 18};
    const Bytes full = withAux.Stored();
    Reading hugeBar;
    hugeBar.bar = 1e20f;
    const Bytes cases[] = {
        Bytes(full.begin(), full.end() - 1),  // auxiliary unit missing
        hugeBar.Stored(),                     // bar value cannot be rounded
    };
    for (const Bytes& payload : cases) {
        state.FReadAllState = false;
        // The live frame follows in the same bytes. No row and an empty buffer show that it is
        // discarded together with the failing one.
        FeedBytes(Cat({link::BuildFrame(payload), link::BuildFrame(Reading{}.Live())}));
        EXPECT_TRUE(state.FReadAllState);
        EXPECT_EQ(assembler.FReciveSL.Count(), 0);
        EXPECT_TRUE(sinks.rows.empty());
    }
}

// The four extra bytes follow the command code, so the status bytes sit at offsets 5 and 6 instead
// of 1 and 2. Distinct values in the fields make a shifted read show up.
TEST_F(Stored, FieldsSitFourBytesFurtherOn) {
    Reading r;
    r.statusA = 0x40;  // peak
    r.measure = 15;
    r.range = 6;
    r.main = 1.5f;
    r.mainFormat = 0x10;
    r.mainUnit = 20;
    r.aux = Reading::Aux{25.0f, 0x00, 21};
    r.bar = 0.25f;
    FeedStored(r);
    EXPECT_EQ(state.FMeasure_Code, 15);
    EXPECT_EQ(state.FRange_Code, 6);
    EXPECT_EQ(state.FMainValueStr, "1.5");
    EXPECT_EQ(state.FMainUnitStr, "MHz");
    EXPECT_EQ(state.FAuxValueStr, "25");
    EXPECT_EQ(state.FAuxUnitStr, "%");
    EXPECT_EQ(state.FBarValue, 0.25);
    EXPECT_EQ(state.FRangeMax, 6);
    EXPECT_TRUE(lcd.lblPeak.Visible());
}

TEST_F(Stored, ShortRecordKeepsTheFieldsItDoesNotReach) {
    Reading r;
    r.measure = 10;
    r.range = 2;
    FeedStored(r);
    const Bytes payload = r.Stored();
    // Command code, the four unread bytes and the status bytes only.
    Feed(Bytes(payload.begin(), payload.begin() + 7));
    // The two codes survive from the full record, but the main value does not: it becomes 0, and
    // the short record is still appended.
    EXPECT_EQ(state.FMeasure_Code, 10);
    EXPECT_EQ(state.FRange_Code, 2);
    EXPECT_EQ(state.FMainValue, 0);
    EXPECT_EQ(sinks.rows.size(), 2u);
    EXPECT_EQ(assembler.FReciveSL.Count(), 0);
}

}  // namespace
}  // namespace ohmwise::decode::testing
