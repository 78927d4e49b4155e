#pragma once
// A device process, played by a test: it speaks the socket protocol of the
// virtual bus on a raw socket.

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/SocketProtocol.h"

namespace ohmwise::platform::hid::socket_test {

using Bytes = std::vector<uint8_t>;

// A new folder under /tmp; empty when it cannot be made.
inline std::string MakeTempDir() {
    char pattern[] = "/tmp/ohmwise-vhid-XXXXXX";
    return ::mkdtemp(pattern) ? pattern : "";
}

// A new folder for a test's sockets, with the path of the bus's socket in
// it; removed with all it holds. `dir` is empty when it cannot be made.
struct SocketFolder {
    SocketFolder() : dir(MakeTempDir()), socketPath(dir + "/bus.sock") {}
    ~SocketFolder() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    const std::string dir;
    const std::string socketPath;
};

// The address of the Unix-domain socket at `path`, for bind and connect.
inline sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A device process, played by the test: it speaks the protocol on a raw socket.
class TestClient {
public:
    explicit TestClient(const std::string& socketPath) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = UnixAddress(socketPath);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~TestClient() { Disconnect(); }

    bool connected() const { return connected_; }

    void SendRaw(const Bytes& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void Send(WireType type, const Bytes& body) { SendRaw(EncodeWireMessage(type, body)); }

    // The next message from the bus; nullopt when the bus closed the
    // connection or nothing came for a long time.
    std::optional<WireMessage> Receive() {
        for (;;) {
            if (auto message = reader_.Next()) return message;
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 10000) <= 0) return std::nullopt;
            uint8_t buffer[1024];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return std::nullopt;
            reader_.Feed(std::span(buffer, size_t(got)));
        }
    }

    // Whether the bus ends the connection within `waitMs` (messages that
    // come first are read and dropped); false when it stays open.
    bool ClosedByBus(int waitMs = 10000) {
        for (;;) {
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, waitMs) <= 0) return false;
            uint8_t buffer[1024];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return true;
        }
    }

    std::optional<WireWelcome> Hello(const VirtualDeviceSpec& spec) {
        Send(WireType::Hello, EncodeHello(spec));
        auto message = Receive();
        if (!message || message->type != WireType::Welcome) return std::nullopt;
        return DecodeWelcome(message->body);
    }

    // Answers the next request with `status` and `data`; returns the request.
    std::optional<WireRequest> Answer(HidError status, Bytes data = {}) {
        auto message = Receive();
        if (!message) return std::nullopt;
        auto request = DecodeRequest(message->type, message->body);
        if (!request) return std::nullopt;
        Send(WireType::Reply, EncodeReply({request->seq, status, std::move(data)}));
        return request;
    }

    void Disconnect() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    WireReader reader_;
};

inline VirtualDeviceSpec MeterSpec() {
    VirtualDeviceSpec spec;
    spec.vendorId = 0x1A86;
    spec.productId = 0xE008;
    spec.version = 0x0100;
    spec.manufacturer = "Far Away";
    spec.product = "Socket Meter";
    spec.serialNumber = "S-1";
    spec.indexedString1 = "Far Away";
    spec.physName = "socket";
    // No report IDs: 64-byte input, output and feature reports.
    spec.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                             0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x09,
                             0x02, 0x91, 0x02, 0x09, 0x03, 0xB1, 0x02, 0xC0};
    return spec;
}

// The meter under another path.
inline VirtualDeviceSpec SpecAt(const std::string& path) {
    VirtualDeviceSpec spec = MeterSpec();
    spec.path = path;
    return spec;
}

}  // namespace ohmwise::platform::hid::socket_test
