#pragma once
// The reading state with the decoders plugged in, fake record and trend sinks that log
// every call, and builders for the payloads the meter sends. Frames go in as
// bytes through the receive queue and the frame tick.

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/Decoders.h"
#include "decode/ReadingState.h"
#include "link/FrameAssembler.h"
#include "link/FrameDispatcher.h"
#include "link/LinkFrame.h"

namespace ohmwise::decode::testing {

using Bytes = std::vector<uint8_t>;

struct RecordedRow {
    WallClock::time_point stamp;
    int32_t rangeMin, rangeMax;
    std::string mainText, mainUnit;
    bool auxPresent;
    std::string auxText, auxUnit, remark;
};

struct RecordedPoint {
    double x, y;
    std::string label;
    bool follow;
};

// Calls in order, so that tests can see that the axis follows the range
// before the point arrives.
struct FakeSinks : RecordSink, TrendSink {
    std::vector<RecordedRow> rows;
    std::vector<decode::Reading> readings;  // as the table was handed them
    std::vector<RecordedPoint> points;
    std::vector<std::string> calls;
    std::vector<std::pair<double, double>> axisLimits;
    std::function<void()> onAppend;

    int32_t AppendRecord(const decode::Reading& r) override {
        if (onAppend) onAppend();
        rows.push_back({r.stamp, r.rangeMin, r.rangeMax, r.mainText, r.mainUnit, r.auxPresent,
                        r.auxText, r.auxUnit, r.remark});
        readings.push_back(r);
        calls.push_back("append");
        return static_cast<int32_t>(rows.size());
    }
    void AddTrendPoint(double x, double y, std::string_view label, bool follow) override {
        points.push_back({x, y, std::string(label), follow});
        calls.push_back("point");
    }
    void SetLeftAxisLimits(double minimum, double maximum) override {
        axisLimits.emplace_back(minimum, maximum);
        calls.push_back("axis");
    }
    void ClearSeries() override {
        points.clear();
        calls.push_back("clear");
    }
};

inline Bytes F32(float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A reading as the meter encodes it; the presence flags 0, 1 and 3 follow
// from the optional fields.
struct Reading {
    uint8_t statusA = 0;
    uint8_t statusB = 0x01;  // automatic range
    uint8_t measure = 2;     // VDC
    uint8_t range = 1;
    float main = 1.25f;
    uint8_t mainFormat = 0x30;  // three decimals, a number
    uint8_t mainUnit = 0;       // VDC
    struct Aux {
        float value;
        uint8_t format;
        uint8_t unit;
    };
    std::optional<Aux> aux;
    std::optional<float> bar;
    std::optional<uint16_t> relSeconds;

    uint8_t StatusA() const {
        return static_cast<uint8_t>(statusA | (aux ? 0x01 : 0) | (relSeconds ? 0x02 : 0) |
                                    (bar ? 0x08 : 0));
    }
    // Status bytes through the main unit; `code` 02 live, 03 with the four
    // unread bytes of a stored record.
    Bytes Fields() const {
        Bytes b = Cat({{StatusA(), statusB, measure, range}, F32(main), {mainFormat, mainUnit}});
        if (aux) b = Cat({b, F32(aux->value), {aux->format, aux->unit}});
        if (bar) b = Cat({b, F32(*bar)});
        return b;
    }
    Bytes Live() const {
        Bytes b = Cat({{0x02}, Fields()});
        if (relSeconds) b = Cat({b, {uint8_t(*relSeconds), uint8_t(*relSeconds >> 8)}});
        return b;
    }
    Bytes Stored() const { return Cat({{0x03, 0x11, 0x22, 0x33, 0x44}, Fields()}); }
};

inline NumberLocale PointLocale() {
    return {};
}
inline NumberLocale CommaLocale() {
    return {",", ".", "-"};
}

// 2024-03-05 14:07:09 UTC.
inline WallClock::time_point FixedNow() {
    return WallClock::time_point(std::chrono::seconds(1709647629));
}

class DecodeTest : public ::testing::Test {
protected:
    // The main window resets the panel when it is created.
    DecodeTest() {
        lcd.ResetLcd();
        Build(PointLocale());
    }

    void Build(NumberLocale locale) {
        decoders.reset();
        decoders = std::make_unique<Decoders>(DecoderDeps{
            .state = state,
            .dispatcher = dispatcher,
            .lcd = lcd,
            .ribbon = ribbon,
            .records = &sinks,
            .trend = &sinks,
            .skipRepeat = [this] { return skipRepeat; },
            .locale = std::move(locale),
            .clock = [this] { return now; },
            .localTime = FixedOffsetZone(std::chrono::seconds(0)),
            .liveReading =
                [this](const decode::Reading& reading) {
                    if (liveReading) liveReading(reading);
                },
        });
    }

    // One chunk in, one tick out, as the frame timer takes frames: the
    // values of the last reading cleared, a frame that cannot be read
    // costing the queue.
    void FeedBytes(const Bytes& bytes) {
        (void)assembler.Append(bytes);
        state.ClearValues();
        try {
            const link::AssembledFrame next = assembler.Next();
            if (next.status == link::FrameStatus::Frame) {
                state.Fframe_Code = link::FrameDispatcher::CodeOf(next.frame);
                (void)dispatcher.Dispatch(next.frame);
            }
        } catch (const std::exception&) {
            assembler.Clear();
        }
    }
    void Feed(const Bytes& payload) { FeedBytes(link::BuildFrame(payload)); }
    void FeedLive(const Reading& r) { Feed(r.Live()); }
    void FeedStored(const Reading& r) { Feed(r.Stored()); }

    // The labels of the panel that are shown, by name.
    std::vector<std::string> VisibleLabels() const {
        std::vector<std::string> names;
        for (const LcdElementDesign& d : LcdModel::Elements()) {
            if (d.kind == LcdElementKind::Label && (lcd.*d.member).Visible()) {
                names.emplace_back(d.name);
            }
        }
        return names;
    }

    decode::ReadingState state;
    link::FrameAssembler assembler;
    link::FrameDispatcher dispatcher;
    LcdModel lcd;
    RibbonModel ribbon;
    FakeSinks sinks;
    bool skipRepeat = false;
    // Hears each live reading the decoders take.
    std::function<void(const decode::Reading&)> liveReading;
    WallClock::time_point now = FixedNow();
    std::unique_ptr<Decoders> decoders;
};

}  // namespace ohmwise::decode::testing
