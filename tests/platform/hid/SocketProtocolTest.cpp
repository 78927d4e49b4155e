/*
 * Pins the bytes of the virtual bus socket protocol and checks that its decoders turn bad input
 * away. The encoders build a message body, EncodeWireMessage puts a length and a type in front of
 * it, and WireReader undoes that framing before a decoder sees the body. Literal byte arrays fix
 * the layouts, since a round trip alone would still pass if encoder and decoder changed together.
 * The tests share no state and need no socket.
 */
#include <gtest/gtest.h>

#include "platform/hid/SocketProtocol.h"

namespace ohmwise::platform::hid {
namespace {

using Bytes = std::vector<uint8_t>;

// The layouts that docs/virtual-bus.md promises to writers in other languages.
TEST(SocketProtocol, WireLayoutsAreAsDocumented) {
    // The length is little-endian and counts the type byte but not itself: one type byte and two
    // body bytes give 3.
    EXPECT_EQ(EncodeWireMessage(WireType::Input, Bytes{0x00, 0x01}),
              (Bytes{0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01}));
    // A reply body is the sequence number, low byte first, then one status byte. The data runs to
    // the end of the body with no length of its own.
    EXPECT_EQ(EncodeReply({0x01020304, HidError::Gone, {0xAA}}),
              (Bytes{0x04, 0x03, 0x02, 0x01, 0x05, 0xAA}));
    WireRequest get;
    get.type = WireType::GetFeature;
    get.seq = 7;
    get.reportId = 0x50;
    get.maxLength = 0x0109;
    // The type is absent here because it belongs to the frame. 0x0109 goes out as 09 01.
    EXPECT_EQ(EncodeRequest(get), (Bytes{0x07, 0, 0, 0, 0x50, 0x09, 0x01}));

    VirtualDeviceSpec spec;
    spec.vendorId = 0x10C4;
    spec.productId = 0xEA80;
    spec.version = 0x0100;
    spec.exclusive = true;
    spec.product = "P";
    spec.reportDescriptor = {0xC0};
    // Each string has a two-byte length in front, so an empty one still takes two bytes.
    EXPECT_EQ(EncodeHello(spec),
              (Bytes{0x01, 0xC4, 0x10, 0x80, 0xEA, 0x00, 0x01, 0x01,  // version, IDs, flags
                     0,    0,                                         // path
                     0,    0,                                         // manufacturer
                     1,    0,    'P',                                 // product
                     0,    0,    0,    0,    0,    0,                 // serial, string 1, phys
                     1,    0,    0xC0}));                             // descriptor
}

// The example session of docs/virtual-bus.md, byte for byte.
TEST(SocketProtocol, DocumentedExampleSession) {
    VirtualDeviceSpec spec;
    spec.vendorId = 0x1209;
    spec.productId = 0x0001;
    spec.reportDescriptor = {0xC0};
    // 0x18 is 24: the type byte, 8 bytes of version, IDs and flags, 12 for six empty strings, and
    // 3 for the descriptor with its length.
    EXPECT_EQ(EncodeWireMessage(WireType::Hello, EncodeHello(spec)),
              (Bytes{0x18, 0, 0, 0, 0x01, 0x01, 0x09, 0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0,
                     0,    0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0x01, 0x00, 0xC0}));
    EXPECT_EQ(EncodeWireMessage(WireType::Welcome, EncodeWelcome({HidError::None, "vhid:1"})),
              (Bytes{0x0A, 0, 0, 0, 0x02, 0x00, 0x06, 0x00, 'v', 'h', 'i', 'd', ':', '1'}));
    WireRequest get;
    get.type = WireType::GetFeature;
    get.seq = 1;
    get.maxLength = 65;
    EXPECT_EQ(EncodeWireMessage(get.type, EncodeRequest(get)),
              (Bytes{0x08, 0, 0, 0, 0x13, 0x01, 0, 0, 0, 0x00, 0x41, 0x00}));
    EXPECT_EQ(EncodeWireMessage(WireType::Reply, EncodeReply({1, HidError::None, {0, 0x11, 0x22}})),
              (Bytes{0x09, 0, 0, 0, 0x20, 0x01, 0, 0, 0, 0x00, 0x00, 0x11, 0x22}));
}

TEST(SocketProtocol, HelloRoundTrip) {
    VirtualDeviceSpec spec;
    spec.path = "far/away";
    spec.vendorId = 1;
    spec.productId = 2;
    spec.version = 3;
    spec.manufacturer = "M";
    spec.product = "Prod";
    spec.serialNumber = "S";
    spec.indexedString1 = "I";
    spec.physName = "Ph";
    // 300 bytes do not fit a one-byte length, so both bytes of the descriptor's length are put to
    // use (2C 01).
    spec.reportDescriptor = Bytes(300, 0x55);
    const auto decoded = DecodeHello(EncodeHello(spec));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->path, spec.path);
    EXPECT_EQ(decoded->vendorId, 1);
    EXPECT_EQ(decoded->version, 3);
    EXPECT_EQ(decoded->indexedString1, "I");
    EXPECT_EQ(decoded->physName, "Ph");
    EXPECT_EQ(decoded->reportDescriptor, spec.reportDescriptor);
    EXPECT_FALSE(decoded->exclusive);
}

TEST(SocketProtocol, TruncatedBodiesAreRejected) {
    const Bytes hello = EncodeHello(VirtualDeviceSpec{.product = "Product"});
    // Stops one short of the full size, so each proper prefix is tried. The last field is an empty
    // descriptor, so even the longest prefix cuts into a length.
    for (size_t n = 0; n < hello.size(); ++n) {
        EXPECT_FALSE(DecodeHello(std::span(hello).first(n))) << n;
    }
    // Four bytes hold the sequence number but leave none for the status.
    EXPECT_FALSE(DecodeReply(Bytes{1, 2, 3, 4}));
    // The report ID is there, the two bytes of maxLength are not.
    EXPECT_FALSE(DecodeRequest(WireType::GetFeature, Bytes{1, 0, 0, 0, 0x50}));
    EXPECT_FALSE(DecodeRequest(WireType::Input, Bytes{1, 0, 0, 0}));  // not a request
    // The string claims five bytes and one follows.
    EXPECT_FALSE(DecodeWelcome(Bytes{0, 5, 0, 'a'}));
}

TEST(SocketProtocol, ReaderCutsMessagesFedByteByByte) {
    Bytes stream = EncodeWireMessage(WireType::Input, Bytes{0, 1, 2});
    const Bytes second = EncodeWireMessage(WireType::Reply, EncodeReply({9, HidError::None, {}}));
    stream.insert(stream.end(), second.begin(), second.end());
    WireReader reader;
    std::vector<WireMessage> messages;
    // Next must give nothing until a message is whole, then give it once. The inner loop drains
    // the reader after each byte.
    for (uint8_t byte : stream) {
        reader.Feed(std::span(&byte, 1));
        while (auto message = reader.Next()) messages.push_back(std::move(*message));
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, WireType::Input);
    EXPECT_EQ(messages[0].body, (Bytes{0, 1, 2}));
    EXPECT_EQ(messages[1].type, WireType::Reply);
    EXPECT_EQ(DecodeReply(messages[1].body)->seq, 9u);
    EXPECT_FALSE(reader.broken());
}

TEST(SocketProtocol, ImpossibleLengthsBreakTheStream) {
    // Zero leaves no room for the type byte, and all ones is far over the limit.
    for (const Bytes& header : {Bytes{0, 0, 0, 0, 1}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1}}) {
        WireReader reader;
        reader.Feed(header);
        EXPECT_FALSE(reader.Next());
        // An empty Next can also mean that more bytes are needed; broken() tells the two apart.
        EXPECT_TRUE(reader.broken());
    }
}

TEST(SocketProtocol, StatusBytesRoundTripAndUnknownMeansIoError) {
    for (HidError e : {HidError::None, HidError::NotFound, HidError::Busy, HidError::Gone,
                       HidError::TimedOut, HidError::NotSupported, HidError::IoError}) {
        EXPECT_EQ(StatusFromByte(StatusByte(e)), e);
    }
    // A byte with no known meaning must still decode to an error, never to success.
    EXPECT_EQ(StatusFromByte(0xEE), HidError::IoError);
}

}  // namespace
}  // namespace ohmwise::platform::hid
