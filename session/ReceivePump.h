#pragma once
// Moves the cable's bytes along the reading's path on the main thread:
// chunk -> FrameAssembler -> FrameDispatcher -> the decoder of its code.
// It owns the frame timer `tmr1`, which takes one frame per tick while bytes
// wait, and the debug output that follows each frame.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <span>

#include "decode/ReadingState.h"
#include "link/DebugView.h"
#include "link/FrameAssembler.h"
#include "link/FrameDispatcher.h"

namespace ohmwise::session {

class ReceivePump : public QObject {
public:
    // `frameTaken` (may be empty) sees each whole frame before its decoder.
    ReceivePump(link::FrameAssembler& assembler, const link::FrameDispatcher& dispatcher,
                decode::ReadingState& state, link::DebugChannel& debug,
                std::function<void(std::span<const uint8_t> frame)> frameTaken = {});

    // A chunk the cable delivered (`DeviceSelector1ReadyRead`).
    void OnChunk(const uint8_t* data, int32_t length);
    // One frame tick: takes at most one frame out of the queue and dispatches it.
    void tmr1Timer();
    // For a reader on this thread, with the frame timer off: takes every
    // whole frame waiting now.
    void TakeWaitingFrames();
    // Frames are taken only while enabled (from "Conn" on).
    void EnableFrameTimer(bool on);
    bool FrameTimerEnabled() const { return enabled_; }

private:
    void Tick();
    void WriteDebugAfterFrame();
    void WriteCounters();

    link::FrameAssembler& assembler_;
    const link::FrameDispatcher& dispatcher_;
    decode::ReadingState& state_;
    link::DebugChannel& debug_;
    std::function<void(std::span<const uint8_t> frame)> frameTaken_;
    QTimer tmr1;
    bool enabled_ = false;
    bool firstTickPosted_ = false;  // the first tick for the latest chunk is on its way
};

}  // namespace ohmwise::session
