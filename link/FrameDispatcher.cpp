/*
 * Routes a frame through a handler table indexed by its command byte, two hex digits read as
 * decimal.
 */
#include "link/FrameDispatcher.h"

#include "link/HexText.h"

namespace ohmwise::link {

void FrameDispatcher::SetHandler(int code, Handler handler) {
    // at() throws std::out_of_range for codes outside 0 to 99.
    handlers_.at(static_cast<size_t>(code)) = std::move(handler);
}

int32_t FrameDispatcher::CodeOf(const ByteTextList& frame) {
    // A frame whose length leaves no payload has no code to read.
    if (frame.Count() < 7) throw FrameError("frame without payload");
    const uint8_t code = frame.Byte(4);
    const int high = code >> 4;
    const int low = code & 0x0F;
    // Bounds the result to 0..99, so Dispatch can index handlers_ unchecked.
    if (high > 9 || low > 9) throw FrameError("command code " + ByteText(code) + " is not decimal");
    return high * 10 + low;
}

int32_t FrameDispatcher::Dispatch(const ByteTextList& frame) const {
    const int32_t code = CodeOf(frame);
    // A code without a handler is passed over but still returned.
    if (const Handler& handler = handlers_[static_cast<size_t>(code)]) handler(frame);
    return code;
}

}  // namespace ohmwise::link
