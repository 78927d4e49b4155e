#include "link/FrameDispatcher.h"

#include "link/HexText.h"

namespace ohmwise::link {

void FrameDispatcher::SetHandler(int code, Handler handler) {
    handlers_.at(static_cast<size_t>(code)) = std::move(handler);
}

void FrameDispatcher::Dispatch(const ByteTextList& frame, int32_t& frameCode) const {
    // A frame whose length leaves no payload has no code to read.
    if (frame.Count() < 7) throw FrameError("frame without payload");
    const uint8_t code = frame.Byte(4);
    const int high = code >> 4;
    const int low = code & 0x0F;
    if (high > 9 || low > 9) throw FrameError("command code " + ByteText(code) + " is not decimal");
    frameCode = high * 10 + low;
    if (const Handler& handler = handlers_[static_cast<size_t>(frameCode)]) handler(frame);
}

}  // namespace ohmwise::link
