#pragma once
// The reading's path from chunks to handlers, as a meter session assembles
// it: pump, assembler, dispatcher, the acknowledgement decoder and the state,
// with handlers for codes 2, 3 and 72 that record the frames they are handed.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "decode/ReadingState.h"
#include "decode/StatusPanels.h"
#include "link/FrameAssembler.h"
#include "link/FrameDispatcher.h"
#include "link/LinkFrame.h"
#include "session/MeterSession.h"

namespace ohmwise::link::testing {

using Bytes = std::vector<uint8_t>;

// Records everything the receive path writes to the debug window.
struct RecordingDebugView : DebugView {
    std::vector<std::string> mmo1, mmo2, mmo3, mmo4, mmo5;
    std::map<int, std::string> stat1, stat2;
    void mmo1SetLines(const std::vector<std::string>& l) override { mmo1 = l; }
    void mmo2Add(const std::string& l) override { mmo2.push_back(l); }
    void mmo3Add(const std::string& l) override { mmo3.push_back(l); }
    void mmo4SetLines(const std::vector<std::string>& l) override { mmo4 = l; }
    void mmo5Add(const std::string& l) override { mmo5.push_back(l); }
    void stat1SetPanel(int p, const std::string& t) override { stat1[p] = t; }
    void stat2SetPanel(int p, const std::string& t) override { stat2[p] = t; }
};

// A meter session as the programs build it; its parts under the names the
// tests use. The acknowledgement handler also keeps its frame.
struct ReceiveRig {
    ReceiveRig() {
        dispatcher.SetHandler(1, [this](const ByteTextList& frame) {
            FAnalySL = frame;
            session.Acks().HandleAck(frame);
        });
    }

    void Receive(const uint8_t* data, int32_t length) { pump.OnChunk(data, length); }
    // A handler for `code` that also keeps its frame in FAnalySL.
    void SetHandler(int code, std::function<void()> handler) {
        dispatcher.SetHandler(code, [this, handler = std::move(handler)](const ByteTextList& f) {
            FAnalySL = f;
            if (handler) handler();
        });
    }

    std::function<std::string(std::string_view)> Translate;
    session::MeterSession session{{
        .translate = [this](std::string_view key) { return Translate ? Translate(key) : ""; },
    }};
    DebugChannel& debug = session.Debug();
    FrameAssembler& assembler = session.Assembler();
    FrameDispatcher& dispatcher = session.Dispatcher();
    decode::ReadingState& state = session.State();
    decode::StatusPanels& StatusBar1 = session.Status();
    session::ReceivePump& pump = session.Pump();
    ByteTextList FAnalySL;  // the last frame a handler was handed
};

class CoreTest : public ::testing::Test {
protected:
    CoreTest() {
        for (int code : {2, 3, 72}) {
            core.SetHandler(code, [this] { dispatched.push_back(core.FAnalySL.JoinedText()); });
        }
        core.Translate = [](std::string_view key) { return "T(" + std::string(key) + ")"; };
    }

    void Receive(const Bytes& chunk) {
        core.Receive(chunk.data(), static_cast<int32_t>(chunk.size()));
    }
    void Receive(std::initializer_list<uint8_t> chunk) { Receive(Bytes(chunk)); }
    std::string Queue() const { return core.assembler.FReciveSL.JoinedText(); }
    // Ticks until the queue stops changing, as the 10 ms timer would.
    void TickUntilIdle(int maxTicks = 1000) {
        for (int i = 0; i < maxTicks && !core.assembler.FReciveSL.Empty(); ++i) {
            const std::string before = Queue();
            core.pump.tmr1Timer();
            if (Queue() == before) break;
        }
    }

    ReceiveRig core;
    std::vector<std::string> dispatched;
};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace ohmwise::link::testing
