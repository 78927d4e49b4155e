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
    bool Open(const THIDDeviceInfo& dev) override;
    void Close() override;
    bool Write(const uint8_t* Data, int32_t Len) override;
    uint32_t Query(const uint8_t* SendData, int32_t SendLen, void* RecData) override;
    bool SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) override;
    bool ReadOnce() override;

    // Registers the backend with the selector for DMCP2110 records.
    static void Register();

private:
    // Maps the listed interface to the library's device number by its path
    // and opens it; null when none matches or opens.
    HidUartDevice OpenByPath(const std::string& devicePath) const;
    void ReleaseHandle();

    HidUartDevice FDev = nullptr;
};

}  // namespace ohmwise::transport
