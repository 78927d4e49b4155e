#pragma once
// One meter behind one cable, without a window: the reading state and the
// models the decoders write, the receive path (pump, assembler, dispatcher,
// decoders, acknowledgements), the device selector that reaches the cable
// and the meter commands that drive it. Built and torn down here, in one
// order, for the console and the logger alike; what a reading becomes beyond
// the models (a table row, a chart point, a logged line) is up to the sinks
// and the listener the owner hands in.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "control/MeterCommands.h"
#include "decode/Acknowledgements.h"
#include "decode/Decoders.h"
#include "decode/LcdModel.h"
#include "decode/Reading.h"
#include "decode/ReadingState.h"
#include "decode/RecordSink.h"
#include "decode/RibbonModel.h"
#include "decode/StatusPanels.h"
#include "link/DebugView.h"
#include "link/FrameAssembler.h"
#include "link/FrameDispatcher.h"
#include "session/ReceivePump.h"
#include "transport/uDeviceSelector.h"

namespace ohmwise::session {

struct SessionOptions {
    // Where recorded readings go; null: nowhere (the logger keeps no table
    // and draws no chart).
    decode::RecordSink* records = nullptr;
    decode::TrendSink* trend = nullptr;
    // The option "Skip Repeat Reading"; unset is off.
    std::function<bool()> skipRepeat = {};
    decode::NumberLocale locale = {};
    decode::Clock clock = {};                   // unset: the system clock
    decode::LocalTimeConverter localTime = {};  // unset: the process's time zone
    // Section "Text" of the language file, for the meter's acknowledgements.
    decode::Acknowledgements::Translator translate = {};
    // Each live reading taken, number or state.
    std::function<void(const decode::Reading&)> liveReading = {};
    // Each whole frame the cable brought whose checksum holds, header to
    // checksum, just before its decoder reads it: what a remote console
    // is sent.
    std::function<void(std::span<const uint8_t> frame)> frameTaken = {};
    // The chips' backends; unset: the real ones (tests put fakes in).
    transport::TBackendFactory backends = {};
};

class MeterSession {
public:
    explicit MeterSession(SessionOptions options = {});
    ~MeterSession();
    MeterSession(const MeterSession&) = delete;
    MeterSession& operator=(const MeterSession&) = delete;

    // "Conn": opens a cable (the selector asks which when there are several)
    // and starts the meter's stream and the frame timer; false when no cable
    // could be opened. The frame counters start again from 0.
    bool Connect();
    // Opens this cable; the bytes of a connection that ended are dropped.
    bool Open(const transport::THIDDeviceInfo& cable);
    // Closes the cable; the hand-overs still pending are served first.
    void Close();

    decode::ReadingState& State() { return state_; }
    const decode::ReadingState& State() const { return state_; }
    decode::StatusPanels& Status() { return StatusBar1; }
    link::DebugChannel& Debug() { return debug_; }
    link::FrameAssembler& Assembler() { return assembler_; }
    link::FrameDispatcher& Dispatcher() { return dispatcher_; }
    decode::Acknowledgements& Acks() { return acks_; }
    decode::LcdModel& Lcd() { return lcd_; }
    decode::RibbonModel& Ribbon() { return ribbon_; }
    ReceivePump& Pump() { return pump_; }
    transport::TDeviceSelector& DeviceSelector1() { return DeviceSelector1_; }
    control::MeterCommands& Commands() { return commands_; }

private:
    decode::ReadingState state_;
    decode::StatusPanels StatusBar1;
    link::DebugChannel debug_;
    decode::LcdModel lcd_;
    decode::RibbonModel ribbon_;
    link::FrameAssembler assembler_{&debug_};
    link::FrameDispatcher dispatcher_;
    decode::Acknowledgements acks_;
    decode::Decoders decoders_;
    ReceivePump pump_;
    // Closed before the pump and the decoders go: a close serves the
    // hand-overs still pending.
    transport::TDeviceSelector DeviceSelector1_;
    control::MeterCommands commands_;
};

}  // namespace ohmwise::session
