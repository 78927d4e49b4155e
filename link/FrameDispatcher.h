#pragma once
// Hands a verified frame to the handler of its command code. Entry 4 is the
// code, and its two hex digits are read as a decimal number: 72 stays 72,
// and a code with a letter in it is no number at all (FrameError).

#include <array>
#include <cstdint>
#include <functional>

#include "link/ByteTextList.h"

namespace ohmwise::link {

class FrameDispatcher {
public:
    using Handler = std::function<void(const ByteTextList& frame)>;
    static constexpr int kCodes = 100;

    // Handlers plug in by code as read in decimal (1, 2, 3, 72); null unplugs.
    void SetHandler(int code, Handler handler);

    // The frame's code as read in decimal. Throws FrameError for a frame
    // without payload or a non-decimal code.
    static int32_t CodeOf(const ByteTextList& frame);

    // Calls the handler of the frame's code and returns that code. Throws as
    // CodeOf does, before any handler runs.
    int32_t Dispatch(const ByteTextList& frame) const;

private:
    std::array<Handler, kCodes> handlers_;
};

}  // namespace ohmwise::link
