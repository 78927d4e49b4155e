/*
 * Lets tests drive MainCore without a serial port or a running timer. Receive hands raw bytes to
 * the core, and a call of tmr1Timer stands for one timer tick that works on the queue. Tests then
 * look at the queue text, the core's fields or the recorded frames. RecordingDebugView is
 * separate: the fixture does not attach it to the core.
 */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "link/LinkFrame.h"
#include "link/MainCore.h"

namespace ohmwise::link::testing {

using Bytes = std::vector<uint8_t>;

// Records everything the receive path writes to the debug window.
struct RecordingDebugView : DebugView {
    // The SetLines calls replace a whole list, while the Add calls append and so keep the order of
    // arrival.
    std::vector<std::string> mmo1, mmo2, mmo3, mmo4, mmo5;
    // Holds the latest text of each panel, and no entry for a panel that was never set.
    std::map<int, std::string> stat1, stat2;
    void mmo1SetLines(const std::vector<std::string>& l) override { mmo1 = l; }
    void mmo2Add(const std::string& l) override { mmo2.push_back(l); }
    void mmo3Add(const std::string& l) override { mmo3.push_back(l); }
    void mmo4SetLines(const std::vector<std::string>& l) override { mmo4 = l; }
    void mmo5Add(const std::string& l) override { mmo5.push_back(l); }
    void stat1SetPanel(int p, const std::string& t) override { stat1[p] = t; }
    void stat2SetPanel(int p, const std::string& t) override { stat2[p] = t; }
};

// A core whose decoders record the frames they are handed.
class CoreTest : public ::testing::Test {
protected:
    CoreTest() {
        for (int code : {2, 3, 72}) {
            // The text is copied at the moment of the call, so later frames cannot alter what was
            // recorded. Capturing this is fine because core is a member and goes away with the
            // fixture.
            core.SetFrameHandler(code, [this] { dispatched.push_back(core.FAnalySL.JoinedText()); });
        }
        // Wraps the key, so "Message5" shows as "T(Message5)" and a test can see which text was
        // asked for.
        core.Translate = [](std::string_view key) { return "T(" + std::string(key) + ")"; };
    }

    void Receive(const Bytes& chunk) {
        core.CP21101ReceiveData(chunk.data(), static_cast<int32_t>(chunk.size()));
    }
    void Receive(std::initializer_list<uint8_t> chunk) { Receive(Bytes(chunk)); }
    std::string Queue() const { return core.FReciveSL.JoinedText(); }
    // Ticks until the queue stops changing, as the 10 ms timer would.
    void TickUntilIdle(int maxTicks = 1000) {
        for (int i = 0; i < maxTicks && !core.FReciveSL.Empty(); ++i) {
            const std::string before = Queue();
            core.tmr1Timer();
            // A tick that leaves the queue as it was means the core is waiting for more bytes, and
            // further ticks would not help.
            if (Queue() == before) break;
        }
    }

    MainCore core;
    std::vector<std::string> dispatched;
};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace ohmwise::link::testing
