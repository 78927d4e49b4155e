#pragma once
// The backend for cables built on the Brisk bridge, driven through BriskDLL.

#include "bridgelib/BriskDLL.h"
#include "transport/Device.h"

namespace ohmwise::transport {

class TBrisk : public TDevice {
    Q_OBJECT
public:
    TBrisk(uint16_t Vid, uint16_t Pid);
    ~TBrisk() override;

    // Pieces a write is cut into: one short report each.
    static constexpr int32_t kWritePiece = 31;
    // Where the configuration block keeps the baud rate (most significant first).
    static constexpr size_t kBaudRateOffset = 6;

    std::vector<THIDDeviceInfo> GetDevices() override;
    bool Init() override;
    bool Open(const THIDDeviceInfo& dev) override;
    void Close() override;
    bool Write(const uint8_t* Data, int32_t Len) override;
    uint32_t Query(const uint8_t* SendData, int32_t SendLen, void* RecData) override;
    bool SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) override;
    bool ReadOnce() override;
    // Any interface with the chip's 65-byte feature report, whatever its IDs.
    bool AcceptDevice(const THIDDeviceInfo& info) override;

    // Registers the backend with the selector for DMBrisk records.
    static void Register();

private:
    BriskHandle FDev = BRISK_INVALID_HANDLE;
};

}  // namespace ohmwise::transport
