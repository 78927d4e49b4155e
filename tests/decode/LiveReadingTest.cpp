/*
 * Feeds live readings, command 0x02, through the queue, dispatcher and decoders, and compares the
 * panel, the ribbon, the reading state and the calls the sinks logged. Much of that state outlives
 * a frame: label captions, the dial position, the last text for the repeat check. The order of the
 * readings within a test therefore matters, and many tests send one reading just to set up what
 * the next must keep or change. The last group sends cut frames and values that are not finite or
 * too large.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/decode/DecodeFixture.h"

namespace ohmwise::decode::testing {
namespace {

using Live = DecodeTest;
using Strings = std::vector<std::string>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(Live, ReadingIsShownRecordedAndPlotted) {
    // Status B flag 8 (automatic range), measure code 2 (VDC), range 1,
    // main value 1.25, three decimals, unit VDC.
    Feed({0x02, 0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0xA0, 0x3F, 0x30, 0x00});

    EXPECT_EQ(assembler.FReciveSL.Count(), 0);
    EXPECT_EQ(lcd.lblMainValue.Caption(), "1.250");
    EXPECT_EQ(lcd.lblMainUnitA.Caption(), "V");
    EXPECT_EQ(lcd.lblMainUnitB.Caption(), "DC");
    EXPECT_EQ(VisibleLabels(),
              (Strings{"lblAuto", "lblMainUnitB", "lblMainUnitA", "lblMainValue"}));
    EXPECT_FALSE(lcd.cht1.Visible());

    ASSERT_EQ(sinks.rows.size(), 1u);
    const RecordedRow& row = sinks.rows[0];
    EXPECT_EQ(row.stamp, FixedNow());
    // The limits are not in the frame; they follow from measure code 2 with range code 1.
    EXPECT_EQ(row.rangeMin, -6);
    EXPECT_EQ(row.rangeMax, 6);
    EXPECT_EQ(row.mainText, "1.250");
    EXPECT_EQ(row.mainUnit, "VDC");
    EXPECT_FALSE(row.auxPresent);
    EXPECT_EQ(row.remark, "");

    ASSERT_EQ(sinks.points.size(), 1u);
    // The x value equals the row number that AppendRecord returned for this reading.
    EXPECT_EQ(sinks.points[0].x, 1);
    EXPECT_EQ(sinks.points[0].y, 1.25);
    EXPECT_EQ(sinks.points[0].label, "14:07:09\r\n24/03/05");
    EXPECT_TRUE(sinks.points[0].follow);

    EXPECT_EQ(state.FMeasure_Code, 2);
    EXPECT_EQ(state.FRange_Code, 1);
    EXPECT_EQ(state.FDP_Code, 3);
    EXPECT_EQ(state.FMainUnitStr, "VDC");
    EXPECT_EQ(state.FMain_dotStr, "0.000");
    EXPECT_EQ(state.FMaxMin_code, "00");
    // Status A fills characters 0 to 7 and status B 8 to 15, lowest bit first, so B = 0x01 sets
    // character 8. The length is passed because the array is compared as sixteen characters,
    // without relying on a terminator.
    EXPECT_EQ(std::string(state.StatusFlags.data(), 16), "0000000010000000");
}

TEST_F(Live, RowAndPointCarryTheSameInstant) {
    // A clock that moves on by a second whenever it is read.
    decoders.reset();
    // The repeat check is an empty function here and no listener is given, so the decoders must
    // work without either. With no repeat check both equal readings are recorded.
    decoders = std::make_unique<Decoders>(DecoderDeps{
        .state = state,
        .dispatcher = dispatcher,
        .lcd = lcd,
        .ribbon = ribbon,
        .records = &sinks,
        .trend = &sinks,
        .skipRepeat = {},
        .locale = PointLocale(),
        .clock = [this] { return now += std::chrono::seconds(1); },
        .localTime = FixedOffsetZone(std::chrono::seconds(0)),
    });
    FeedLive(Reading{});
    FeedLive(Reading{});
    ASSERT_EQ(sinks.rows.size(), 2u);
    // The clock may be read once per reading. A second read for the point would label the first
    // one 14:07:11 and push the second row to a later second.
    EXPECT_EQ(sinks.rows[0].stamp, FixedNow() + std::chrono::seconds(1));
    EXPECT_EQ(sinks.points[0].label, "14:07:10\r\n24/03/05");
    EXPECT_EQ(sinks.rows[1].stamp, FixedNow() + std::chrono::seconds(2));
    EXPECT_EQ(sinks.points[1].label, "14:07:11\r\n24/03/05");
}

TEST_F(Live, FramesReachNoDecoderOnceTheDecodersAreGone) {
    decoders.reset();
    FeedLive(Reading{});
    Feed({0x72, 0x11, 0x2C, 0x01});
    // The code is the hexadecimal digits of 0x72 read as a decimal number, 72 and not 114. The
    // frame tick sets it before dispatching, so it changes even with no decoder registered.
    EXPECT_EQ(state.Fframe_Code, 72);
    EXPECT_EQ(lcd.lblMainValue.Caption(), "-.----");
    EXPECT_EQ(ribbon.barEditDataCount.Text(), "");
    EXPECT_TRUE(sinks.rows.empty());
}

TEST_F(Live, CommaLocale) {
    // The three separators are decimal, time and date, in that order. The label shows the last
    // two: dots in the time, hyphens in the date.
    Build(CommaLocale());
    Reading r;
    r.aux = Reading::Aux{50.0f, 0x20, 18};
    r.bar = 1.5f;
    FeedLive(r);
    EXPECT_EQ(lcd.lblMainValue.Caption(), "1,250");
    EXPECT_EQ(lcd.lblAuxValue.Caption(), "50,00");
    EXPECT_EQ(lcd.Series1.AxisTitle(), "1,50");
    ASSERT_EQ(sinks.rows.size(), 1u);
    EXPECT_EQ(sinks.rows[0].mainText, "1,250");
    EXPECT_EQ(sinks.rows[0].auxText, "50,00");
    EXPECT_EQ(sinks.points[0].label, "14.07.09\r\n24-03-05");
}

TEST_F(Live, SkipRepeatReading) {
    // The check compares with the reading just before, not with all earlier ones: in the third
    // case 1.234 after 1.235 is a change, giving three rows. It compares the shown texts, so
    // 1.2341 and 1.2344 both read 1.234 and give one row.
    const struct {
        bool skip;
        std::vector<float> values;
        size_t rows;
    } cases[] = {
        {true, {1.234f, 1.234f}, 1},
        {false, {1.234f, 1.234f}, 2},
        {true, {1.234f, 1.234f, 1.235f, 1.234f}, 3},
        {true, {1.2341f, 1.2344f}, 1},  // equal as shown, with three decimals
    };
    for (const auto& c : cases) {
        sinks.rows.clear();
        // The last text survives from case to case. Without this reset the final case would start
        // as a repeat of 1.234 and give no row instead of one.
        state.FOldMainValueStr.clear();
        skipRepeat = c.skip;
        for (float v : c.values) {
            Reading r;
            r.main = v;
            FeedLive(r);
        }
        EXPECT_EQ(sinks.rows.size(), c.rows) << c.skip << " " << c.values.size();
    }
}

TEST_F(Live, AnOverloadBetweenTwoEqualReadingsCountsAsAChange) {
    skipRepeat = true;
    Reading r;
    FeedLive(r);
    r.mainFormat = 0x31;
    FeedLive(r);
    // The overload adds no row but still replaces the remembered text, so the following 1.250
    // differs from it and makes the second row.
    EXPECT_EQ(state.FOldMainValueStr, "OL");
    r.mainFormat = 0x30;
    FeedLive(r);
    EXPECT_EQ(sinks.rows.size(), 2u);
}

// The listener of taken readings (the logger, the publisher) hears every
// reading the console takes, states too, after the same rules as the table.
TEST_F(Live, AListenerHearsEachTakenReadingNumberOrState) {
    std::vector<decode::Reading> taken;
    std::vector<std::string> texts;
    liveReading = [&](const decode::Reading& reading) {
        taken.push_back(reading);
        // Copied during the call, which shows that the text of the reading is already in the state
        // when the listener hears of it.
        texts.push_back(state.FMainValueStr);
        // A clock read for the row after this one would show.
        now += std::chrono::seconds(1);
    };
    skipRepeat = true;
    Reading r;
    FeedLive(r);
    FeedLive(r);  // a repeat: skipped by both
    r.mainFormat = 0x31;
    FeedLive(r);  // "OL": taken, not recorded
    r.mainFormat = 0x30;
    // The text before this reading is "OL", so 1.250 would pass the repeat check; flag 10 alone
    // must keep it from the listener and the table.
    r.statusB = 0x01 | 0x04;  // flag 10: not to be recorded
    FeedLive(r);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(texts, (Strings{"1.250", "OL"}));
    EXPECT_TRUE(taken[0].MainIsNumber());
    EXPECT_FALSE(taken[1].MainIsNumber());
    // The row of a number and its taking carry the same instant.
    ASSERT_EQ(sinks.rows.size(), 1u);
    EXPECT_EQ(taken[0].stamp, sinks.rows[0].stamp);
}

TEST_F(Live, StatesShowTheirTextAndAreNotRecorded) {
    // The high half of the format byte is the number of decimals and the low half the state. 0x33
    // is state 3 with three decimals, "--.---", and 0x13 the same state with one, "----.-". With
    // no decimals there is no dash pattern and the number shows. States 8 and 15 also show a
    // number, yet count as states: the value stays 0 and nothing is recorded.
    const struct {
        uint8_t format;
        const char* text;
    } cases[] = {
        {0x31, "OL"},   {0x32, "-OL"},   {0x33, "--.---"}, {0x13, "----.-"},
        {0x03, "1.25"}, {0x34, "LEAD"},  {0x35, "DISC"},   {0x36, "Lo"},
        {0x37, "Hi"},   {0x38, "1.250"}, {0x9F, "1.25"},
    };
    for (const auto& c : cases) {
        // Hidden before each case so that the state itself must bring the label back. An ordinary
        // number does not, as the test of non-contact voltage shows.
        lcd.lblMainValue.SetVisible(false);
        Reading r;
        r.mainFormat = c.format;
        FeedLive(r);
        EXPECT_EQ(lcd.lblMainValue.Caption(), c.text) << int(c.format);
        EXPECT_EQ(state.FMainValueStr, c.text) << int(c.format);
        EXPECT_TRUE(lcd.lblMainValue.Visible()) << int(c.format);
        EXPECT_EQ(state.FMainValue, 0) << int(c.format);
    }
    EXPECT_TRUE(sinks.rows.empty());
    EXPECT_TRUE(sinks.points.empty());
}

TEST_F(Live, NotToBeRecordedFlagStillUpdatesTheDisplay) {
    Reading r;
    r.statusB = 0x01 | 0x04;  // flags 8 and 10
    r.main = 4.5f;
    FeedLive(r);
    EXPECT_EQ(lcd.lblMainValue.Caption(), "4.500");
    EXPECT_TRUE(sinks.rows.empty());
    EXPECT_TRUE(sinks.points.empty());
    EXPECT_EQ(state.FOldMainValueStr, "");  // the repeat check never saw it
}

TEST_F(Live, NonContactVoltageHidesThePanelAndDisablesTheFunctions) {
    // The buttons follow a reading only while this tab is active; without this line they would all
    // stay enabled.
    ribbon.tabFunction.SetActive(true);
    Reading r;
    r.statusA = 0x80 | 0x40;  // hold, peak
    r.statusB = 0x01 | 0x02;  // auto, warning
    r.bar = 2.0f;
    FeedLive(r);
    // Something must be visible first, or finding the panel empty after the next reading would
    // prove nothing.
    ASSERT_FALSE(VisibleLabels().empty());
    ASSERT_TRUE(lcd.cht1.Visible());
    sinks.rows.clear();

    // Measure code 26 is non-contact voltage. Unit 30 is sent along so that a decoder that read on
    // would leave 30 in FMainUnit_Code, where the test expects the 0 of the reading before.
    r.measure = 26;
    r.mainUnit = 30;
    FeedLive(r);
    EXPECT_TRUE(VisibleLabels().empty());
    EXPECT_FALSE(lcd.cht1.Visible());
    EXPECT_TRUE(lcd.imgFlash.Visible());  // the warning stays
    EXPECT_TRUE(sinks.rows.empty());
    for (const FunctionButton& b : ribbon.FunctionButtons()) {
        EXPECT_FALSE(b.Enabled()) << b.Name();
        EXPECT_EQ(b.Style(), ButtonStyle::cxstyl2) << b.Name();
    }
    EXPECT_EQ(state.FDP_Code, 3);  // nothing else of the frame is read
    EXPECT_EQ(state.FMainUnit_Code, 0);

    // A normal reading brings the labels back, but not the main value.
    r.measure = 2;
    r.mainUnit = 0;
    FeedLive(r);
    EXPECT_TRUE(lcd.lblMainUnitA.Visible());
    EXPECT_TRUE(lcd.lblHold.Visible());
    // The value is recorded although its label is still hidden; display and table are independent
    // here.
    EXPECT_FALSE(lcd.lblMainValue.Visible());
    EXPECT_EQ(sinks.rows.size(), 1u);
}

TEST_F(Live, NonContactVoltageLeavesTheButtonsWhenAnotherTabIsActive) {
    Reading r;
    r.measure = 26;
    FeedLive(r);
    for (const FunctionButton& b : ribbon.FunctionButtons()) EXPECT_TRUE(b.Enabled()) << b.Name();
}

TEST_F(Live, PulseOutputSelectsTheSecondPages) {
    Reading r;
    r.measure = 29;
    FeedLive(r);
    EXPECT_EQ(ribbon.cxPageControl1.ActivePage(), 1);
    EXPECT_EQ(ribbon.cxPageControl2.ActivePage(), 1);
    r.measure = 26;  // leaves the pages
    FeedLive(r);
    EXPECT_EQ(ribbon.cxPageControl2.ActivePage(), 1);
    // An ordinary measure code puts both page controls back to their first page, while code 26
    // above left them where they were.
    r.measure = 17;
    FeedLive(r);
    EXPECT_EQ(ribbon.cxPageControl1.ActivePage(), 0);
    EXPECT_EQ(ribbon.cxPageControl2.ActivePage(), 0);
}

TEST_F(Live, OptionalFieldsFollowOneAnother) {
    Reading r;
    r.aux = Reading::Aux{60.0f, 0x10, 18};
    r.bar = 3.14159f;
    r.relSeconds = 125;
    const Bytes payload = r.Live();
    // Command, two status bytes, measure and range make 5 bytes, the main value with format and
    // unit 6, the auxiliary fields 6, the bar value 4 and the time 2. The low byte of the time is
    // thus payload byte 21, or byte 25 of the frame, whose payload begins at byte 4.
    ASSERT_EQ(payload.size(), 23u);  // bytes 4-26
    ASSERT_EQ(payload[25 - 4], 125);

    FeedLive(r);
    EXPECT_EQ(state.FAuxValueStr, "60.0");
    EXPECT_EQ(state.FAuxUnitStr, "Hz");
    // The state keeps the bar value rounded to four decimals: 3.14159 becomes 3.1416.
    EXPECT_DOUBLE_EQ(state.FBarValue, 3.1416);
    // 125 seconds is 2 minutes and 5 seconds, padded with spaces. Below one minute the text has
    // zeros instead, as the 59 seconds further down show.
    EXPECT_EQ(lcd.lblRelTime.Caption(), "H 2: 5");
    EXPECT_TRUE(lcd.lblRelTime.Visible());
    EXPECT_TRUE(lcd.lblSto.Visible());
    ASSERT_EQ(sinks.rows.size(), 1u);
    EXPECT_TRUE(sinks.rows[0].auxPresent);
    EXPECT_EQ(sinks.rows[0].auxText, "60.0");
    EXPECT_EQ(sinks.rows[0].auxUnit, "Hz");

    // Without the auxiliary fields the bar value and the time move up.
    r.aux.reset();
    // The bar value now starts at payload byte 11 instead of 17 and the time at 15 instead of 21.
    // A decoder with fixed offsets would fail here.
    r.bar = 2.5f;
    r.relSeconds = 59;
    FeedLive(r);
    EXPECT_EQ(state.FBarValue, 2.5);
    EXPECT_EQ(lcd.lblRelTime.Caption(), "H 00:59");

    r.relSeconds.reset();
    FeedLive(r);
    EXPECT_FALSE(lcd.lblRelTime.Visible());
}

TEST_F(Live, AuxiliaryStateShowsAndIsRecorded) {
    Reading r;
    // Format 0x31 is an overload with three decimals. A state in the main value would stop the
    // recording; one in the auxiliary value does not, because the main value is still a number.
    r.aux = Reading::Aux{12.0f, 0x31, 19};
    FeedLive(r);
    EXPECT_EQ(lcd.lblAuxValue.Caption(), "OL");
    EXPECT_EQ(lcd.lblAuxUnit.Caption(), "kHz");
    EXPECT_TRUE(lcd.lblAuxValue.Visible());
    EXPECT_EQ(state.FAuxValue, 0);
    ASSERT_EQ(sinks.rows.size(), 1u);
    EXPECT_EQ(sinks.rows[0].auxText, "OL");

    r.aux = Reading::Aux{12.0f, 0x24, 19};  // state 4: dashes by decimals
    FeedLive(r);
    EXPECT_EQ(lcd.lblAuxValue.Caption(), "---.--");
}

TEST_F(Live, ReadingWithoutAuxiliaryHidesItButKeepsItsTexts) {
    Reading r;
    r.aux = Reading::Aux{7.5f, 0x10, 21};
    FeedLive(r);
    r.aux.reset();
    FeedLive(r);
    EXPECT_FALSE(lcd.lblAuxValue.Visible());
    EXPECT_FALSE(lcd.lblAuxUnit.Visible());
    // The old captions remain behind the hidden labels, so whether a row has an auxiliary value
    // must be taken from auxPresent and not from these texts.
    EXPECT_EQ(lcd.lblAuxValue.Caption(), "7.5");
    EXPECT_EQ(lcd.lblAuxUnit.Caption(), "%");
    ASSERT_EQ(sinks.rows.size(), 2u);
    EXPECT_FALSE(sinks.rows[1].auxPresent);
}

TEST_F(Live, StatusLabelsFollowTheirFlags) {
    // Flags 14 and 13, in that order, form the aggregate code: B = 0x20 gives "01" and 0x40 gives
    // "10". In the last case 0x9B also sets flags 11, 12 and 15, which show no label. The expected
    // names stand in the order in which the panel lists its elements.
    const struct {
        uint8_t a, b;
        Strings shown;  // status labels and the aggregate indicator
        const char* aggregate;
        bool warning;
    } cases[] = {
        {0x00, 0x00, {}, "00", false},
        {0x10, 0x00, {"lblRel"}, "00", false},
        {0x40, 0x00, {"lblPeak"}, "00", false},
        {0x80, 0x00, {"lblHold"}, "00", false},
        {0x20, 0x01, {"lblAuto"}, "00", false},  // flag 5 has no label
        {0x00, 0x02, {}, "00", true},
        {0x00, 0x20, {"lblAggregate"}, "01", false},
        {0x00, 0x40, {"lblAggregate"}, "10", false},
        {0x00, 0x60, {"lblAggregate"}, "11", false},
        {0xD0, 0x9B, {"lblAuto", "lblPeak", "lblRel", "lblHold"}, "00", true},
    };
    const Strings statusLabels{"lblAuto", "lblAggregate", "lblPeak", "lblRel", "lblHold", "lblSto"};
    for (const auto& c : cases) {
        Reading r;
        r.statusA = c.a;
        r.statusB = c.b;
        r.mainUnit = 255;  // leaves the unit labels alone
        FeedLive(r);
        Strings shown;
        for (const std::string& name : VisibleLabels()) {
            if (std::find(statusLabels.begin(), statusLabels.end(), name) != statusLabels.end()) {
                shown.push_back(name);
            }
        }
        EXPECT_EQ(shown, c.shown) << int(c.a) << "/" << int(c.b);
        EXPECT_EQ(state.FMaxMin_code, c.aggregate) << int(c.a) << "/" << int(c.b);
        EXPECT_EQ(lcd.imgFlash.Visible(), c.warning) << int(c.a) << "/" << int(c.b);
    }
}

TEST_F(Live, AggregateCaptions) {
    // Both flags together mean MIN, not a mix of the other two. The last case depends on the one
    // before it: code "00" hides the label but leaves MIN as its caption.
    const struct {
        uint8_t b;
        const char* caption;
    } cases[] = {{0x20, "MAX"}, {0x40, "AVG"}, {0x60, "MIN"}, {0x00, "MIN"}};  // "00" keeps it
    for (const auto& c : cases) {
        Reading r;
        r.statusB = c.b;
        FeedLive(r);
        EXPECT_EQ(lcd.lblAggregate.Caption(), c.caption) << int(c.b);
    }
}

TEST_F(Live, UnitDisplay) {
    // The extra labels do not depend on the unit alone: measures 1 and 30 both send unit 1, yet
    // one shows lblloz and the other lblVFC. The left edge is set even while lblMainUnitA is
    // hidden: unit 25 moves it back to 280 after the 349 of the case before.
    const struct {
        uint8_t measure, unit;
        const char* a;  // nullptr: lblMainUnitA hidden
        const char* b;  // nullptr: lblMainUnitB hidden
        int left;
        Strings extras;  // which of lbltempC, lblTempF, lblFMQ, lblloz, lblVFC show
    } cases[] = {
        {2, 0, "V", "DC", 280, {}},
        {1, 1, "V", "AC", 280, {"lblloz"}},
        {4, 2, "V", "AC+DC", 280, {}},
        {7, 5, "mV", "AC+DC", 280, {}},
        {17, 6, "uA", "DC", 280, {}},
        {21, 10, "mA", "AC", 280, {}},
        {25, 14, "A", "AC+DC", 280, {}},
        {10, 15, "Ω", nullptr, 250, {}},
        {10, 16, "KΩ", nullptr, 250, {}},
        {15, 20, "MHz", nullptr, 250, {}},
        {11, 22, "nF", nullptr, 349, {}},
        {11, 24, "mF", nullptr, 349, {}},
        {8, 25, nullptr, nullptr, 280, {"lbltempC"}},
        {9, 26, nullptr, nullptr, 280, {"lblTempF"}},
        {13, 27, "V", "DIODE", 280, {}},
        {12, 28, "Ω", nullptr, 250, {"lblFMQ"}},
        {30, 1, "V", "AC", 280, {"lblVFC"}},
        {1, 29, "nS", nullptr, 349, {}},  // no LoZ annunciator with this unit
    };
    const Strings extras{"lblFMQ", "lblVFC", "lblloz", "lbltempC", "lblTempF"};
    for (const auto& c : cases) {
        Reading r;
        r.measure = c.measure;
        r.mainUnit = c.unit;
        FeedLive(r);
        const std::string at = std::to_string(c.measure) + "/" + std::to_string(c.unit);
        EXPECT_EQ(lcd.lblMainUnitA.Visible(), c.a != nullptr) << at;
        if (c.a) {
            EXPECT_EQ(lcd.lblMainUnitA.Caption(), c.a) << at;
        }
        EXPECT_EQ(lcd.lblMainUnitB.Visible(), c.b != nullptr) << at;
        if (c.b) {
            EXPECT_EQ(lcd.lblMainUnitB.Caption(), c.b) << at;
        }
        EXPECT_EQ(lcd.lblMainUnitA.Left(), c.left) << at;
        Strings shown;
        for (const std::string& name : VisibleLabels()) {
            if (std::find(extras.begin(), extras.end(), name) != extras.end())
                shown.push_back(name);
        }
        EXPECT_EQ(shown, c.extras) << at;
    }
}

TEST_F(Live, PercentKeepsTheCouplingOfTheReadingBefore) {
    Reading r;
    // The coupling must come from this reading, since unit 21 writes only "%" and leaves
    // lblMainUnitB as it finds it.
    r.mainUnit = 1;  // V AC
    FeedLive(r);
    r.mainUnit = 21;
    FeedLive(r);
    EXPECT_EQ(lcd.lblMainUnitA.Caption(), "%");
    EXPECT_TRUE(lcd.lblMainUnitB.Visible());
    EXPECT_EQ(lcd.lblMainUnitB.Caption(), "AC");
    EXPECT_EQ(sinks.rows.back().mainUnit, "%");
}

TEST_F(Live, UnitCodeOutsideTheTableLeavesTheUnitLabels) {
    Reading r;
    r.mainUnit = 8;  // uA AC+DC
    FeedLive(r);
    r.mainUnit = 30;
    FeedLive(r);
    EXPECT_EQ(lcd.lblMainUnitA.Caption(), "uA");
    EXPECT_EQ(lcd.lblMainUnitA.Left(), 280);
    EXPECT_EQ(lcd.lblMainUnitB.Caption(), "AC+DC");
    // Records and labels part ways for this code: the row gets a unit text while the panel keeps
    // uA. Code 99 has no text either, so its row gets an empty one.
    EXPECT_EQ(sinks.rows.back().mainUnit, "NCV");
    r.mainUnit = 99;
    FeedLive(r);
    EXPECT_EQ(sinks.rows.back().mainUnit, "");
}

TEST_F(Live, BarGraphScalesToTheRange) {
    Reading r;
    r.measure = 2;
    r.range = 3;  // -600 ... 600, step 300
    r.main = 123.4f;
    r.mainFormat = 0x10;
    // More digits than are kept, to show two roundings: two decimals in the axis title, 123.46,
    // and four in the state, 123.4568.
    r.bar = 123.456789f;
    FeedLive(r);
    const LinearGauge& g = lcd.Series1;
    EXPECT_TRUE(lcd.cht1.Visible());
    EXPECT_EQ(g.Minimum(), -600);
    EXPECT_EQ(g.Maximum(), 600);
    EXPECT_EQ(g.GreenStart(), -600);
    EXPECT_EQ(g.GreenEnd(), 600);
    EXPECT_EQ(g.Hand(), -600);
    EXPECT_EQ(g.MajorStep(), 300);
    EXPECT_EQ(g.RedStart(), 0);
    // The expected value is the single-precision 123.4f widened to double, so the decoder must
    // pass the value on without rounding it to the shown decimals.
    EXPECT_DOUBLE_EQ(g.RedEnd(), 123.4f);  // the main value, not the bar value
    EXPECT_EQ(g.AxisTitle(), "123.46");
    EXPECT_DOUBLE_EQ(state.FBarValue, 123.4568);
    // The chart's axis takes the range before the point is added.
    EXPECT_EQ(sinks.axisLimits, (std::vector<std::pair<double, double>>{{-600, 600}}));
    // The clear comes from the first dial position taken, as the state starts without one that
    // matches.
    EXPECT_EQ(sinks.calls, (Strings{"clear", "axis", "append", "point"}));

    r.bar.reset();
    r.range = 1;
    FeedLive(r);
    EXPECT_FALSE(lcd.cht1.Visible());
    EXPECT_EQ(state.FRangeMax, 6);  // the range is loaded all the same
    // The chart's axis is set only along with a bar value, so this reading adds no second pair
    // although its range changed from 600 to 6.
    EXPECT_EQ(sinks.axisLimits.size(), 1u);
}

TEST_F(Live, FunctionButtonsFollowTheDialWhileTheFunctionTabIsActive) {
    ribbon.tabFunction.SetActive(true);
    Reading r;
    r.measure = 6;  // mVAC: dial position 4
    FeedLive(r);
    const Strings group{"DP4_btnmvdc", "DP4_btnmVAC", "DP4_mVADC", "DP4_btnTempC", "DP4_btnTempF"};
    for (const FunctionButton& b : ribbon.FunctionButtons()) {
        const bool inGroup = std::find(group.begin(), group.end(), b.Name()) != group.end();
        EXPECT_EQ(b.Enabled(), inGroup) << b.Name();
        EXPECT_EQ(b.Style(), inGroup ? ButtonStyle::cxstyl1 : ButtonStyle::cxstyl2) << b.Name();
    }

    r.measure = 29;  // pulse output: the dial position stays
    FeedLive(r);
    EXPECT_TRUE(ribbon.Button("DP4_btnmVAC").Enabled());
    EXPECT_FALSE(ribbon.Button("DP9_btnPluseO").Enabled());

    ribbon.tabFunction.SetActive(false);
    r.measure = 27;  // 600 A: dial position 10, while another tab is shown
    FeedLive(r);
    EXPECT_EQ(state.FDP_Code, 10);
    EXPECT_TRUE(ribbon.Button("DP4_btnmVAC").Enabled());
    EXPECT_FALSE(ribbon.Button("btn600ADC").Enabled());

    ribbon.tabFunction.SetActive(true);
    // The dial position is 10 before and after this frame, so the buttons cannot be refreshed
    // merely on a change of position; they would keep showing group 4.
    FeedLive(r);
    EXPECT_TRUE(ribbon.Button("btn600ADC").Enabled());
    EXPECT_EQ(ribbon.Button("btn600AAC").Style(), ButtonStyle::cxstyl1);
    EXPECT_FALSE(ribbon.Button("DP4_btnmVAC").Enabled());
}

TEST_F(Live, ChangingTheDialPositionClearsTheTrendOnly) {
    Reading r;
    FeedLive(r);    // VDC, position 3
    r.measure = 4;  // VAC+DC, still 3
    FeedLive(r);
    EXPECT_EQ(sinks.points.size(), 2u);
    for (uint8_t measure : {26, 29}) {  // no position of their own
        r.measure = measure;
        FeedLive(r);
        EXPECT_EQ(state.FDP_Code, 3);
    }
    // The one clear belongs to the first reading, when the position became 3. Neither 4, 26 nor 29
    // adds another.
    EXPECT_EQ(std::count(sinks.calls.begin(), sinks.calls.end(), "clear"), 1);

    r.measure = 23;  // ADC, position 7
    FeedLive(r);
    EXPECT_EQ(state.FDP_Code, 7);
    EXPECT_EQ(sinks.points.size(), 1u);  // the cleared series gets the new point
    // VDC, VAC+DC, pulse output and ADC each add a row; the non-contact reading, code 26, adds
    // none.
    EXPECT_EQ(sinks.rows.size(), 4u);    // the table keeps its rows
}

TEST_F(Live, SteadyReadingsLeaveTheModelsUnchanged) {
    int lcdChanges = 0;
    int ribbonChanges = 0;
    const auto lcdSubscription = lcd.Changes().Subscribe([&] { ++lcdChanges; });
    const auto ribbonSubscription = ribbon.Changes().Subscribe([&] { ++ribbonChanges; });
    ribbon.tabFunction.SetActive(true);
    // Activating the tab may itself notify, so counting starts after it.
    ribbonChanges = 0;

    Reading r;
    r.measure = 10;
    r.mainUnit = 28;  // the buzzer: a label shown only by its unit
    r.aux = Reading::Aux{1.0f, 0x10, 18};
    r.bar = 1.0f;
    FeedLive(r);
    EXPECT_EQ(lcdChanges, 1);  // one notification for the whole frame
    EXPECT_EQ(ribbonChanges, 1);
    FeedLive(r);
    FeedLive(r);
    // Equal frames must cause no notification at all. A label that is hidden and shown again while
    // one frame is decoded has to count as unchanged, or every steady reading would redraw the
    // panel.
    EXPECT_EQ(lcdChanges, 1);
    EXPECT_EQ(ribbonChanges, 1);
}

// --- frames cut short, and values that cannot be shown -------------------

TEST_F(Live, ShortFramesKeepTheFieldsTheyDoNotReach) {
    Reading full;
    full.statusA = 0x80;
    full.measure = 10;
    full.range = 2;
    full.main = 3.5f;
    full.mainFormat = 0x20;
    full.mainUnit = 16;
    const Bytes payload = full.Live();
    ASSERT_EQ(payload.size(), 11u);

    // The payload cut after `cut` bytes: the command code is byte 4, so a
    // field at byte n is there when cut > n - 4.
    for (size_t cut = 1; cut <= payload.size(); ++cut) {
        // Values that the full payload does not carry, set anew for each cut, so that a field left
        // alone can be told from one that was decoded.
        state.StatusFlags.fill('0');
        state.FMeasure_Code = 99;
        state.FRange_Code = 99;
        state.FMain_dot = 7;
        state.FMainUnit_Code = 99;
        Feed(Bytes(payload.begin(), payload.begin() + static_cast<long>(cut)));
        EXPECT_EQ(assembler.FReciveSL.Count(), 0) << cut;
        EXPECT_EQ(state.StatusFlags[7], cut > 1 ? '1' : '0') << cut;
        EXPECT_EQ(state.FMeasure_Code, cut > 3 ? 10 : 99) << cut;
        EXPECT_EQ(state.FRange_Code, cut > 4 ? 2 : 99) << cut;
        // Here the fallback is 0 and not a marker, because the frame tick clears the values first.
        // All four bytes, 5 to 8, must be present; at a cut of 9 the value is taken although its
        // format byte is missing.
        EXPECT_EQ(state.FMainValue, cut > 8 ? 3.5 : 0) << cut;
        EXPECT_EQ(state.FMain_dot, cut > 9 ? 2 : 7) << cut;
        EXPECT_EQ(state.FMainUnit_Code, cut > 10 ? 16 : 99) << cut;
    }
}

TEST_F(Live, ChecksumBytesAreNeverReadAsFields) {
    Reading r;
    FeedLive(r);
    // Code, status A and B only: the checksum behind them is no measure code.
    Feed({0x02, 0x00, 0x01});
    // Reads must be bounded by the payload and not by the whole frame; otherwise the first
    // checksum byte would replace the 2.
    EXPECT_EQ(state.FMeasure_Code, 2);
    EXPECT_EQ(state.FRange_Code, 1);
}

TEST_F(Live, MissingRequiredFieldClearsTheQueue) {
    Reading r;
    r.aux = Reading::Aux{1.0f, 0x10, 0};
    r.bar = 2.0f;
    r.relSeconds = 30;
    const Bytes full = r.Live();
    const Bytes next = link::BuildFrame(Reading{}.Live());
    // Cut inside the auxiliary format/unit, the bar value, the relative time.
    for (size_t cut : {size_t{16}, size_t{17}, size_t{20}, size_t{22}}) {
        sinks.rows.clear();
        // The reading has no hold flag, so the failing frame must hide this label before it
        // reaches the missing field.
        lcd.lblHold.SetVisible(true);
        const Bytes payload(full.begin(), full.begin() + static_cast<long>(cut));
        FeedBytes(Cat({link::BuildFrame(payload), next}));
        EXPECT_EQ(assembler.FReciveSL.Count(), 0) << cut;  // the next frame went too
        EXPECT_TRUE(sinks.rows.empty()) << cut;
        EXPECT_FALSE(lcd.lblHold.Visible()) << cut;  // steps done stay done
        EXPECT_TRUE(lcd.lblSto.Visible()) << cut;
    }
}

TEST_F(Live, HugeBarValueFailsTheFrame) {
    Reading r;
    r.main = 2.0f;
    r.bar = 9.0e14f;
    FeedLive(r);
    EXPECT_EQ(state.FBarValue, 9.0e14f);
    ASSERT_EQ(sinks.rows.size(), 1u);

    const Bytes next = link::BuildFrame(Reading{}.Live());
    // The accepted 9.0e14 and the refused 9.3e14 lie on either side of about 9.22e14, beyond which
    // a value scaled by 10000 for four decimals no longer fits a signed 64-bit integer. The main
    // value is valid here, yet no row appears: the failure comes before the recording.
    for (float bar : {9.3e14f, -1e20f, kInf, -kInf, kNaN}) {
        r.bar = bar;
        FeedBytes(Cat({link::BuildFrame(r.Live()), next}));
        EXPECT_EQ(assembler.FReciveSL.Count(), 0) << bar;
        EXPECT_EQ(sinks.rows.size(), 1u) << bar;
    }
}

TEST_F(Live, NotFiniteMainValueIsShownButNeverRecorded) {
    ribbon.tabFunction.SetActive(true);
    const struct {
        float value;
        uint8_t format;
        const char* text;
    } cases[] = {
        {kNaN, 0x30, "NAN"},
        {kInf, 0x00, "INF"},
        {-kInf, 0x20, "-INF"},
        {kNaN, 0x31, "OL"},  // a state hides the value anyway
    };
    for (const auto& c : cases) {
        Reading r;
        r.main = c.value;
        r.mainFormat = c.format;
        // With a bar value present the gauge is drawn from the main value, so a NaN or infinity
        // would reach RedEnd if it were not replaced by 0.
        r.bar = 1.0f;
        FeedLive(r);
        EXPECT_EQ(lcd.lblMainValue.Caption(), c.text);
        EXPECT_EQ(state.FMainValue, 0);
        EXPECT_EQ(lcd.Series1.RedEnd(), 0);
        EXPECT_TRUE(sinks.rows.empty()) << c.text;
        EXPECT_TRUE(sinks.points.empty()) << c.text;
    }
    // An ordinary reading is recorded again at once; the values before leave nothing behind that
    // blocks it.
    Reading r;
    FeedLive(r);
    EXPECT_EQ(sinks.rows.size(), 1u);
}

TEST_F(Live, NotFiniteAuxiliaryValue) {
    Reading r;
    r.aux = Reading::Aux{kNaN, 0x20, 18};
    FeedLive(r);
    EXPECT_EQ(lcd.lblAuxValue.Caption(), "NAN");
    EXPECT_EQ(state.FAuxValue, 0);
    // The row depends on the main value being a number; the auxiliary value goes in with the text
    // "NAN".
    ASSERT_EQ(sinks.rows.size(), 1u);
    EXPECT_EQ(sinks.rows[0].auxText, "NAN");
}

TEST_F(Live, SignallingNaNFromTheMeterIsHarmless) {
    // A signalling NaN pattern and the largest finite single.
    Feed(Cat({{0x02, 0x00, 0x01, 0x02, 0x01}, {0x01, 0x00, 0x80, 0x7F}, {0x00, 0x00}}));
    EXPECT_EQ(lcd.lblMainValue.Caption(), "NAN");
    Reading r;
    r.main = std::numeric_limits<float>::max();
    r.mainFormat = 0x00;
    FeedLive(r);
    // With no decimals the text has up to 15 significant digits and an exponent. The value is huge
    // but finite, so it makes the one row of this test.
    EXPECT_EQ(lcd.lblMainValue.Caption(), "3.40282346638529E38");
    ASSERT_EQ(sinks.rows.size(), 1u);
}

}  // namespace
}  // namespace ohmwise::decode::testing
