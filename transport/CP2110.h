#pragma once
// The backend for cables built on the CP2110 bridge, driven through the
// HidUart library.

#include "platform/cp2110/HidUart.h"
#include "transport/Device.h"

namespace ohmwise::transport {

class TCP2110 : public TDevice {
    Q_OBJECT
public:
    TCP2110(uint16_t Vid, uint16_t Pid);
    ~TCP2110() override;

    std::vector<THIDDeviceInfo> GetDevices() override;
    bool Init() override { return true; }
    bool SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) override;

protected:
    bool OpenChip(const THIDDeviceInfo& dev) override;
    void CloseChip() override;
    bool ChipOpen() const override { return FDev != nullptr; }
    TReadResult ReadChip() override;
    bool WriteChip(const uint8_t* Data, int32_t Len) override;

private:
    // Maps the listed interface to the library's device number by its path
    // and opens it; null when none matches or opens.
    HidUartDevice OpenByPath(const std::string& devicePath) const;

    HidUartDevice FDev = nullptr;
};

}  // namespace ohmwise::transport
