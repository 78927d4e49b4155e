// What of a frames payload goes on to the assembler: whole frames and noise
// do, a frame the payload cuts off at its end does not, nor a payload too
// large to be a meter's.
#include <gtest/gtest.h>

#include <vector>

#include "link/LinkFrame.h"
#include "remote/FramesPayload.h"

namespace ohmwise::remote {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(FramesPayload, TheUsablePartEndsBeforeAFrameCutOff) {
    // A frame opens with AB CD and a two-byte length. Cutting b to 3 bytes therefore leaves half a
    // length, and a lone AB may be the start of a header, so both are held back. FF FF asks for
    // 65,535 bytes where one follows, while length 0 is complete after its 4 header bytes.
    const Bytes a = link::BuildFrame({0x02, 0x11, 0x22});
    const Bytes b = link::BuildFrame({0x01, 0x4F, 0x4B});
    const Bytes noise = {0x00, 0xCD, 0xAB, 0x17, 0xFF};
    const struct {
        const char* name;
        Bytes payload;
        size_t usable;
    } kCases[] = {
        {"empty", {}, 0},
        {"one frame", a, a.size()},
        {"two frames", Cat({a, b}), a.size() + b.size()},
        {"noise alone goes on: the assembler passes over it", noise, noise.size()},
        {"noise between frames", Cat({a, noise, b}), a.size() + noise.size() + b.size()},
        {"the second frame cut in its payload", Cat({a, Bytes(b.begin(), b.end() - 3)}), a.size()},
        {"the second frame cut in its length", Cat({a, Bytes(b.begin(), b.begin() + 3)}), a.size()},
        {"a lone AB at the end", Cat({a, {0xAB}}), a.size()},
        {"a header whose length runs far past the end", Cat({a, {0xAB, 0xCD, 0xFF, 0xFF, 0x02}}),
         a.size()},
        {"a frame of length 0", Bytes{0xAB, 0xCD, 0x00, 0x00}, 4},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(UsableFrames(c.payload).size(), c.usable) << c.name;
        // The result must be a view of the payload from its first byte, not a copy; only its end
        // may move.
        EXPECT_EQ(UsableFrames(c.payload).data(), c.payload.data()) << c.name;
    }
}

TEST(FramesPayload, APayloadOverTheLimitIsDroppedWhole) {
    const Bytes frame = link::BuildFrame({0x02, 0x11, 0x22});
    Bytes atLimit;
    // Fills up with whole frames while another still fits, so no frame is cut off at the limit.
    while (atLimit.size() + frame.size() <= kFramesPayloadLimit)
        atLimit.insert(atLimit.end(), frame.begin(), frame.end());
    // The rest is zero bytes, which count as noise and go on, so the full limit is usable. One
    // byte more and nothing is.
    atLimit.resize(kFramesPayloadLimit, 0x00);
    EXPECT_EQ(UsableFrames(atLimit).size(), kFramesPayloadLimit);
    Bytes over = atLimit;
    over.push_back(0x00);
    EXPECT_TRUE(UsableFrames(over).empty());
}

}  // namespace
}  // namespace ohmwise::remote
