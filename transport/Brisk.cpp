/*
 * Carries out the chip steps of TDevice through BriskDLL calls on a single handle, FDev, whose
 * invalid value means closed. TDevice::Open calls OpenChip and then SetPortConfig, after which the
 * read thread calls ReadChip over and over while writes come in through WriteChip. Each transfer
 * call makes an event of its own, so a read and a write under way together do not share one.
 */
#include "transport/Brisk.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    // If eventfd failed, the transfer is still tried, with the library's value for no event.
    BriskEvent Get() const { return fd_ >= 0 ? fd_ : BRISK_NO_EVENT; }

private:
    int fd_;
};

}  // namespace

TBrisk::TBrisk(uint16_t Vid, uint16_t Pid) : TDevice(Vid, Pid) {
    FDev = BRISK_INVALID_HANDLE;
    Init();
}

TBrisk::~TBrisk() {
    // Close needs this class's CloseChip, which is out of reach once the base destructor runs.
    Close();
}

bool TBrisk::Init() {
    return BriskDllInt() != 0;
}

std::vector<THIDDeviceInfo> TBrisk::GetDevices() {
    auto list = TDevice::GetDevices();
    for (THIDDeviceInfo& info : list) info.Model = TDeviceModel::DMBrisk;
    return list;
}

bool TBrisk::AcceptDevice(const THIDDeviceInfo& info) {
    return info.FeatureReportByteLength == kBriskFeatureReportLength;
}

bool TBrisk::OpenChip(const THIDDeviceInfo& dev) {
    FDev = BriskOpenDevicePath(dev.DevicePath.c_str());
    return FDev != BRISK_INVALID_HANDLE;
}

void TBrisk::CloseChip() {
    if (FDev == BRISK_INVALID_HANDLE) return;
    BriskCloseDevice(FDev);
    FDev = BRISK_INVALID_HANDLE;
}

bool TBrisk::SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) {
    if (FDev == BRISK_INVALID_HANDLE) return false;
    BriskConfigBlock block{};
    // Only the baud rate is ours to change; a block that cannot be read is
    // not written, so the chip keeps what it has stored.
    if (BriskGetCFG(FDev, &block)) {
        for (size_t i = 0; i < 4; ++i) {
            // The shifts are 24, 16, 8 and 0. For 9600, which is 0x2580, bytes 6 to 9 become 00,
            // 00, 25 and 80 in hex.
            block.bytes[kBaudRateOffset + i] = static_cast<uint8_t>(Baudrate >> (24 - 8 * i));
        }
        BriskSetCFG(FDev, block);
    }
    BriskSetTimeOut(FDev, ReadTimeout, WriteTimeout);
    return true;
}

bool TBrisk::WriteChip(const uint8_t* Data, int32_t Len) {
    CallEvent event;
    // 70 bytes go out as 31, 31 and 8. A failure part way returns false although earlier pieces
    // were already written, and a length of zero succeeds without a write.
    for (int32_t sent = 0; sent < Len; sent += kWritePiece) {
        const int32_t piece = std::min(kWritePiece, Len - sent);
        if (!BriskWriteData(FDev, Data + sent, static_cast<uint32_t>(piece), event.Get()))
            return false;
    }
    return true;
}

TReadResult TBrisk::ReadChip() {
    CallEvent event;
    uint32_t count = 0;
    if (!BriskReadData(FDev, FReadBuff.Data.data(), &count, event.Get())) {
        // errno is read before the event's destructor runs, since its close call could change it.
        // Gone leads to the device being closed, while Failed only makes the read thread pause and
        // try again.
        return errno == ENODEV ? TReadResult::Gone : TReadResult::Failed;
    }
    FReadBuff.Len = count;
    return count > 0 ? TReadResult::Data : TReadResult::Nothing;
}

}  // namespace ohmwise::transport
