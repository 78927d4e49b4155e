#pragma once
// Messages between the virtual bus and a process that serves a device over a
// Unix-domain stream socket (docs/virtual-bus.md is the reference for
// writers in other languages). Pure encoding and decoding, no I/O.
//
// Every message:  u32 length (LE, bytes after this field) | u8 type | body
// Numbers are little-endian; a string or blob is u16 length + bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/HidTypes.h"
#include "platform/hid/VirtualHidBus.h"

namespace ohmwise::platform::hid {

inline constexpr uint8_t kWireVersion = 1;
inline constexpr size_t kWireMaxMessage = 70000;  // length field limit

enum class WireType : uint8_t {
    // client -> bus
    Hello = 0x01,  // u8 version, u16 vid, u16 pid, u16 release, u8 flags (bit 0 exclusive),
                   // str path, str manufacturer, str product, str serial,
                   // str indexed string 1, str physical name, blob descriptor
    Input = 0x03,  // the input report (byte 0 = report ID)
    Reply = 0x20,  // u32 seq, u8 status, data (for Get requests: the report)
    // bus -> client
    Welcome = 0x02,          // u8 status, str path[, str message]
    Output = 0x10,           // u32 seq, report (interrupt OUT)
    SetOutputReport = 0x11,  // u32 seq, report (control path)
    SetFeature = 0x12,       // u32 seq, report
    GetFeature = 0x13,       // u32 seq, u8 report ID, u16 longest answer accepted
    GetInputReport = 0x14,   // u32 seq, u8 report ID, u16 longest answer accepted
};

// Status bytes on the wire.
uint8_t StatusByte(HidError error);
HidError StatusFromByte(uint8_t status);

struct WireMessage {
    WireType type;
    std::vector<uint8_t> body;
};

std::vector<uint8_t> EncodeWireMessage(WireType type, std::span<const uint8_t> body);

// Cuts messages out of a byte stream.
class WireReader {
public:
    void Feed(std::span<const uint8_t> bytes);
    // The next whole message, nullopt when more bytes are needed.
    std::optional<WireMessage> Next();
    // A length beyond kWireMaxMessage: the stream cannot be trusted any more.
    bool broken() const { return broken_; }

private:
    std::vector<uint8_t> buffer_;
    bool broken_ = false;
};

std::vector<uint8_t> EncodeHello(const VirtualDeviceSpec& spec);
std::optional<VirtualDeviceSpec> DecodeHello(std::span<const uint8_t> body);

struct WireWelcome {
    HidError status = HidError::None;
    std::string path;
    // Why a device was refused, for people; sent only when not empty.
    std::string message{};
};
std::vector<uint8_t> EncodeWelcome(const WireWelcome& welcome);
std::optional<WireWelcome> DecodeWelcome(std::span<const uint8_t> body);

// A request of the bus; `report` for Output/SetOutputReport/SetFeature,
// `reportId` and `maxLength` for the Get requests.
struct WireRequest {
    WireType type = WireType::Output;
    uint32_t seq = 0;
    std::vector<uint8_t> report;
    uint8_t reportId = 0;
    uint16_t maxLength = 0;
};
std::vector<uint8_t> EncodeRequest(const WireRequest& request);
std::optional<WireRequest> DecodeRequest(WireType type, std::span<const uint8_t> body);

struct WireReply {
    uint32_t seq = 0;
    HidError status = HidError::None;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> EncodeReply(const WireReply& reply);
std::optional<WireReply> DecodeReply(std::span<const uint8_t> body);

}  // namespace ohmwise::platform::hid
