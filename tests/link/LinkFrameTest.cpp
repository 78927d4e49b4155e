/*
 * Checks both directions of the link framing: BuildFrame wraps a payload, and FrameScanner finds
 * payloads again in a byte stream. A frame is AB CD, a length, the payload and a checksum, both
 * numbers low byte first. The length counts the payload and the two checksum bytes, and the
 * checksum adds up the length bytes and the payload.
 */
#include "link/LinkFrame.h"

#include <gtest/gtest.h>

namespace ohmwise::link {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(LinkFrame, BuildsTheFramesTheMeterAndConsoleExchange) {
    const struct {
        Bytes payload;
        Bytes frame;
    } cases[] = {
        {{0x0A, 0x01}, {0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x0F, 0x00}},  // start stream
        {{0x01, 0x4F, 0x4B}, {0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4F, 0x4B, 0xA0, 0x00}},  // "OK"
        {{0x01, 0x45, 0x52}, {0xAB, 0xCD, 0x05, 0x00, 0x01, 0x45, 0x52, 0x9D, 0x00}},  // "ER"
        {{0x01, 0x4E, 0x4F}, {0xAB, 0xCD, 0x05, 0x00, 0x01, 0x4E, 0x4F, 0xA3, 0x00}},  // "NO"
        {{0x10, 0x00}, {0xAB, 0xCD, 0x04, 0x00, 0x10, 0x00, 0x14, 0x00}},
    };
    // For the payload 0A 01 the length is 2 + 2 = 4, and the checksum is 04 + 00 + 0A + 01 = 0F.
    for (const auto& c : cases) EXPECT_EQ(BuildFrame(c.payload), c.frame);
}

TEST(LinkFrame, ChecksumCarriesIntoTheHighByte) {
    const Bytes payload(4, 0xFF);  // 06 + 4 * FF = 0x402
    const Bytes frame = BuildFrame(payload);
    ASSERT_EQ(frame.size(), 10u);
    // Header and length fill bytes 0 to 3 and the payload 4 to 7, so the checksum starts at 8 with
    // its low byte.
    EXPECT_EQ(frame[8], 0x02);
    EXPECT_EQ(frame[9], 0x04);
}

TEST(LinkFrame, OversizedPayloadIsCutToWhatTheLengthFieldHolds) {
    const Bytes payload(kMaxPayload + 10, 0x00);
    const Bytes frame = BuildFrame(payload);
    EXPECT_EQ(frame.size(), kMaxPayload + kFrameOverhead);
    // The length field is at its limit of FFFF, which leaves FFFF - 2 = 65533 bytes for the
    // payload.
    EXPECT_EQ(frame[2], 0xFF);
    EXPECT_EQ(frame[3], 0xFF);
}

TEST(FrameScanner, CutsFramesOutOfNoiseAndSplitDelivery) {
    FrameScanner scanner;
    const Bytes ok = BuildFrame({0x01, 0x4F, 0x4B});
    Bytes stream = {0x12, 0xCD, 0xAB, 0x00};  // noise, incl. a half header
    stream.insert(stream.end(), ok.begin(), ok.end());
    Bytes bad = BuildFrame({0x0A, 0x00});
    bad.back() ^= 0x01;  // wrong checksum
    stream.insert(stream.end(), bad.begin(), bad.end());
    const Bytes start = BuildFrame({0x0A, 0x01});
    stream.insert(stream.end(), start.begin(), start.end());

    // Byte by byte: every prefix must either wait or yield a whole frame.
    std::vector<Bytes> payloads;
    size_t slid = 0;
    for (uint8_t b : stream) {
        scanner.Feed({&b, 1});
        while (auto p = scanner.Next(&slid)) payloads.push_back(*p);
    }
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0], (Bytes{0x01, 0x4F, 0x4B}));
    EXPECT_EQ(payloads[1], (Bytes{0x0A, 0x01}));
    EXPECT_EQ(scanner.Pending(), 0u);
    // slid is never reset, so it holds the total over all calls. At least the 4 noise bytes and 7
    // of the 8 bytes of the bad frame must be in it.
    EXPECT_GE(slid, 4u + bad.size() - 1);
}

// Taken at its word, the length FFFF would make the scanner wait for 4 + 65535 bytes and hold back
// the good frame behind it.
TEST(FrameScanner, ImplausibleLengthIsNoiseNotAWait) {
    FrameScanner scanner;
    Bytes stream = {0xAB, 0xCD, 0xFF, 0xFF};
    const Bytes ok = BuildFrame({0x02, 0x01});
    stream.insert(stream.end(), ok.begin(), ok.end());
    scanner.Feed(stream);
    auto p = scanner.Next();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(*p, (Bytes{0x02, 0x01}));
}

}  // namespace
}  // namespace ohmwise::link
