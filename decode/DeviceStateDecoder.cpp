// Device-state replies, command code 72. Byte 5 repeats the query's command
// code and selects the layout:
//
//   byte 5 = 11  record count    bytes 6-7    stored records, LE16
//   byte 5 = 12  memory state    byte 6       code 0-4 (kMemoryStates)
//   byte 5 = 16  device info     bytes 6-16   model, up to 11 chars, ends early at 00
//                                bytes 17-20  identity number, signed LE32
#include <array>
#include <charconv>

#include "decode/Decoders.h"

namespace ohmwise::decode {

namespace {

constexpr int kSelector = 5;
constexpr int kFirstField = 6;
constexpr int kModelLast = 16;
constexpr int kIdentity = 17;
constexpr size_t kIdentityWidth = 4;  // "%4s"

constexpr std::array<std::string_view, 5> kMemoryStates{"Free", "Auto Save", "Local Read", "Format",
                                                        "Memory Failure"};

struct DeviceStateReply {
    uint8_t selector;
    void (Decoders::*decode)(const FrameFields&);
};

// Byte values 01-FF stand for the characters U+0001-U+00FF.
void AppendLatin1(std::string& out, uint8_t byte) {
    if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        out += static_cast<char>(0xC0 | byte >> 6);
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

}  // namespace

void Decoders::DecodeDeviceState(const link::ByteTextList& bytes) {
    static constexpr std::array<DeviceStateReply, 3> kReplies{{
        {0x11, &Decoders::DecodeRecordCount},
        {0x12, &Decoders::DecodeMemoryState},
        {0x16, &Decoders::DecodeDeviceInfo},
    }};
    const UpdateBatch batch(ribbon_.Changes());
    const FrameFields frame(bytes);
    const uint8_t selector = frame.Byte(kSelector);
    for (const DeviceStateReply& reply : kReplies) {
        if (reply.selector == selector) (this->*reply.decode)(frame);
    }
}

void Decoders::DecodeRecordCount(const FrameFields& frame) {
    const uint16_t count = frame.ReadWord(kFirstField);
    state_.FDataCount = count;
    ribbon_.barEditDataCount.SetText(std::to_string(count));
}

void Decoders::DecodeMemoryState(const FrameFields& frame) {
    const uint8_t code = frame.Byte(kFirstField);
    if (code < kMemoryStates.size()) ribbon_.dxlblState.SetText(kMemoryStates[code]);
}

void Decoders::DecodeDeviceInfo(const FrameFields& frame) {
    // Both fields are read before either item changes, so that a reply cut
    // short leaves the model and the identity as they were.
    std::string model = "Model: ";
    for (int n = kFirstField; n <= kModelLast; ++n) {
        const uint8_t byte = frame.Byte(n);
        if (byte == 0) break;
        AppendLatin1(model, byte);
    }
    const int32_t identity = frame.ReadInt32(kIdentity);

    std::array<char, 16> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), identity).ptr;
    const std::string_view number(digits.data(), static_cast<size_t>(end - digits.data()));
    std::string id = "ID: ";
    if (number.size() < kIdentityWidth) id.append(kIdentityWidth - number.size(), ' ');
    id += number;

    ribbon_.lblModel.SetText(model);
    ribbon_.lblID.SetText(id);
}

}  // namespace ohmwise::decode
