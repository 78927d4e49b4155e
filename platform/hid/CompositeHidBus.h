#pragma once
// Several buses seen as one, e.g. the virtual devices of the demo beside the
// real cables. Enumeration lists the buses in the order given; Open tries
// them in that order; every handle stays with the bus that opened it.
// Notices come on the notice thread of the bus that posts them, so a
// listener may be called from several threads, though never twice at once
// by the same bus.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hid/HidBus.h"

namespace ohmwise::platform::hid {

class CompositeHidBus : public HidBus {
public:
    explicit CompositeHidBus(std::vector<std::shared_ptr<HidBus>> buses);

    std::vector<DeviceInfo> Enumerate() override;
    int Open(std::string_view path, OpenMode mode = OpenMode::Shared,
             HidError* error = nullptr) override;
    HidError Close(int handle) override;
    HidError GetInfo(int handle, DeviceInfo* info) override;
    IoResult Read(int handle, std::span<uint8_t> report,
                  std::chrono::milliseconds timeout) override;
    HidError AwaitInput(int handle, size_t reports, std::chrono::milliseconds timeout) override;
    IoResult Write(int handle, std::span<const uint8_t> report,
                   std::chrono::milliseconds timeout) override;
    IoResult GetFeature(int handle, std::span<uint8_t> report) override;
    IoResult SetFeature(int handle, std::span<const uint8_t> report) override;
    IoResult GetInputReport(int handle, std::span<uint8_t> report) override;
    IoResult SetOutputReport(int handle, std::span<const uint8_t> report) override;
    HidError CancelIo(int handle) override;
    Subscription Subscribe(DeviceListener listener) override;
    // The key of the first bus that has the device, as Open would find it.
    DeviceLockKey LockKey(std::string_view path) override;

private:
    std::shared_ptr<HidBus> Owner(int handle) const;

    const std::vector<std::shared_ptr<HidBus>> buses_;
    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<HidBus>> owners_;
};

}  // namespace ohmwise::platform::hid
