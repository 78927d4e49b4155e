#pragma once
// The GUI-free heart of the main window: the reading state that the decoders
// and the command handlers share, the receive queue with its frame tick, and
// the dispatch of verified frames. `TMainFrm` owns one and forwards its
// handlers here; tests drive it with bytes and read the state.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/ByteTextList.h"
#include "link/Notifier.h"

namespace ohmwise::link {

// The debug information window as the receive path writes to it. While none
// is attached the receive path produces no debug output at all.
class DebugView {
public:
    virtual ~DebugView() = default;
    virtual void mmo1SetLines(const std::vector<std::string>& lines) = 0;
    virtual void mmo2Add(const std::string& line) = 0;
    virtual void mmo3Add(const std::string& line) = 0;
    virtual void mmo4SetLines(const std::vector<std::string>& lines) = 0;
    virtual void mmo5Add(const std::string& line) = 0;
    virtual void stat1SetPanel(int panel, const std::string& text) = 0;
    virtual void stat2SetPanel(int panel, const std::string& text) = 0;
};

// The three text panels of the main status bar `StatusBar1`.
class StatusPanels {
public:
    static constexpr int kCount = 3;
    const std::string& Text(int panel) const { return texts_.at(static_cast<size_t>(panel)); }
    void SetText(int panel, std::string text);
    // `listener(panel, text)` after a panel's text changed.
    [[nodiscard]] Subscription Subscribe(std::function<void(int, const std::string&)> listener) const {
        return changed_.Subscribe(std::move(listener));
    }

private:
    Notifier<int, const std::string&> changed_;
    std::array<std::string, kCount> texts_;
};

class MainCore {
public:
    // A chunk is accepted only while the queue holds at most this many entries.
    static constexpr int kQueueLimit = 100;

    using FrameHandler = std::function<void()>;

    MainCore();

    // --- state shared by the decoders and the command handlers -------------
    // Chunks refused because the queue was over its limit.
    int64_t RefusedChunks() const { return refusedChunks_; }

    int32_t FRecivecount = 0;
    int32_t FAnalySisCount = 0;
    int32_t FNo_AnalySisCount = 0;
    int32_t cht2Number = 0;
    ByteTextList FReciveSL;
    ByteTextList FAnalySL;
    std::vector<std::string> FRangeSL;
    int32_t FMeasure_Code = 0;
    int32_t FRange_Code = 0;
    int32_t FRangeMax = 0;
    int32_t FRangeMin = 0;
    int32_t FIncrement = 0;
    int32_t FMain_vst = 0;
    int32_t FMain_dot = 0;
    int32_t FAux_vst = 0;
    int32_t FAux_dot = 0;
    std::string FMain_dotStr;
    std::string FAux_dotStr;
    int32_t FMainUnit_Code = 0;
    int32_t FAuxUnit_Code = 0;
    int32_t Fframe_Code = 0;
    std::string FMainUnitStr;
    std::string FAuxUnitStr;
    double FMainValue = 0;
    double FAuxValue = 0;
    double FBarValue = 0;
    bool FBarISView = false;
    std::string FMainValueStr;
    std::string FAuxValueStr;
    std::string FOldMainValueStr;
    int32_t FDP_Code = 0;
    int32_t FDataCount = 0;
    bool FIsDebug = false;
    bool FIsPause = false;
    bool FReadAllState = false;
    std::string FMaxMin_code;

    // Bit n of the last reading's two status bytes as "0"/"1"; all null
    // characters (neither) before the first reading.
    std::array<char, 16> StatusFlags{};

    StatusPanels StatusBar1;

    // --- receive path -------------------------------------------------------
    // Appends a chunk the cable delivered, unless the queue is over its limit.
    void CP21101ReceiveData(const uint8_t* Data, int32_t Len);
    // One frame tick: takes at most one frame out of the queue and dispatches it.
    void tmr1Timer();
    void DropFrame();

    // --- dispatch -----------------------------------------------------------
    void DispatchFrame();
    void HandleAck();
    // The decoders plug in here by command code as read in decimal (2, 3, 72).
    void SetFrameHandler(int code, FrameHandler handler);

    // --- hooks to the window --------------------------------------------------
    // Section "Text" look-up of the language file; empty when unset.
    std::function<std::string(std::string_view key)> Translate;
    // `tmr1` is switched off for the length of a tick so that none overlaps.
    std::function<void(bool enabled)> SetFrameTimerEnabled;
    // Whether the debug window exists is what switches debug output on.
    void SetDebugView(DebugView* view) { debug_ = view; }
    DebugView* Debug() const { return debug_; }

private:
    void TakeFrame();
    void Resynchronise();
    void DropStaleLeadingBytes();
    bool QueueStartsWithHeader() const;
    void WriteAnalysisCounters();
    void WriteDebugAfterDispatch();
    void FinishTick();
    std::string TranslateKey(std::string_view key) const;

    DebugView* debug_ = nullptr;
    std::array<FrameHandler, 100> handlers_;
    int64_t refusedChunks_ = 0;
};

}  // namespace ohmwise::link
