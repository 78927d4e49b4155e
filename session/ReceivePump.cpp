#include "session/ReceivePump.h"

#include <cstdio>
#include <span>

namespace ohmwise::session {

namespace {

constexpr int kFrameTimerMs = 10;

std::string Fixed2(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

}  // namespace

ReceivePump::ReceivePump(link::FrameAssembler& assembler, const link::FrameDispatcher& dispatcher,
                         decode::ReadingState& state, link::DebugChannel& debug,
                         std::function<void(std::span<const uint8_t> frame)> frameTaken)
    : assembler_(assembler),
      dispatcher_(dispatcher),
      state_(state),
      debug_(debug),
      frameTaken_(std::move(frameTaken)) {
    tmr1.setInterval(kFrameTimerMs);
    connect(&tmr1, &QTimer::timeout, this, [this] {
        tmr1Timer();
        if (assembler_.FReciveSL.Empty()) tmr1.stop();
    });
}

// An idle frame timer would take the chunk's frame one tick later, waking
// the main thread a second time for every reading: the first tick is
// posted instead, and runs in the same turn of the event loop, once the
// reader's hand-over has returned. The timer goes on only while bytes are
// left.
void ReceivePump::OnChunk(const uint8_t* data, int32_t length) {
    const bool bytes = data != nullptr && length > 0;
    (void)assembler_.Append(bytes ? std::span(data, static_cast<size_t>(length))
                                  : std::span<const uint8_t>());
    if (!enabled_ || tmr1.isActive() || assembler_.FReciveSL.Empty() || firstTickPosted_) return;
    firstTickPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            firstTickPosted_ = false;
            // A tick under way (a dialog of a handler runs its own event
            // loop) turned the timer off: the bytes wait for it.
            if (enabled_ && !tmr1.isActive() && !assembler_.FReciveSL.Empty()) {
                tmr1Timer();
                if (assembler_.FReciveSL.Empty()) tmr1.stop();
            }
        },
        Qt::QueuedConnection);
}

// An enabled frame timer ticks only while bytes wait in the receive queue: a
// tick of an empty queue does nothing, and a hundred idle wake-ups a second
// would cost more than the readings themselves.
void ReceivePump::EnableFrameTimer(bool on) {
    enabled_ = on;
    if (on && !assembler_.FReciveSL.Empty()) {
        tmr1.start();
    } else {
        tmr1.stop();
    }
}

void ReceivePump::TakeWaitingFrames() {
    while (!assembler_.FReciveSL.Empty()) {
        const int before = assembler_.FReciveSL.Count();
        tmr1Timer();
        if (assembler_.FReciveSL.Count() == before) return;  // no whole frame yet
    }
}

void ReceivePump::tmr1Timer() {
    if (assembler_.FReciveSL.Empty()) return;
    state_.ClearValues();
    // Off for the length of a tick, so that a handler's dialog, which runs
    // its own event loop, starts no tick inside this one.
    const bool enabled = enabled_;
    EnableFrameTimer(false);
    debug_.FIsDebug = debug_.view != nullptr;
    try {
        Tick();
    } catch (const std::exception&) {
        // A frame that cannot be read (a code that is no decimal number, a
        // decoder running past a short frame) costs the whole queue, silently.
        assembler_.Clear();
    }
    if (link::DebugView* view = debug_.Active()) {
        view->stat2SetPanel(0, "FReciveSL.Count:" + std::to_string(assembler_.FReciveSL.Count()));
        WriteCounters();
    }
    EnableFrameTimer(enabled);
}

void ReceivePump::Tick() {
    const link::AssembledFrame next = assembler_.Next();
    if (next.status != link::FrameStatus::Frame) return;
    if (frameTaken_) frameTaken_(next.frame.Bytes());
    // The code is known before its handler runs: a handler's dialog and the
    // commands it lets a person give see which reply is being read.
    state_.Fframe_Code = link::FrameDispatcher::CodeOf(next.frame);
    (void)dispatcher_.Dispatch(next.frame);
    if (debug_.Active() != nullptr) WriteDebugAfterFrame();
}

void ReceivePump::WriteCounters() {
    link::DebugView* view = debug_.Active();
    view->stat1SetPanel(1, "AnalySis ABCD Count:" + std::to_string(assembler_.FAnalySisCount));
    view->stat1SetPanel(2, "No_AnalySisCount:" +
                               std::to_string(assembler_.FRecivecount - assembler_.FAnalySisCount));
}

void ReceivePump::WriteDebugAfterFrame() {
    ++assembler_.FAnalySisCount;
    WriteCounters();
    debug_.Active()->mmo4SetLines({
        "M_Code:" + std::to_string(state_.FMeasure_Code),
        "R_Code:" + std::to_string(state_.FRange_Code),
        "FBarValue:" + Fixed2(state_.FBarValue),
        "FMainUnitCOde:" + std::to_string(state_.FMainUnit_Code),
    });
}

}  // namespace ohmwise::session
