#include "transport/CP2110.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "transport/uDeviceSelector.h"

namespace ohmwise::transport {

namespace {
constexpr uint32_t kReadChunk = 1024;
constexpr auto kFailedReadPause = std::chrono::milliseconds(10);
}

TCP2110::TCP2110(uint16_t Vid, uint16_t Pid) : TDevice(Vid, Pid) {
    FDev = nullptr;
    Init();
}

TCP2110::~TCP2110() { Close(); }

void TCP2110::Register() {
    TDeviceSelector::RegisterBackend(TDeviceModel::DMCP2110, [](uint16_t vid, uint16_t pid) {
        return std::unique_ptr<TDevice>(std::make_unique<TCP2110>(vid, pid));
    });
}

std::vector<THIDDeviceInfo> TCP2110::GetDevices() {
    auto list = TDevice::GetDevices();
    for (THIDDeviceInfo& info : list) info.Model = TDeviceModel::DMCP2110;
    return list;
}

HidUartDevice TCP2110::OpenByPath(const std::string& devicePath) const {
    uint32_t count = 0;
    if (HidUart_GetNumDevices(&count, FVID, FPID) != kHidUartSuccess) return nullptr;
    for (uint32_t number = 0; number < count; ++number) {
        char path[kHidUartDeviceStringLength] = {};
        if (HidUart_GetString(number, FVID, FPID, path, kHidUartGetPathString) != kHidUartSuccess) {
            continue;
        }
        // The library may report the path in another case than the listing.
        if (UpperCase(path) != devicePath) continue;
        HidUartDevice handle = nullptr;
        if (HidUart_Open(&handle, number, FVID, FPID) == kHidUartSuccess) return handle;
    }
    return nullptr;
}

void TCP2110::ReleaseHandle() {
    if (!FDev) return;
    HidUart_CancelIo(FDev);
    HidUart_Close(FDev);
    FDev = nullptr;
}

bool TCP2110::Open(const THIDDeviceInfo& dev) {
    if (Actived()) return false;
    FDev = OpenByPath(dev.DevicePath);
    if (!FDev) return false;
    if (!TDevice::Open(dev)) {
        ReleaseHandle();
        return false;
    }
    // The read thread runs from here on but reads nothing until the port is
    // configured and the device marked active.
    if (!SetPortConfig(FBaudrate, FReadTimeout, FWriteTimeout)) {
        TDevice::Close();
        ReleaseHandle();
        return false;
    }
    FActived = true;
    DoOpened();
    return true;
}

void TCP2110::Close() {
    if (!Actived()) return;
    TDevice::Close();
    // Transfers are cancelled only once the read thread has ended.
    ReleaseHandle();
    FActived = false;
    DoClosed();
}

bool TCP2110::Write(const uint8_t* Data, int32_t Len) {
    if (!Actived() || !FDev || Len < 0 || (Data == nullptr && Len > 0)) return false;
    uint32_t written = 0;
    return HidUart_Write(FDev, Data, static_cast<uint32_t>(Len), &written) == kHidUartSuccess;
}

uint32_t TCP2110::Query(const uint8_t* SendData, int32_t SendLen, void* RecData) {
    if (!Actived() || RecData == nullptr) return 0;
    if (!Write(SendData, SendLen)) return 0;
    if (!ReadOnce()) return 0;
    std::memcpy(RecData, FReadBuff.Data.data(), FReadBuff.Len);
    return FReadBuff.Len;
}

bool TCP2110::SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) {
    if (!FDev) return false;
    uint32_t baud = 0;
    uint8_t dataBits = 0, parity = 0, stopBits = 0, flowControl = 0;
    // Only the speed is ours to set: the character format stays as the chip
    // holds it.
    if (HidUart_GetUartConfig(FDev, &baud, &dataBits, &parity, &stopBits, &flowControl) !=
        kHidUartSuccess) {
        return false;
    }
    if (HidUart_SetUartConfig(FDev, Baudrate, dataBits, parity, stopBits, flowControl) !=
        kHidUartSuccess) {
        return false;
    }
    return HidUart_SetTimeouts(FDev, ReadTimeout, WriteTimeout) == kHidUartSuccess;
}

bool TCP2110::ReadOnce() {
    if (!Actived() || !FDev) return false;
    uint32_t count = 0;
    const HidUartStatus status = HidUart_Read(FDev, FReadBuff.Data.data(), kReadChunk, &count);
    if (status != kHidUartSuccess && status != kHidUartReadTimedOut) {
        // A cable that is gone fails every read at once; until its removal
        // is handled, don't let the read thread spin on it.
        std::this_thread::sleep_for(kFailedReadPause);
        return false;
    }
    if (count == 0) return false;
    FReadBuff.Len = count;
    return true;
}

}  // namespace ohmwise::transport
