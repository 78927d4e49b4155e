#pragma once

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "tests/support/EventLoop.h"
#include "transport/Device.h"

namespace ohmwise::transport::testing {

namespace hid = platform::hid;

using support::ProcessFor;
using support::WaitUntil;

// Makes a fresh virtual bus the bus of the process for one test.
class VirtualBusScope {
public:
    VirtualBusScope() : bus_(std::make_shared<hid::VirtualHidBus>()) {
        // InstallBus hands back the bus it replaces, which the destructor puts back. Nested scopes
        // have to end in reverse order.
        previous_ = hid::InstallBus(bus_);
    }
    ~VirtualBusScope() { hid::InstallBus(previous_); }
    hid::VirtualHidBus& Bus() { return *bus_; }

    // `external`: a cable served from outside the process, which other
    // programs may hold (DeviceLock.h).
    std::shared_ptr<hid::VirtualDevice> Plug(const std::string& path, uint16_t vid, uint16_t pid,
                                             bool exclusive = false, bool external = false) {
        hid::VirtualDeviceSpec spec;
        spec.path = path;
        spec.vendorId = vid;
        spec.productId = pid;
        spec.version = 0x0100;
        spec.product = "Test cable";
        spec.exclusive = exclusive;
        spec.external = external;
        // One 8-byte input, output and feature report, no report IDs.
        spec.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                                 0x08, 0x95, 0x08, 0x09, 0x01, 0x81, 0x02, 0x09,
                                 0x01, 0x91, 0x02, 0x09, 0x01, 0xB1, 0x02, 0xC0};
        return bus_->Plug(spec, nullptr);
    }

private:
    std::shared_ptr<hid::VirtualHidBus> bus_;
    std::shared_ptr<hid::HidBus> previous_;
};

// A backend whose chip is a counter: every read delivers the next bytes.
class FakeBackend : public TDevice {
public:
    FakeBackend(uint16_t vid, uint16_t pid) : TDevice(vid, pid) { Init(); }
    // Close has to run here, because by the time TDevice's destructor runs the CloseChip override
    // can no longer be reached.
    ~FakeBackend() override { Close(); }

    bool Init() override { return true; }
    bool SetPortConfig(uint32_t, uint32_t, uint32_t) override { return configOk; }

    std::atomic<bool> silent{false};
    std::atomic<bool> gone{false};
    bool configOk = true;
    uint32_t chunk = 16;
    std::chrono::microseconds readPause{0};
    std::atomic<int> reads{0};
    int chipOpens = 0;
    int chipCloses = 0;

protected:
    bool OpenChip(const THIDDeviceInfo&) override {
        ++chipOpens;
        return chipOpen_ = true;
    }
    void CloseChip() override {
        chipOpen_ = false;
        ++chipCloses;
    }
    bool ChipOpen() const override { return chipOpen_; }
    bool WriteChip(const uint8_t*, int32_t) override { return true; }
    TReadResult ReadChip() override {
        ++reads;
        if (readPause.count() > 0) std::this_thread::sleep_for(readPause);
        if (gone) return TReadResult::Gone;
        if (silent) return TReadResult::Nothing;
        FReadBuff.Len = chunk;
        for (uint32_t i = 0; i < chunk; ++i) FReadBuff.Data[i] = static_cast<uint8_t>(next_++);
        return TReadResult::Data;
    }

private:
    std::atomic<bool> chipOpen_{false};
    uint32_t next_ = 0;
};

}  // namespace ohmwise::transport::testing
