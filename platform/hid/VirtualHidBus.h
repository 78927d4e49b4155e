#pragma once
// A HID bus of virtual devices, for tests and the demo. A device has a report
// descriptor (its capabilities come from the same parser as for real
// devices), a behaviour that answers output, feature and input-report
// requests, and input reports queued for timed reads. Plug and unplug post
// the same notices as the hidraw bus; unplugging fails every open handle and
// wakes a read waiting on it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid/HidBus.h"

namespace ohmwise::platform::hid {

struct VirtualDeviceSpec {
    std::string path{};  // empty: the bus names it "vhid:N"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
    std::string manufacturer{};
    std::string product{};
    std::string serialNumber{};
    std::string indexedString1{};
    std::string physName{};
    std::vector<uint8_t> reportDescriptor{};
    bool exclusive = false;  // every open is exclusive, whatever the caller asks
    // The device stands for a cable outside this process (one that a device
    // process serves over the socket), which another program may reach too,
    // through a bus of its own: it is locked by its path and serial number
    // (LockKey). Otherwise it is this process's own (the demo's cables).
    bool external = false;
};

// The spec that plugs in a copy of the device `info` describes, elsewhere.
VirtualDeviceSpec SpecOf(const DeviceInfo& info, std::vector<uint8_t> reportDescriptor);

// What a virtual device does. The bus serialises the calls into one device's
// behaviour; they run on the thread of the bus call that caused them (any
// thread). Report buffers follow the bus convention (byte 0 = report ID).
// The defaults answer NotSupported.
class VirtualDeviceBehaviour {
public:
    virtual ~VirtualDeviceBehaviour() = default;

    // Interrupt OUT (HidBus::Write).
    virtual IoResult Output(std::span<const uint8_t> report);
    // Control path; SetOutputReport defaults to Output.
    virtual IoResult SetOutputReport(std::span<const uint8_t> report);
    virtual IoResult GetFeature(std::span<uint8_t> report);
    virtual IoResult SetFeature(std::span<const uint8_t> report);
    virtual IoResult GetInputReport(std::span<uint8_t> report);

    // Called before a read looks at its queue, so a device can queue input
    // that is due by now without a thread of its own.
    virtual void BeforeRead() {}
};

class VirtualHidBus;

class VirtualDevice {
public:
    const DeviceInfo& Info() const { return info_; }
    const std::string& Path() const { return info_.path; }

    // Queues an input report for every handle open now (a report arriving
    // while nobody has the device open is lost, as on hidraw). A handle that
    // already holds its limit of unread reports drops the new one. False when
    // the device is unplugged or the report is empty.
    bool QueueInput(std::span<const uint8_t> report);
    // Reports dropped so far because a handle held its limit: the bytes a
    // reader that fell behind never sees.
    uint64_t DroppedInputs() const { return droppedInputs_.load(); }

    // Removes the device from the bus: enumeration stops listing it, open
    // handles fail with Gone, a removal notice is posted. Idempotent.
    void Unplug();

    // A stalled device takes no output report on the interrupt path: a write
    // waits for its time-out and fails with TimedOut, as on a chip whose
    // endpoint no longer answers. Lifting the stall lets waiting writes on.
    void StallWrites(bool stalled);

    bool Plugged() const { return plugged_.load(); }
    size_t OpenHandleCount() const;

    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

    struct Handle;
    struct Core;

private:
    friend class VirtualHidBus;

    VirtualDevice(DeviceInfo info, bool exclusive, bool external,
                  std::shared_ptr<VirtualDeviceBehaviour> behaviour, std::weak_ptr<Core> core);
    void MarkHandlesGone();
    // Waits while writes are stalled; false when the time-out passed first.
    bool WaitWritable(std::chrono::milliseconds timeout);

    const DeviceInfo info_;
    const bool exclusive_;
    const bool external_;
    const std::shared_ptr<VirtualDeviceBehaviour> behaviour_;
    const std::weak_ptr<Core> core_;
    std::mutex behaviourMutex_;  // serialises calls into behaviour_
    std::atomic<bool> plugged_{true};
    std::atomic<uint64_t> droppedInputs_{0};
    std::mutex stallMutex_;
    std::condition_variable stallChanged_;
    bool writesStalled_ = false;
    mutable std::mutex mutex_;  // guards handles_
    std::vector<std::weak_ptr<Handle>> handles_;
};

class VirtualHidBus : public HidBus {
public:
    struct Options {
        // Unread input reports a handle keeps before it drops new ones.
        size_t inputQueueLimit = 64;
    };

    VirtualHidBus();
    explicit VirtualHidBus(Options options);
    ~VirtualHidBus() override;

    // Plugs a device in; returns null when a plugged device has the same path
    // (compared without regard to case). A null behaviour answers nothing.
    std::shared_ptr<VirtualDevice> Plug(VirtualDeviceSpec spec,
                                        std::shared_ptr<VirtualDeviceBehaviour> behaviour);

    // Waits until every notice posted so far has been delivered (tests).
    void DrainNotices();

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
    // An external device by its path (upper case) and serial number, so
    // that the same cable plugged into two processes' buses has one key;
    // another device as this process's own.
    DeviceLockKey LockKey(std::string_view path) override;

private:
    std::shared_ptr<VirtualDevice::Handle> Find(int handle) const;
    HidError WaitForReports(VirtualDevice::Handle& state, size_t wanted, bool batch,
                            std::chrono::milliseconds timeout, std::unique_lock<std::mutex>& lock);

    template <typename Call>
    IoResult CallBehaviour(int handle, Call call);

    std::shared_ptr<VirtualDevice::Core> core_;
};

}  // namespace ohmwise::platform::hid
