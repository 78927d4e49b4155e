/*
 * Carries out the chip steps of TDevice through the HidUart library. The library opens devices by
 * number while the rest of the program knows them by path, so opening first searches for the
 * number whose path matches. After that the handle in FDev serves configuration, reads and writes
 * until CloseChip sets it back to null.
 */
#include "transport/CP2110.h"

namespace ohmwise::transport {

namespace {
constexpr uint32_t kReadChunk = 1024;
}

TCP2110::TCP2110(uint16_t Vid, uint16_t Pid) : TDevice(Vid, Pid) {
    FDev = nullptr;
    Init();
}

TCP2110::~TCP2110() {
    // The base destructor can no longer reach CloseChip, so the device is closed here.
    Close();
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
            // One device whose path cannot be read does not end the search.
            continue;
        }
        // The library may report the path in another case than the listing.
        if (UpperCase(path) != devicePath) continue;
        HidUartDevice handle = nullptr;
        if (HidUart_Open(&handle, number, FVID, FPID) == kHidUartSuccess) return handle;
    }
    return nullptr;
}

bool TCP2110::OpenChip(const THIDDeviceInfo& dev) {
    FDev = OpenByPath(dev.DevicePath);
    return FDev != nullptr;
}

void TCP2110::CloseChip() {
    // Makes a repeated call harmless, as the handle is null after the first.
    if (!FDev) return;
    HidUart_CancelIo(FDev);
    HidUart_Close(FDev);
    FDev = nullptr;
}

bool TCP2110::WriteChip(const uint8_t* Data, int32_t Len) {
    uint32_t written = 0;
    return HidUart_Write(FDev, Data, static_cast<uint32_t>(Len), &written) == kHidUartSuccess;
}

bool TCP2110::SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) {
    if (!FDev) return false;
    uint32_t baud = 0;
    uint8_t dataBits = 0, parity = 0, stopBits = 0, flowControl = 0;
    // Only the speed is ours to set: the character format stays as the chip
    // holds it.
    if (HidUart_GetUartConfig(FDev, &baud, &dataBits, &parity, &stopBits, &flowControl) !=
        kHidUartSuccess) {
        // Returning false makes TDevice::Open stop the read thread and close the chip again.
        return false;
    }
    if (HidUart_SetUartConfig(FDev, Baudrate, dataBits, parity, stopBits, flowControl) !=
        kHidUartSuccess) {
        return false;
    }
    return HidUart_SetTimeouts(FDev, ReadTimeout, WriteTimeout) == kHidUartSuccess;
}

TReadResult TCP2110::ReadChip() {
    uint32_t count = 0;
    const HidUartStatus status = HidUart_Read(FDev, FReadBuff.Data.data(), kReadChunk, &count);
    if (status == kHidUartDeviceNotFound) return TReadResult::Gone;
    // A time-out is let through because the count decides: 40 bytes before it are delivered as
    // Data with a length of 40, and none give Nothing.
    if (status != kHidUartSuccess && status != kHidUartReadTimedOut) return TReadResult::Failed;
    // A time-out after some bytes still delivers them.
    if (count == 0) return TReadResult::Nothing;
    FReadBuff.Len = count;
    return TReadResult::Data;
}

}  // namespace ohmwise::transport
