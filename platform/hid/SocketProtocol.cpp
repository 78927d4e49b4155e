/*
 * Translates the messages of the virtual device socket between structs and bytes.
 * EncodeWireMessage puts the length and type in front of a body made by one of the other encoders.
 * On the receiving side WireReader collects stream bytes, cuts out whole messages, and leaves the
 * body to the decoder for its type. Encoders and decoders share no description of the layout, so
 * the field order in each pair has to be changed together.
 */
#include "platform/hid/SocketProtocol.h"

#include <array>

namespace ohmwise::platform::hid {
namespace {

// The order of this table is the wire numbering of the status byte.
constexpr std::array kStatusByByte = {
    HidError::None,         HidError::NotFound,      HidError::AccessDenied,
    HidError::Busy,         HidError::InvalidHandle, HidError::Gone,
    HidError::TimedOut,     HidError::Cancelled,     HidError::InvalidArgument,
    HidError::NotSupported, HidError::IoError,
};

// Wider numbers are built from U8 calls, low byte first, so the output does not depend on the byte
// order of the host: U16(0x1234) appends 34 12.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    // Writes no length, so the reader can find the end of such data only when it is the last field
    // of a body.
    void Raw(std::span<const uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    // Longer strings and blobs are cut at the u16 length limit.
    void Blob(std::span<const uint8_t> data) {
        // Without the cut, 65536 bytes would be announced with length 0 and the reader would take
        // them for the next fields.
        const auto cut = data.first(std::min<size_t>(data.size(), 0xFFFF));
        U16(uint16_t(cut.size()));
        Raw(cut);
    }
    void Str(const std::string& text) {
        Blob(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads fields off a body; any read past the end sets failed() for good.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // Past the end this gives 0, which looks like real data; callers have to check failed() before
    // using what they read.
    uint8_t U8() { return Have(1) ? bytes_[pos_++] : 0; }
    uint16_t U16() {
        // Read in a statement of its own, because C++ does not fix the order in which the operands
        // of | are evaluated and the two bytes could swap.
        const uint16_t low = U8();
        return uint16_t(low | U8() << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | uint32_t(U16()) << 16;
    }
    std::vector<uint8_t> Blob() {
        const size_t size = U16();
        if (!Have(size)) return {};
        std::vector<uint8_t> data(bytes_.begin() + pos_, bytes_.begin() + pos_ + size);
        pos_ += size;
        return data;
    }
    std::string Str() {
        const auto data = Blob();
        return std::string(data.begin(), data.end());
    }
    // Takes whatever is left, possibly nothing, and does not report an error itself; an earlier
    // failure still shows in failed().
    std::vector<uint8_t> Rest() {
        std::vector<uint8_t> data(bytes_.begin() + pos_, bytes_.end());
        pos_ = bytes_.size();
        return data;
    }
    bool failed() const { return failed_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    bool Have(size_t n) {
        // Testing failed_ first makes the failure stick, so a small field cannot succeed on bytes
        // left over from a larger one that did not fit. pos_ never passes the end, so the
        // subtraction cannot wrap.
        if (failed_ || bytes_.size() - pos_ < n) failed_ = true;
        return !failed_;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Together with IsGetRequest this sorts requests into two body layouts. A new request type has to
// join one of them, or DecodeRequest refuses it.
bool CarriesReport(WireType type) {
    return type == WireType::Output || type == WireType::SetOutputReport ||
           type == WireType::SetFeature;
}

bool IsGetRequest(WireType type) {
    return type == WireType::GetFeature || type == WireType::GetInputReport;
}

}  // namespace

// The table index is the status byte: NotFound is 1, IoError 10. An error that is not listed is
// sent as the last entry, so IoError has to stay last.
uint8_t StatusByte(HidError error) {
    for (size_t i = 0; i < kStatusByByte.size(); ++i) {
        if (kStatusByByte[i] == error) return uint8_t(i);
    }
    return uint8_t(kStatusByByte.size() - 1);
}

// Bytes from 11 upwards have no entry and become IoError.
HidError StatusFromByte(uint8_t status) {
    return status < kStatusByByte.size() ? kStatusByByte[status] : HidError::IoError;
}

std::vector<uint8_t> EncodeWireMessage(WireType type, std::span<const uint8_t> body) {
    ByteWriter out;
    // The length counts the type byte but not itself: a 6-byte body gives length 7 and 11 bytes in
    // all. WireReader accepts a length up to kWireMaxMessage, so a body may hold one byte less
    // than that.
    out.U32(uint32_t(body.size() + 1));
    out.U8(uint8_t(type));
    out.Raw(body);
    return out.Take();
}

void WireReader::Feed(std::span<const uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Gives one message per call, and one Feed may complete several, so call it until it returns
// nullopt. A broken stream also returns nullopt; broken() tells the two apart.
std::optional<WireMessage> WireReader::Next() {
    if (broken_ || buffer_.size() < 4) return std::nullopt;
    ByteReader header(buffer_);
    const uint32_t length = header.U32();
    // Length 0 would leave no room for the type byte. Checking before the body has arrived avoids
    // collecting bytes for an oversized message.
    if (length == 0 || length > kWireMaxMessage) {
        broken_ = true;
        return std::nullopt;
    }
    // The header stays in the buffer and is read again on the next call.
    if (buffer_.size() < 4 + size_t(length)) return std::nullopt;
    WireMessage message{WireType(buffer_[4]),
                        std::vector<uint8_t>(buffer_.begin() + 5, buffer_.begin() + 4 + length)};
    buffer_.erase(buffer_.begin(), buffer_.begin() + 4 + length);
    return message;
}

std::vector<uint8_t> EncodeHello(const VirtualDeviceSpec& spec) {
    ByteWriter out;
    out.U8(kWireVersion);
    out.U16(spec.vendorId);
    out.U16(spec.productId);
    out.U16(spec.version);
    out.U8(spec.exclusive ? 1 : 0);
    for (const std::string* text : {&spec.path, &spec.manufacturer, &spec.product,
                                    &spec.serialNumber, &spec.indexedString1, &spec.physName}) {
        out.Str(*text);
    }
    out.Blob(spec.reportDescriptor);
    return out.Take();
}

std::optional<VirtualDeviceSpec> DecodeHello(std::span<const uint8_t> body) {
    ByteReader in(body);
    // The version comes first so that a different layout is refused before its fields are misread.
    // An empty body reads as version 0 and is refused too.
    if (in.U8() != kWireVersion) return std::nullopt;
    VirtualDeviceSpec spec;
    spec.vendorId = in.U16();
    spec.productId = in.U16();
    spec.version = in.U16();
    // Bits other than bit 0 are ignored.
    spec.exclusive = (in.U8() & 0x01) != 0;
    for (std::string* text : {&spec.path, &spec.manufacturer, &spec.product, &spec.serialNumber,
                              &spec.indexedString1, &spec.physName}) {
        *text = in.Str();
    }
    spec.reportDescriptor = in.Blob();
    if (in.failed()) return std::nullopt;
    return spec;
}

std::vector<uint8_t> EncodeWelcome(const WireWelcome& welcome) {
    ByteWriter out;
    out.U8(StatusByte(welcome.status));
    out.Str(welcome.path);
    if (!welcome.message.empty()) out.Str(welcome.message);
    return out.Take();
}

std::optional<WireWelcome> DecodeWelcome(std::span<const uint8_t> body) {
    ByteReader in(body);
    WireWelcome welcome;
    welcome.status = StatusFromByte(in.U8());
    welcome.path = in.Str();
    if (in.failed()) return std::nullopt;
    // The message is optional, so its presence is judged by bytes remaining after the path. The
    // check above must come first, as a failed read can also leave bytes over.
    if (!in.AtEnd()) welcome.message = in.Str();
    if (in.failed()) return std::nullopt;
    return welcome;
}

std::vector<uint8_t> EncodeRequest(const WireRequest& request) {
    ByteWriter out;
    out.U32(request.seq);
    // The type is not part of this body; it travels in the message header, which is why
    // DecodeRequest needs it as an argument.
    if (IsGetRequest(request.type)) {
        out.U8(request.reportId);
        out.U16(request.maxLength);
    } else {
        out.Raw(request.report);
    }
    return out.Take();
}

std::optional<WireRequest> DecodeRequest(WireType type, std::span<const uint8_t> body) {
    if (!CarriesReport(type) && !IsGetRequest(type)) return std::nullopt;
    ByteReader in(body);
    WireRequest request;
    request.type = type;
    request.seq = in.U32();
    if (IsGetRequest(type)) {
        request.reportId = in.U8();
        request.maxLength = in.U16();
    } else {
        request.report = in.Rest();
    }
    if (in.failed()) return std::nullopt;
    return request;
}

std::vector<uint8_t> EncodeReply(const WireReply& reply) {
    ByteWriter out;
    out.U32(reply.seq);
    out.U8(StatusByte(reply.status));
    out.Raw(reply.data);
    return out.Take();
}

std::optional<WireReply> DecodeReply(std::span<const uint8_t> body) {
    ByteReader in(body);
    WireReply reply;
    reply.seq = in.U32();
    reply.status = StatusFromByte(in.U8());
    // Empty data is valid, so the shortest reply body is 5 bytes: sequence number and status.
    reply.data = in.Rest();
    if (in.failed()) return std::nullopt;
    return reply;
}

}  // namespace ohmwise::platform::hid
