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
    // A configuration block that cannot be read is left alone: the port keeps
    // the chip's stored rate and the open goes on.
    bool SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) override;
    // Any interface with the chip's 65-byte feature report, whatever its IDs.
    bool AcceptDevice(const THIDDeviceInfo& info) override;

protected:
    bool OpenChip(const THIDDeviceInfo& dev) override;
    void CloseChip() override;
    bool ChipOpen() const override { return FDev != BRISK_INVALID_HANDLE; }
    TReadResult ReadChip() override;
    bool WriteChip(const uint8_t* Data, int32_t Len) override;

private:
    BriskHandle FDev = BRISK_INVALID_HANDLE;
};

}  // namespace ohmwise::transport
