#include "decode/Acknowledgements.h"

#include <array>

#include "platform/AsciiCase.h"

namespace ohmwise::decode {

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

}  // namespace

void Acknowledgements::HandleAck(const link::ByteTextList& frame) {
    const std::string joined = frame.JoinedText();
    std::string text;
    for (const AckText& ack : kAcks) {
        if (platform::EqualsIgnoringAsciiCase(joined, ack.frame)) {
            if (translate_) text = translate_(ack.messageKey);
            break;
        }
    }
    status_.SetText(1, text);
    if (link::DebugView* view = debug_ != nullptr ? debug_->Active() : nullptr) {
        view->mmo3Add("收到应答数据!" + text);
    }
}

}  // namespace ohmwise::decode
