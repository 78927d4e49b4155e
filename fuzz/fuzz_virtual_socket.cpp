// Any byte stream from a device process, cut into reads by the input itself,
// through the socket protocol the virtual bus speaks: the reader must never
// hand out a message longer than the limit or go on after a bad length, and
// every message the bus understands must survive decoding, encoding and
// decoding again unchanged. (The descriptor a Hello carries has its own
// target, fuzz_report_descriptor; plugging into a bus here would cost a
// notice thread's wake-up per input and slow the run a hundredfold.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/hid/SocketProtocol.h"

namespace {

using namespace ohmwise::platform::hid;

void Require(bool condition) {
    if (!condition) std::abort();
}

bool SameSpec(const VirtualDeviceSpec& a, const VirtualDeviceSpec& b) {
    return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId &&
           a.version == b.version && a.manufacturer == b.manufacturer && a.product == b.product &&
           a.serialNumber == b.serialNumber && a.indexedString1 == b.indexedString1 &&
           a.physName == b.physName && a.reportDescriptor == b.reportDescriptor &&
           a.exclusive == b.exclusive;
}

void CheckHello(std::span<const uint8_t> body) {
    const auto spec = DecodeHello(body);
    if (!spec) return;
    const auto again = DecodeHello(EncodeHello(*spec));
    Require(again && SameSpec(*spec, *again));
}

void CheckReply(std::span<const uint8_t> body) {
    const auto reply = DecodeReply(body);
    if (!reply) return;
    const auto again = DecodeReply(EncodeReply(*reply));
    Require(again && again->seq == reply->seq && again->status == reply->status &&
            again->data == reply->data);
}

void CheckRequest(WireType type, std::span<const uint8_t> body) {
    const auto request = DecodeRequest(type, body);
    if (!request) return;
    const auto again = DecodeRequest(type, EncodeRequest(*request));
    Require(again && again->seq == request->seq && again->report == request->report &&
            again->reportId == request->reportId && again->maxLength == request->maxLength);
}

void CheckWelcome(std::span<const uint8_t> body) {
    const auto welcome = DecodeWelcome(body);
    if (!welcome) return;
    const auto again = DecodeWelcome(EncodeWelcome(*welcome));
    Require(again && again->status == welcome->status && again->path == welcome->path &&
            again->message == welcome->message);
}

void Check(const WireMessage& message) {
    Require(message.body.size() + 1 <= kWireMaxMessage);
    Require(EncodeWireMessage(message.type, message.body).size() == message.body.size() + 5);
    switch (message.type) {
        case WireType::Hello:
            return CheckHello(message.body);
        case WireType::Reply:
            return CheckReply(message.body);
        case WireType::Welcome:
            return CheckWelcome(message.body);
        default:
            return CheckRequest(message.type, message.body);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WireReader reader;
    size_t pos = 0;
    while (pos < size) {
        // First byte of each step: how many bytes the next read brings (1 to 256).
        const size_t want = data[pos++] + size_t(1);
        const size_t take = want < size - pos ? want : size - pos;
        reader.Feed(std::span(data + pos, take));
        pos += take;
        while (auto message = reader.Next()) Check(*message);
        if (reader.broken()) {
            Require(!reader.Next());
            break;
        }
    }
    return 0;
}
