#include "transport/Brisk.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "transport/uDeviceSelector.h"

namespace ohmwise::transport {

namespace {

constexpr uint16_t kBriskFeatureReportLength = 65;

// A manual-reset event for one transfer, signalled at first, closed at the
// end of the call.
class CallEvent {
public:
    CallEvent() : fd_(eventfd(1, EFD_CLOEXEC)) {}
    ~CallEvent() {
        if (fd_ >= 0) close(fd_);
    }
    CallEvent(const CallEvent&) = delete;
    CallEvent& operator=(const CallEvent&) = delete;
    BriskEvent Get() const { return fd_ >= 0 ? fd_ : BRISK_NO_EVENT; }

private:
    int fd_;
};

}  // namespace

TBrisk::TBrisk(uint16_t Vid, uint16_t Pid) : TDevice(Vid, Pid) {
    FDev = BRISK_INVALID_HANDLE;
    Init();
}

TBrisk::~TBrisk() { Close(); }

void TBrisk::Register() {
    TDeviceSelector::RegisterBackend(TDeviceModel::DMBrisk, [](uint16_t vid, uint16_t pid) {
        return std::unique_ptr<TDevice>(std::make_unique<TBrisk>(vid, pid));
    });
}

bool TBrisk::Init() { return BriskDllInt() != 0; }

std::vector<THIDDeviceInfo> TBrisk::GetDevices() {
    auto list = TDevice::GetDevices();
    for (THIDDeviceInfo& info : list) info.Model = TDeviceModel::DMBrisk;
    return list;
}

bool TBrisk::AcceptDevice(const THIDDeviceInfo& info) {
    return info.FeatureReportByteLength == kBriskFeatureReportLength;
}

bool TBrisk::Open(const THIDDeviceInfo& dev) {
    if (Actived()) return false;
    FDev = BriskOpenDevicePath(dev.DevicePath.c_str());
    if (FDev == BRISK_INVALID_HANDLE) return false;
    if (!TDevice::Open(dev)) {
        BriskCloseDevice(FDev);
        FDev = BRISK_INVALID_HANDLE;
        return false;
    }
    SetPortConfig(FBaudrate, FReadTimeout, FWriteTimeout);
    FActived = true;
    DoOpened();
    return true;
}

void TBrisk::Close() {
    if (!Actived()) return;
    TDevice::Close();
    // The handle goes only once the read thread has ended.
    if (FDev != BRISK_INVALID_HANDLE) {
        BriskCloseDevice(FDev);
        FDev = BRISK_INVALID_HANDLE;
    }
    FActived = false;
    DoClosed();
}

bool TBrisk::SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) {
    if (FDev == BRISK_INVALID_HANDLE) return false;
    BriskConfigBlock block{};
    // Only the baud rate is ours to change; a block that cannot be read is
    // not written, so the chip keeps what it has stored.
    if (BriskGetCFG(FDev, &block)) {
        for (size_t i = 0; i < 4; ++i) {
            block.bytes[kBaudRateOffset + i] = static_cast<uint8_t>(Baudrate >> (24 - 8 * i));
        }
        BriskSetCFG(FDev, block);
    }
    BriskSetTimeOut(FDev, ReadTimeout, WriteTimeout);
    return true;
}

bool TBrisk::Write(const uint8_t* Data, int32_t Len) {
    if (!Actived() || FDev == BRISK_INVALID_HANDLE) return false;
    if (Len > 0 && Data == nullptr) return false;
    CallEvent event;
    for (int32_t sent = 0; sent < Len; sent += kWritePiece) {
        const int32_t piece = std::min(kWritePiece, Len - sent);
        if (!BriskWriteData(FDev, Data + sent, static_cast<uint32_t>(piece), event.Get())) return false;
    }
    return true;
}

uint32_t TBrisk::Query(const uint8_t* SendData, int32_t SendLen, void* RecData) {
    if (!Actived() || RecData == nullptr) return 0;
    if (!Write(SendData, SendLen)) return 0;
    if (!ReadOnce()) return 0;
    std::memcpy(RecData, FReadBuff.Data.data(), FReadBuff.Len);
    return FReadBuff.Len;
}

bool TBrisk::ReadOnce() {
    if (!Actived() || FDev == BRISK_INVALID_HANDLE) return false;
    CallEvent event;
    uint32_t count = 0;
    const BriskBool ok = BriskReadData(FDev, FReadBuff.Data.data(), &count, event.Get());
    if (!ok) {
        // A pulled cable fails every read at once; don't spin on it until its
        // removal is handled.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return false;
    }
    FReadBuff.Len = count;
    return count > 0;
}

}  // namespace ohmwise::transport
