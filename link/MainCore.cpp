#include "link/MainCore.h"

#include <cstdio>

#include "link/HexText.h"
#include "link/LinkFrame.h"
#include "platform/AsciiCase.h"

namespace ohmwise::link {

namespace {

// The three acknowledgements the meter sends, as whole frame texts.
struct AckText {
    const char* frame;
    const char* messageKey;
};
constexpr std::array<AckText, 3> kAcks{{
    {"ABCD0500014F4BA000", "Message5"},  // "OK"
    {"ABCD05000145529D00", "Message6"},  // "ER"
    {"ABCD0500014E4FA300", "Message7"},  // "NO"
}};

std::string Fixed2(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

}  // namespace

void StatusPanels::SetText(int panel, std::string text) {
    auto& slot = texts_.at(static_cast<size_t>(panel));
    if (slot == text) return;
    slot = std::move(text);
    changed_.Notify(panel, slot);
}

MainCore::MainCore() { handlers_[1] = [this] { HandleAck(); }; }

void MainCore::SetFrameHandler(int code, FrameHandler handler) {
    handlers_.at(static_cast<size_t>(code)) = std::move(handler);
}

std::string MainCore::TranslateKey(std::string_view key) const {
    return Translate ? Translate(key) : std::string();
}

void MainCore::CP21101ReceiveData(const uint8_t* Data, int32_t Len) {
    if (FReciveSL.Count() > kQueueLimit) {
        ++refusedChunks_;
        return;
    }
    if (Data == nullptr || Len <= 0) return;
    const std::span<const uint8_t> chunk(Data, static_cast<size_t>(Len));
    if (!FIsDebug || debug_ == nullptr) {
        FReciveSL.Append(chunk);
        return;
    }

    debug_->mmo5Add(std::to_string(Len));
    for (uint8_t byte : chunk) {
        // A header pair split across two chunks still counts once.
        if (!FReciveSL.Empty() && FReciveSL.Byte(FReciveSL.Count() - 1) == kHeader0 &&
            byte == kHeader1) {
            ++FRecivecount;
            debug_->stat1SetPanel(0, "Recive ABCD Count:" + std::to_string(FRecivecount));
        }
        FReciveSL.Append(byte);
    }
    debug_->mmo1SetLines(FReciveSL.Texts());
}

void MainCore::DropFrame() { FReciveSL.DeleteFront(FAnalySL.Count()); }

bool MainCore::QueueStartsWithHeader() const {
    const auto q = FReciveSL.Bytes();
    if (q.empty()) return true;
    if (q[0] != kHeader0) return false;
    return q.size() == 1 || q[1] == kHeader1;
}

// Bytes ahead of the header that the resynchronisation leaves (a "CD" not
// preceded by "AB", or no header at all) would otherwise stay at the front for
// good and, once the queue is full, lock out every new chunk. Everything ahead
// of the first AB CD pair goes; with no pair, only a trailing AB is kept since
// its CD may be in the next chunk.
void MainCore::DropStaleLeadingBytes() {
    if (QueueStartsWithHeader()) return;
    const auto q = FReciveSL.Bytes();
    for (size_t i = 1; i + 1 < q.size(); ++i) {
        if (q[i] == kHeader0 && q[i + 1] == kHeader1) {
            FReciveSL.DeleteFront(static_cast<int>(i));
            return;
        }
    }
    const bool trailingHeader = q.back() == kHeader0;
    FReciveSL.DeleteFront(FReciveSL.Count() - (trailingHeader ? 1 : 0));
}

void MainCore::Resynchronise() {
    const auto q = FReciveSL.Bytes();
    for (size_t p = 0; p < q.size(); ++p) {
        if (q[p] != kHeader1) continue;
        if (p > 0 && q[p - 1] == kHeader0) FReciveSL.DeleteFront(static_cast<int>(p - 1));
        break;
    }
    DropStaleLeadingBytes();
}

void MainCore::TakeFrame() {
    FAnalySL.Clear();
    Resynchronise();
    if (FReciveSL.Count() < 4) return;

    const int length = FReciveSL.Byte(2) | (FReciveSL.Byte(3) << 8);
    if (FReciveSL.Byte(0) != kHeader0 || FReciveSL.Byte(1) != kHeader1) return;
    if (FReciveSL.Count() < length + 4) {
        // Over the limit no chunk is accepted any more, so a frame that is
        // still incomplete can never complete: its header is noise.
        if (FReciveSL.Count() > kQueueLimit) FReciveSL.DeleteFront(1);
        return;
    }

    FAnalySL.AssignFrom(FReciveSL, 0, length + 4);
    const auto frame = FAnalySL.Bytes();  // exactly length + 4 entries
    int32_t sum = 0;
    for (int i = 2; i <= length + 1; ++i) sum += frame[static_cast<size_t>(i)];
    const int32_t checksum = frame[static_cast<size_t>(length + 3)] * 256 +
                             frame[static_cast<size_t>(length + 2)];

    if (sum != checksum) {
        DropFrame();
        if (FIsDebug) debug_->mmo2Add("数据完整,校检错误,清除数据,退出");
        return;
    }
    FReciveSL.DeleteFront(length + 4);
    if (FIsDebug) {
        for (int i = 0; i < length + 4; ++i) debug_->mmo2Add("数据完整,校检正确,分析数据");
    }

    DispatchFrame();
    if (FIsDebug) WriteDebugAfterDispatch();
}

void MainCore::WriteAnalysisCounters() {
    debug_->stat1SetPanel(1, "AnalySis ABCD Count:" + std::to_string(FAnalySisCount));
    debug_->stat1SetPanel(2, "No_AnalySisCount:" + std::to_string(FRecivecount - FAnalySisCount));
}

void MainCore::WriteDebugAfterDispatch() {
    ++FAnalySisCount;
    WriteAnalysisCounters();
    debug_->mmo4SetLines({
        "M_Code:" + std::to_string(FMeasure_Code),
        "R_Code:" + std::to_string(FRange_Code),
        "FBarValue:" + Fixed2(FBarValue),
        "FMainUnitCOde:" + std::to_string(FMainUnit_Code),
    });
}

void MainCore::FinishTick() {
    if (FIsDebug && debug_ != nullptr) {
        debug_->stat2SetPanel(0, "FReciveSL.Count:" + std::to_string(FReciveSL.Count()));
        WriteAnalysisCounters();
    }
}

void MainCore::tmr1Timer() {
    if (FReciveSL.Empty()) return;
    FMainValue = 0;
    FAuxValue = 0;
    FBarValue = 0;
    if (SetFrameTimerEnabled) SetFrameTimerEnabled(false);
    FIsDebug = debug_ != nullptr;
    try {
        TakeFrame();
    } catch (const std::exception&) {
        // A frame that cannot be read (a code that is no decimal number, a
        // decoder running past a short frame) costs the whole queue, silently.
        FReciveSL.Clear();
    }
    FinishTick();
    if (SetFrameTimerEnabled) SetFrameTimerEnabled(true);
}

void MainCore::DispatchFrame() {
    // Entry 4 is the command code; a frame whose length leaves no payload
    // has none to read.
    if (FAnalySL.Count() < 7) throw FrameError("frame without payload");
    const uint8_t code = FAnalySL.Byte(4);
    const int high = code >> 4;
    const int low = code & 0x0F;
    // The code's two hex digits are read as a decimal number: 72 stays 72,
    // and a code with a letter in it is no number at all.
    if (high > 9 || low > 9) throw FrameError("command code " + ByteText(code) + " is not decimal");
    Fframe_Code = high * 10 + low;
    if (const auto& handler = handlers_[static_cast<size_t>(Fframe_Code)]) handler();
}

void MainCore::HandleAck() {
    const std::string frame = FAnalySL.JoinedText();
    std::string text;
    for (const AckText& ack : kAcks) {
        if (platform::EqualsIgnoringAsciiCase(frame, ack.frame)) {
            text = TranslateKey(ack.messageKey);
            break;
        }
    }
    StatusBar1.SetText(1, text);
    if (FIsDebug && debug_ != nullptr) debug_->mmo3Add("收到应答数据!" + text);
}

}  // namespace ohmwise::link
