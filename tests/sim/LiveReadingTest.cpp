// The live stream: its pace, the readings' fields and every status flag.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "tests/sim/MeterFixture.h"

namespace ohmwise::sim::testing {
namespace {

using Stream = MeterTest;

// The payload is command 0x01 and the function code. Framing adds the length and the checksum, so
// code 0x1E travels as AB CD 04 00 01 1E 23 00, because 04 + 00 + 01 + 1E = 23 (hex).
Bytes SelectFunction(uint8_t code) {
    return link::BuildFrame({0x01, code});
}
// Ranges count from 1. Range 0 hands the choice back to auto ranging, and a function without
// ranges refuses both forms.
Bytes SelectRange(uint8_t range) {
    return link::BuildFrame({0x02, range});
}
// Sending this frame again while the mode is on steps to the next statistic instead of leaving.
// Leaving takes the same command with argument 0, as in the frame below.
const Bytes kMaxMin{0xAB, 0xCD, 0x04, 0x00, 0x05, 0x01, 0x0A, 0x00};
const Bytes kMaxMinLeave{0xAB, 0xCD, 0x04, 0x00, 0x05, 0x00, 0x09, 0x00};
const Bytes kPeak{0xAB, 0xCD, 0x04, 0x00, 0x06, 0x01, 0x0B, 0x00};
const Bytes kPeakLeave{0xAB, 0xCD, 0x04, 0x00, 0x06, 0x00, 0x0A, 0x00};
// The reference is a little-endian single: 00 00 C0 3F is 0x3FC00000, or 1.5. The length 8 covers
// six payload bytes and the two checksum bytes, and the sum 0x010C goes out low byte first.
const Bytes kRelative1p5{0xAB, 0xCD, 0x08, 0x00, 0x04, 0x01, 0x00, 0x00, 0xC0, 0x3F, 0x0C, 0x01};
const Bytes kQuitRelative{0xAB, 0xCD, 0x04, 0x00, 0x04, 0x00, 0x08, 0x00};
const Bytes kHzKey{0xAB, 0xCD, 0x04, 0x00, 0x03, 0x5A, 0x61, 0x00};

// Byte 4 follows the two header bytes and the two length bytes and tells the kinds of frame apart.
// Acknowledgements carry 0x01 there, so they do not count as readings.
size_t LiveCount(const Frames& frames) {
    return size_t(std::count_if(frames.begin(), frames.end(),
                                [](const Bytes& f) { return f.at(4) == 0x02; }));
}

TEST_F(Stream, StartsWithTheAcknowledgementAndKeepsItsPeriod) {
    Start();
    // Start() has already taken the reading sent together with the acknowledgement, so the next
    // one is not due until a full period later.
    EXPECT_TRUE(Advance(99ms).empty());
    EXPECT_EQ(LiveCount(Advance(1ms)), 1u);    // 100 ms
    // This poll ends at 350 ms, between two due times. The reading at 400 ms then shows that the
    // schedule counts from the start of the stream and not from the latest poll.
    EXPECT_EQ(LiveCount(Advance(250ms)), 2u);  // 200 and 300 ms
    EXPECT_EQ(LiveCount(Advance(50ms)), 1u);   // 400 ms
    // The reading due at 400 ms is already out, so the acknowledgement must be the only frame at
    // this moment.
    EXPECT_EQ(Send(kPauseStream), Frames{kOk});
    EXPECT_TRUE(Advance(1s).empty());
    EXPECT_FALSE(meter->Streaming());
}

TEST_F(Stream, StartingARunningStreamKeepsItsPace) {
    Start();
    now += 50ms;
    EXPECT_EQ(Send(kStartStream), Frames{kOk});  // no extra reading
    // The reading stays due at 100 ms after the first start. Had the second start begun a new
    // period, it would come at 150 ms and this poll would be empty.
    EXPECT_EQ(LiveCount(Advance(50ms)), 1u);
}

TEST_F(Stream, PeriodIsAnOption) {
    meter = MakeMeter([](StandInMeterOptions& o) { o.streamPeriod = 250ms; });
    Start();
    EXPECT_TRUE(Advance(249ms).empty());
    EXPECT_EQ(LiveCount(Advance(1ms)), 1u);
}

TEST_F(Stream, ALongGapSendsABoundedBurstAndThenResumesThePace) {
    meter = MakeMeter([](StandInMeterOptions& o) { o.streamBurstLimit = 5; });
    Start();
    // At the default pace 100 readings fall due in 10 s, but only the five that the limit allows
    // are sent.
    EXPECT_EQ(LiveCount(Advance(10s)), 5u);
    // The surplus is dropped, not queued. If it were kept, this poll would deliver more of it
    // instead of nothing.
    EXPECT_TRUE(Advance(99ms).empty());
    EXPECT_EQ(LiveCount(Advance(1ms)), 1u);
}

TEST_F(Stream, TheSameSeedGivesTheSameReadingsAndAnotherSeedOthers) {
    auto twin = MakeMeter();
    auto other = MakeMeter([](StandInMeterOptions& o) { o.seed = 99; });
    // All three meters share the fixture's clock and start at the same moment, so in each pass of
    // the loop they are read at equal times and only the seed can make them differ.
    Start(*meter);
    Start(*twin);
    Start(*other);
    std::vector<float> mine, twins, others;
    for (int i = 0; i < 20; ++i) {
        now += 100ms;
        mine.push_back(Read(*meter).main);
        twins.push_back(Read(*twin).main);
        others.push_back(Read(*other).main);
    }
    EXPECT_EQ(mine, twins);
    EXPECT_NE(mine, others);
    // The value moves rather than standing still.
    EXPECT_GT(std::set<float>(mine.begin(), mine.end()).size(), 3u);
}

// What the console's range table says of each function's ranges: the upper
// limit and the unit code of range 1, 2, ..., with the unit's size in the
// function's smallest unit (kΩ: 1000 Ω).
struct RangeLimit {
    double upper;
    uint8_t unit;
    double scale = 1;
};

// Leaves the scale at 1, which is enough when a function's ranges share one unit, since their
// limits then compare directly.
std::vector<RangeLimit> SameUnit(uint8_t unit, std::initializer_list<double> uppers) {
    std::vector<RangeLimit> out;
    for (double u : uppers) out.push_back({u, unit});
    return out;
}

// Each row gets a new meter with its dial at the row's position, selects the function and checks
// ten readings. The flags tell what the reading contains: 0 an auxiliary value, 3 a bar graph, 8
// auto ranging.
TEST_F(Stream, EveryFunctionReadsInsideARangeOfItsOwn) {
    const std::vector<RangeLimit> ohms = {{600, 15},      {6, 16, 1e3}, {60, 16, 1e3},
                                          {600, 16, 1e3}, {6, 17, 1e6}, {60, 17, 1e6}};
    const std::vector<RangeLimit> farads = {{6, 22},      {60, 22},      {600, 22},
                                            {6, 23, 1e3}, {60, 23, 1e3}, {600, 23, 1e3},
                                            {6, 24, 1e6}, {60, 24, 1e6}};
    const std::vector<RangeLimit> hertz = {{60, 18},      {600, 18},      {6, 19, 1e3},
                                           {60, 19, 1e3}, {600, 19, 1e3}, {6, 20, 1e6},
                                           {60, 20, 1e6}};
    const struct {
        int dial;
        uint8_t code;
        std::vector<RangeLimit> ranges;  // empty: no range selection, no bar graph
        int auxUnit;                     // -1: no auxiliary reading
        int unit;                        // the unit when there is no range list
    } cases[] = {
        {1, 0x01, SameUnit(1, {6, 60, 600, 1000}), 18, 0},
        {2, 0x1E, SameUnit(1, {600, 1000}), 18, 0},
        {2, 0x03, SameUnit(1, {6, 60, 600, 1000}), 18, 0},
        {3, 0x02, SameUnit(0, {6, 60, 600, 1000}), -1, 0},
        {3, 0x04, SameUnit(2, {6, 60, 600, 1000}), -1, 0},
        {4, 0x05, SameUnit(3, {600}), -1, 0},
        {4, 0x06, SameUnit(4, {600}), 18, 0},
        {4, 0x07, SameUnit(5, {600}), -1, 0},
        {4, 0x08, {}, 26, 25},
        {4, 0x09, {}, 25, 26},
        {5, 0x0A, ohms, -1, 0},
        {5, 0x0B, farads, -1, 0},
        {5, 0x0C, SameUnit(28, {600}), -1, 0},
        {5, 0x0D, {}, -1, 27},
        {5, 0x0E, SameUnit(29, {6, 60}), -1, 0},
        {6, 0x0F, hertz, 21, 0},
        {7, 0x17, SameUnit(12, {6, 20}), -1, 0},
        {7, 0x18, SameUnit(13, {6, 20}), 18, 0},
        {7, 0x19, SameUnit(14, {6, 20}), -1, 0},
        {8, 0x14, SameUnit(9, {60, 600}), -1, 0},
        {8, 0x15, SameUnit(10, {60, 600}), 18, 0},
        {8, 0x16, SameUnit(11, {60, 600}), -1, 0},
        {9, 0x11, SameUnit(6, {600, 6000}), -1, 0},
        {9, 0x12, SameUnit(7, {600, 6000}), 18, 0},
        {9, 0x13, SameUnit(8, {600, 6000}), -1, 0},
        {9, 0x1D, {}, 21, 18},
        {10, 0x1B, SameUnit(12, {60, 600}), -1, 0},
        {10, 0x1C, SameUnit(13, {60, 600}), 18, 0},
        {11, 0x1A, {}, -1, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("function " + std::to_string(c.code));
        meter = MakeMeterOnDial(c.dial);
        // The function is selected before the stream starts, so the acknowledgement is the sole
        // answer and the first reading already belongs to this function.
        EXPECT_EQ(Send(SelectFunction(c.code)), Frames{kOk});
        Start();
        for (int i = 0; i < 10; ++i) {
            const Decoded r = Next();
            EXPECT_EQ(r.measure, c.code);
            // State is the low half of the format byte. It is 0 for a normal value and 1 for an
            // overload, which auto ranging must avoid here.
            EXPECT_EQ(r.State(), 0);
            EXPECT_EQ(r.Flag(0), c.auxUnit >= 0);
            if (r.aux) {
                EXPECT_EQ(r.aux->unit, c.auxUnit);
            }
            EXPECT_EQ(r.Flag(3), !c.ranges.empty());
            EXPECT_EQ(r.Flag(8), !c.ranges.empty());
            // Without a range list there is nothing to index below, so only the unit is compared
            // before the next reading.
            if (c.ranges.empty()) {
                EXPECT_EQ(r.mainUnit, c.unit);
                continue;
            }
            // These two have to be assertions that stop the test: the range is used as an index
            // less one, and a range of 0 would wrap round to a huge index.
            ASSERT_GE(r.range, 1);
            ASSERT_LE(r.range, c.ranges.size());
            const RangeLimit& range = c.ranges[r.range - 1u];
            EXPECT_EQ(r.mainUnit, range.unit);
            EXPECT_LT(std::abs(r.main), range.upper);
            // Auto ranging picks the smallest range that holds the value:
            // the one below would overload.
            if (r.range > 1) {
                // Both sides are brought to the function's smallest unit before comparing. A
                // resistance on range 2 (6 kΩ) must be at least 600 Ω * 0.999 = 599.4 Ω, so 0.5994
                // kΩ still passes. The factor leaves 0.1 % of slack at the boundary.
                const RangeLimit& below = c.ranges[r.range - 2u];
                EXPECT_GE(std::abs(r.main) * range.scale, below.upper * below.scale * 0.999);
            }
            ASSERT_TRUE(r.bar.has_value());
            EXPECT_EQ(*r.bar, r.main);
        }
    }
}

TEST_F(Stream, ReadingsShowTheDecimalsOfTheirRange) {
    const Decoded r = Start();  // 12.34 V shows on the 60 V range with two decimals
    EXPECT_EQ(r.range, 2);
    EXPECT_EQ(r.Decimals(), 2);
    // Rounding to hundredths must leave the value as it is. A reading with a third decimal, such
    // as 12.345, would change and fail.
    EXPECT_FLOAT_EQ(r.main, float(std::round(r.main * 100) / 100));
    // The signal moves around its nominal value, so 2.5 % either way is accepted, about 12.03 to
    // 12.65 V.
    EXPECT_NEAR(r.main, 12.34, 12.34 * 0.025);
}

TEST_F(Stream, ManualRangeClearsAutoAndCanOverload) {
    Start();
    // Range 4 reaches 1000 V and shows no decimals, so 12.34 V appears as a whole number near 12.
    EXPECT_EQ(Send(SelectRange(4)), Frames{kOk});
    Decoded r = Next();
    EXPECT_EQ(r.range, 4);
    EXPECT_FALSE(r.Flag(8));
    EXPECT_EQ(r.Decimals(), 0);
    EXPECT_NEAR(r.main, 12, 1);

    EXPECT_EQ(Send(SelectRange(1)), Frames{kOk});  // 12 V on the 6 V range
    r = Next();
    EXPECT_EQ(r.range, 1);
    EXPECT_EQ(r.State(), 1);  // "OL"
    // On overload the bar graph stops at the upper limit of the range, 6 V, although the signal is
    // about twice that.
    EXPECT_EQ(*r.bar, 6.0f);

    // Giving up the manual choice makes the meter pick again at once: 12 V does not fit range 1,
    // so it returns to range 2 and the overload ends.
    EXPECT_EQ(Send(SelectRange(0)), Frames{kOk});
    r = Next();
    EXPECT_TRUE(r.Flag(8));
    EXPECT_EQ(r.range, 2);
    EXPECT_EQ(r.State(), 0);
}

// The stream is not started here, so each command brings back one acknowledgement and nothing
// else.
TEST_F(Stream, FunctionsWithoutRangesRefuseRangeCommands) {
    meter = MakeMeterOnDial(4);
    EXPECT_EQ(Send(SelectFunction(0x08)), Frames{kOk});  // °C
    EXPECT_EQ(Send(SelectRange(1)), Frames{kNo});
    EXPECT_EQ(Send(SelectRange(0)), Frames{kNo});
    EXPECT_EQ(Send(SelectFunction(0x05)), Frames{kOk});  // mV DC: one range
    EXPECT_EQ(Send(SelectRange(1)), Frames{kOk});
    EXPECT_EQ(Send(SelectRange(2)), Frames{kNo});
}

// Tries every button at every dial position. Function 0x1A of position 11 has no row, so all the
// listed buttons are refused there.
TEST_F(Stream, FunctionsSwitchOnlyWithinTheDialPosition) {
    // Each function button's frame and the dial position of its group.
    const struct {
        Bytes frame;
        int dial;
    } buttons[] = {
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x01, 0x06, 0x00}, 1},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x1E, 0x23, 0x00}, 2},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x03, 0x08, 0x00}, 2},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x02, 0x07, 0x00}, 3},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x04, 0x09, 0x00}, 3},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x05, 0x0A, 0x00}, 4},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x06, 0x0B, 0x00}, 4},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x07, 0x0C, 0x00}, 4},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x08, 0x0D, 0x00}, 4},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x09, 0x0E, 0x00}, 4},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x1B, 0x20, 0x00}, 10},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x1C, 0x21, 0x00}, 10},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x0A, 0x0F, 0x00}, 5},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x0B, 0x10, 0x00}, 5},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x0C, 0x11, 0x00}, 5},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x0D, 0x12, 0x00}, 5},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x0E, 0x13, 0x00}, 5},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x0F, 0x14, 0x00}, 6},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x17, 0x1C, 0x00}, 7},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x18, 0x1D, 0x00}, 7},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x19, 0x1E, 0x00}, 7},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x14, 0x19, 0x00}, 8},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x15, 0x1A, 0x00}, 8},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x16, 0x1B, 0x00}, 8},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x11, 0x16, 0x00}, 9},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x12, 0x17, 0x00}, 9},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x13, 0x18, 0x00}, 9},
        {{0xAB, 0xCD, 0x04, 0x00, 0x01, 0x1D, 0x22, 0x00}, 9},
    };
    for (const auto& b : buttons) {
        // Byte 5 is the function code, right after the command byte 0x01.
        const uint8_t code = b.frame[5];
        SCOPED_TRACE("function " + std::to_string(code));
        for (int dial = kFirstDialPosition; dial <= kLastDialPosition; ++dial) {
            meter = MakeMeterOnDial(dial);
            // The function the dial position starts with is remembered, because a refused button
            // must leave it running.
            const uint8_t before = Start().measure;
            const bool here = dial == b.dial;
            EXPECT_EQ(Send(b.frame), Frames{here ? kOk : kNo}) << "dial " << dial;
            // The acknowledgement alone would not prove the switch, so the next reading has to
            // show the new function, or the old one after a refusal.
            EXPECT_EQ(Next().measure, here ? code : before) << "dial " << dial;
        }
    }
}

TEST_F(Stream, TurningTheDialChangesTheFunction) {
    EXPECT_EQ(Start().measure, 0x02);
    // The stream keeps running through a turn of the dial: Next() still finds exactly one reading,
    // now of the new position's function.
    EXPECT_TRUE(meter->TurnDial(5));
    EXPECT_EQ(meter->DialPosition(), 5);
    EXPECT_EQ(Next().measure, 0x0A);
    // Positions outside the dial return false and change nothing, so the reading after both
    // attempts is still 0x0A.
    EXPECT_FALSE(meter->TurnDial(0));
    EXPECT_FALSE(meter->TurnDial(kLastDialPosition + 1));
    EXPECT_EQ(Next().measure, 0x0A);
    EXPECT_TRUE(meter->TurnDial(kNcvDialPosition));
    EXPECT_EQ(Next().measure, 0x1A);
    EXPECT_EQ(Send(SelectFunction(0x02)), Frames{kNo});
}

TEST_F(Stream, TurningTheDialClearsTheModes) {
    Start();
    Send(kHold);
    Send(kMaxMin);
    meter->TurnDial(3);
    const Decoded r = Next();
    EXPECT_FALSE(r.Flag(5));
    EXPECT_FALSE(r.Flag(7));
    EXPECT_EQ(r.Aggregate(), "00");
    // Entering Max/Min had switched auto ranging off, so this flag shows that the turn restored it
    // as well.
    EXPECT_TRUE(r.Flag(8));
}

TEST_F(Stream, HoldFreezesTheShownValue) {
    Start();
    EXPECT_EQ(Send(kHold), Frames{kOk});
    // The first reading after the key press sets the value that the following ten must repeat
    // exactly. Readings still arrive at the normal pace while held.
    const Decoded held = Next();
    EXPECT_TRUE(held.Flag(7));
    for (int i = 0; i < 10; ++i) {
        const Decoded r = Next();
        EXPECT_TRUE(r.Flag(7));
        EXPECT_EQ(r.main, held.main);
        EXPECT_EQ(r.bar, held.bar);
    }
    // The same frame switches hold off again; there is no separate command for leaving.
    EXPECT_EQ(Send(kHold), Frames{kOk});
    std::set<float> values;
    for (int i = 0; i < 10; ++i) {
        const Decoded r = Next();
        EXPECT_FALSE(r.Flag(7));
        values.insert(r.main);
    }
    EXPECT_GT(values.size(), 1u);
}

// Two meters with the same seed measure the same signal, so one of them in a
// mode shows what the mode makes of the other's plain readings.
class Twins : public MeterTest {
protected:
    // The base class has already built `meter`, so both exist before either starts. Starting them
    // at the same clock value is what pairs their readings from then on.
    Twins() : plain(MakeMeter()) {
        Start(*meter);
        Start(*plain);
    }
    // Moves the clock once and reads both meters at that moment. Advancing with Next() instead
    // would leave `plain` a reading behind, and its next Read() would find two frames where it
    // expects one.
    std::pair<Decoded, Decoded> Both() {
        now += 100ms;
        return {Read(*meter), Read(*plain)};
    }
    std::unique_ptr<StandInMeter> plain;
};

TEST_F(Twins, RelativeShowsTheReadingMinusTheReference) {
    // Send() reaches only `meter`, so `plain` stays out of the mode and keeps giving the
    // unmodified signal.
    EXPECT_EQ(Send(kRelative1p5), Frames{kOk});
    for (int i = 0; i < 10; ++i) {
        const auto [relative, reading] = Both();
        EXPECT_TRUE(relative.Flag(4));
        EXPECT_FALSE(relative.Flag(8));  // the range stays while relative
        EXPECT_EQ(relative.range, reading.range);
        // Values have two decimals on this range, so rounding can shift a result by up to 0.005;
        // the rest is room for float error. A reading of 12.34 has to show as 10.84.
        EXPECT_NEAR(relative.main, reading.main - 1.5, 0.0051);
        EXPECT_EQ(*relative.bar, relative.main);
    }
    EXPECT_EQ(Send(kQuitRelative), Frames{kOk});
    const auto [after, reading] = Both();
    EXPECT_FALSE(after.Flag(4));
    EXPECT_TRUE(after.Flag(8));
    // An exact match shows that the mode changed only what was displayed and left the signal in
    // step with the twin.
    EXPECT_EQ(after.main, reading.main);
}

TEST_F(Twins, MaxMinStepsThroughMaxAvgMinOverTheReadingsSinceEntering) {
    EXPECT_EQ(Send(kMaxMin), Frames{kOk});
    // Collects the twin's readings from the moment of entering. It is not emptied when the
    // indicator steps, so the first AVG reading is the mean of four values: three taken under MAX
    // and its own.
    std::vector<double> seen;
    const struct {
        bool step;  // press "Max Min" before this reading
        const char* indicator;
    } sequence[] = {{false, "01"}, {false, "01"}, {false, "01"}, {true, "10"}, {false, "10"},
                    {true, "11"},  {false, "11"}, {true, "01"},  {false, "01"}};
    for (const auto& s : sequence) {
        if (s.step) {
            EXPECT_EQ(Send(kMaxMin), Frames{kOk});
        }
        const auto [shown, reading] = Both();
        seen.push_back(reading.main);
        EXPECT_TRUE(shown.Flag(5));
        EXPECT_FALSE(shown.Flag(8));
        ASSERT_EQ(shown.Aggregate(), s.indicator);
        // The indicator, already asserted, selects the statistic: "01" the largest, "11" the
        // smallest, and "10" the mean of everything seen so far.
        const double expected =
            shown.Aggregate() == "01" ? *std::max_element(seen.begin(), seen.end())
            : shown.Aggregate() == "11"
                ? *std::min_element(seen.begin(), seen.end())
                : std::accumulate(seen.begin(), seen.end(), 0.0) / double(seen.size());
        EXPECT_NEAR(shown.main, expected, 0.0051);
    }
    EXPECT_EQ(Send(kMaxMinLeave), Frames{kOk});
    const auto [after, reading] = Both();
    EXPECT_FALSE(after.Flag(5));
    EXPECT_EQ(after.Aggregate(), "00");
    EXPECT_TRUE(after.Flag(8));
    EXPECT_EQ(after.main, reading.main);
}

// Unlike Max/Min, this mode has no average: the indicator alternates between "01" and "11". The
// extremes likewise run on from the moment of entering.
TEST_F(Twins, PeakStepsBetweenMaxAndMin) {
    EXPECT_EQ(Send(kPeak), Frames{kOk});
    std::vector<double> seen;
    const struct {
        bool step;
        const char* indicator;
    } sequence[] = {{false, "01"}, {false, "01"}, {true, "11"}, {false, "11"}, {true, "01"}};
    for (const auto& s : sequence) {
        if (s.step) {
            EXPECT_EQ(Send(kPeak), Frames{kOk});
        }
        const auto [shown, reading] = Both();
        seen.push_back(reading.main);
        EXPECT_TRUE(shown.Flag(6));
        ASSERT_EQ(shown.Aggregate(), s.indicator);
        const auto [low, high] = std::minmax_element(seen.begin(), seen.end());
        // Wrapping the literal in std::string compares the characters; two plain character
        // pointers would compare addresses.
        EXPECT_NEAR(shown.main, s.indicator == std::string("01") ? *high : *low, 0.0051);
    }
    EXPECT_EQ(Send(kPeakLeave), Frames{kOk});
    const auto [after, reading] = Both();
    EXPECT_FALSE(after.Flag(6));
    EXPECT_EQ(after.Aggregate(), "00");
}

TEST_F(Stream, RelativeMaxMinAndPeakExcludeOneAnother) {
    const struct {
        const Bytes* active;
        const Bytes* refused;
    } cases[] = {
        {&kPeak, &kMaxMin},        {&kMaxMin, &kPeak},      {&kRelative1p5, &kMaxMin},
        {&kMaxMin, &kRelative1p5}, {&kPeak, &kRelative1p5}, {&kRelative1p5, &kPeak},
    };
    for (const auto& c : cases) {
        // A new meter per pair keeps the mode of the previous pair from causing the refusal.
        meter = MakeMeter();
        EXPECT_EQ(Send(*c.active), Frames{kOk});
        EXPECT_EQ(Send(*c.refused), Frames{kNo});
        EXPECT_EQ(Send(SelectRange(3)), Frames{kNo});  // the range is fixed meanwhile
        EXPECT_EQ(Send(SelectRange(0)), Frames{kNo});
    }
    // Leaving one lets the next in; leaving what is not on is harmless.
    EXPECT_EQ(Send(kMaxMinLeave), Frames{kOk});
    // The meter left over from the last pair is in relative mode. Leaving Max/Min was accepted
    // without effect, this command ends relative, and only then can Max/Min be entered.
    EXPECT_EQ(Send(kQuitRelative), Frames{kOk});
    EXPECT_EQ(Send(kMaxMin), Frames{kOk});
}

TEST_F(Stream, ManualRangeSurvivesLeavingAMode) {
    Start();
    // The range is pinned before the mode is entered, so leaving must bring back this choice. In
    // the twin tests the range was automatic beforehand, and there leaving sets flag 8 again.
    Send(SelectRange(3));
    Send(kPeak);
    Send(kPeakLeave);
    const Decoded r = Next();
    EXPECT_FALSE(r.Flag(8));
    EXPECT_EQ(r.range, 3);
}

TEST_F(Stream, AutomaticStoringAddsTheRelativeTimeAfterAuxAndBar) {
    // V~: auxiliary frequency and bar graph; no reading is dropped from the gaps.
    meter = MakeMeter([](StandInMeterOptions& o) {
        // The 2.5 s and 10 s gaps make 25 and 100 readings due, and the last frame must be the one
        // for the end of the gap. A low limit would cut the burst short.
        o.streamBurstLimit = 1000;
        o.dialPosition = 2;
    });
    Start();
    EXPECT_EQ(SendPayload({0x0C, 0x0A, 0x3C, 0x00}), Frames{kOk});
    now += 2500ms;
    const Frames frames = SplitFrames(meter->Transmit(now));
    ASSERT_FALSE(frames.empty());
    // The 29 bytes are 5 up to the code, 10 fixed field bytes, 6 auxiliary, 4 bar graph, 2
    // relative time and 2 checksum.
    const Bytes& frame = frames.back();  // due at 2.5 s
    // Flags 0, 1 and 3: aux at 15-20, bar at 21-24, relative time at 25-26.
    ASSERT_EQ(frame.size(), 29u);
    EXPECT_EQ(frame[5] & 0x0B, 0x0B);
    EXPECT_EQ(frame[20], 18);  // aux unit Hz
    EXPECT_EQ(SingleAt(frame, 21), SingleAt(frame, 9));
    // The time is little-endian in whole seconds since storing began, rounded down: 2.5 s gives 2,
    // and 12.5 s below gives 12.
    EXPECT_EQ(frame[25] | frame[26] << 8, 2);

    now += 10s;
    EXPECT_EQ(Decode(SplitFrames(meter->Transmit(now)).back()).relTime, 12);
    EXPECT_EQ(Send(kCloseAutoSave), Frames{kOk});
    const Decoded after = Next();
    EXPECT_FALSE(after.Flag(1));
    EXPECT_FALSE(after.relTime.has_value());
}

TEST_F(Stream, WarningComesOnAtDangerousVoltages) {
    meter = MakeMeterOnDial(2);  // mains
    // Flag 9 is bit 1 of the second status byte, and the very first reading must already carry it.
    EXPECT_TRUE(Start().Flag(9));
    meter = MakeMeterOnDial(3);  // 12 V DC
    EXPECT_FALSE(Start().Flag(9));
}

TEST_F(Stream, HzKeySwapsFrequencyAndDuty) {
    meter = MakeMeterOnDial(6);
    Decoded r = Start();
    EXPECT_EQ(r.mainUnit, 19);  // kHz
    ASSERT_TRUE(r.aux);
    EXPECT_EQ(r.aux->unit, 21);
    // The key exchanges main and auxiliary values together with their units, and the bar graph
    // disappears while duty is the main value. A second press restores the first arrangement.
    EXPECT_EQ(Send(kHzKey), Frames{kOk});
    r = Next();
    EXPECT_EQ(r.mainUnit, 21);
    EXPECT_NEAR(r.main, 50, 2);
    ASSERT_TRUE(r.aux);
    EXPECT_EQ(r.aux->unit, 19);
    EXPECT_FALSE(r.bar.has_value());
    EXPECT_EQ(Send(kHzKey), Frames{kOk});
    EXPECT_EQ(Next().mainUnit, 19);
}

TEST_F(Stream, PulseOutputShowsItsSettings) {
    meter = MakeMeterOnDial(9);
    // 2000 Hz, 25 %
    EXPECT_EQ(SendPayload({0x14, 0x00, 0x00, 0xFA, 0x44, 0x00, 0x00, 0xC8, 0x41}), Frames{kOk});
    // The settings were accepted while another function was active, and they must survive the
    // switch to the output function.
    EXPECT_EQ(Send(SelectFunction(0x1D)), Frames{kOk});
    const Decoded r = Start();
    EXPECT_EQ(r.measure, 0x1D);
    // Exact equality is right here: the output shows its set value without the movement that
    // measured signals have.
    EXPECT_EQ(r.main, 2000.0f);
    EXPECT_EQ(r.mainUnit, 18);
    ASSERT_TRUE(r.aux);
    EXPECT_EQ(r.aux->value, 25.0f);
    // No modes on an output.
    EXPECT_EQ(Send(kMaxMin), Frames{kNo});
    EXPECT_EQ(Send(kRelative1p5), Frames{kNo});
}

}  // namespace
}  // namespace ohmwise::sim::testing
