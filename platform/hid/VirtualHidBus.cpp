/*
 * Runs a HID bus whose devices are objects in this process. Plug lists a device in the shared
 * Core, Open gives out a number that maps to a Handle, and the calls made on an open device look
 * that number up again. Input flows from QueueInput into a separate queue for each handle, where
 * Read and AwaitInput wait; output, feature and input-report requests run the other way, through
 * CallBehaviour into the device's behaviour, one at a time. Nested locks are taken in the order
 * core, device, handle, and notices are posted with none of them held.
 */
#include "platform/hid/VirtualHidBus.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "platform/AsciiCase.h"
#include "platform/hid/ReportDescriptor.h"

namespace ohmwise::platform::hid {

// Report lengths and the hardware ID are left out because Plug derives them again from the
// descriptor and the IDs. The exclusive and external flags keep their default of false, so a
// caller that needs them sets them afterwards. The path is copied too, so a bus that already lists
// the device refuses the copy.
VirtualDeviceSpec SpecOf(const DeviceInfo& info, std::vector<uint8_t> reportDescriptor) {
    VirtualDeviceSpec spec;
    spec.path = info.path;
    spec.vendorId = info.vendorId;
    spec.productId = info.productId;
    spec.version = info.version;
    spec.manufacturer = info.manufacturer;
    spec.product = info.product;
    spec.serialNumber = info.serialNumber;
    spec.indexedString1 = info.indexedString1;
    spec.physName = info.physName;
    spec.reportDescriptor = std::move(reportDescriptor);
    return spec;
}

IoResult VirtualDeviceBehaviour::Output(std::span<const uint8_t>) {
    return IoResult::Fail(HidError::NotSupported);
}
// The call is virtual, so a behaviour that overrides just Output also serves the control path.
IoResult VirtualDeviceBehaviour::SetOutputReport(std::span<const uint8_t> report) {
    return Output(report);
}
IoResult VirtualDeviceBehaviour::GetFeature(std::span<uint8_t>) {
    return IoResult::Fail(HidError::NotSupported);
}
IoResult VirtualDeviceBehaviour::SetFeature(std::span<const uint8_t>) {
    return IoResult::Fail(HidError::NotSupported);
}
IoResult VirtualDeviceBehaviour::GetInputReport(std::span<uint8_t>) {
    return IoResult::Fail(HidError::NotSupported);
}

// One open handle. Its number is an eventfd kept open for the handle's
// lifetime, so it can collide neither with another virtual handle nor with a
// hidraw descriptor of the same process.
struct VirtualDevice::Handle {
    // Takes ownership of fd, which the destructor closes.
    Handle(int fd, std::shared_ptr<VirtualDevice> device, bool exclusive, size_t limit)
        : fd(fd), device(std::move(device)), exclusive(exclusive), limit(limit) {}
    // Runs when the last reference goes, which may be after Close if a call still uses the handle.
    // Until then the number cannot be given out again.
    ~Handle() { ::close(fd); }

    const int fd;
    // A strong reference: an unplugged device stays alive while a handle is open, so GetInfo still
    // answers. The device refers back weakly, which avoids a cycle.
    const std::shared_ptr<VirtualDevice> device;
    const bool exclusive;
    const size_t limit;

    // Guards the queue, the flags and the waiter counts below.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::vector<uint8_t>> queue;
    // Set by Close; waiters then end with InvalidHandle, whereas gone makes them end with Gone.
    bool closed = false;
    bool gone = false;
    // Raised by each CancelIo. A wait compares it with the value it saw at its start, so a cancel
    // ends waits in progress and leaves later ones alone.
    uint64_t cancelGeneration = 0;
    // Who waits for input: a report wakes a read, but a waiter for several
    // only once that many are queued.
    int readers = 0;
    int batchWaiters = 0;
    size_t batchTarget = SIZE_MAX;  // the smallest count a batch waiter wants

    // Call with the mutex held. With no reader and a batch target of 4, the third queued report
    // wakes nobody and the fourth does.
    bool WakesAWaiter() const {
        return readers > 0 || (batchWaiters > 0 && queue.size() >= batchTarget);
    }
};

// The bus holds this strongly and its devices weakly, so a device kept by its owner does not keep
// the bus state alive. The mutex guards devices, handles and nextNumber; the map is what keeps an
// open handle alive between calls.
struct VirtualDevice::Core {
    VirtualHidBus::Options options;
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<VirtualDevice>> devices;  // plugged, in plug order
    std::map<int, std::shared_ptr<Handle>> handles;
    uint64_t nextNumber = 1;
    NoticeHub hub;
};

// A null behaviour is replaced by the base class, whose defaults refuse requests, so behaviour_
// can be used without a null check.
VirtualDevice::VirtualDevice(DeviceInfo info, bool exclusive, bool external,
                             std::shared_ptr<VirtualDeviceBehaviour> behaviour,
                             std::weak_ptr<Core> core)
    : info_(std::move(info)),
      exclusive_(exclusive),
      external_(external),
      behaviour_(behaviour ? std::move(behaviour) : std::make_shared<VirtualDeviceBehaviour>()),
      core_(std::move(core)) {}

// Each open handle gets its own copy, so one reader does not take reports from another. True means
// the device accepted the report, even if no handle was open or every queue was full.
bool VirtualDevice::QueueInput(std::span<const uint8_t> report) {
    if (report.empty() || !plugged_) return false;
    std::lock_guard lock(mutex_);
    for (const auto& weak : handles_) {
        auto handle = weak.lock();
        if (!handle) continue;
        bool wake = false;
        {
            std::lock_guard handleLock(handle->mutex);
            // Close marks the handle before it takes it off the device's list, so a closed one can
            // still turn up here.
            if (handle->closed) continue;
            if (handle->queue.size() >= handle->limit) {
                // Counted per handle: one report that finds two full queues adds 2.
                ++droppedInputs_;
                continue;
            }
            handle->queue.emplace_back(report.begin(), report.end());
            wake = handle->WakesAWaiter();
        }
        // Woken outside the handle's lock, a reader takes the report at once
        // instead of waking only to wait for the lock a second time.
        if (wake) handle->arrived.notify_all();
    }
    return true;
}

// Unread reports stay in the queues but are no longer delivered, since WaitForReports checks gone
// before it looks at the count.
void VirtualDevice::MarkHandlesGone() {
    std::lock_guard lock(mutex_);
    for (const auto& weak : handles_) {
        if (auto handle = weak.lock()) {
            std::lock_guard handleLock(handle->mutex);
            handle->gone = true;
            handle->arrived.notify_all();
        }
    }
}

void VirtualDevice::StallWrites(bool stalled) {
    {
        std::lock_guard lock(stallMutex_);
        writesStalled_ = stalled;
    }
    stallChanged_.notify_all();
}

// An unplugged device counts as writable, so the write goes on to CallBehaviour and fails with
// Gone instead of waiting out its time. A zero or negative time-out just tests the present state.
bool VirtualDevice::WaitWritable(std::chrono::milliseconds timeout) {
    std::unique_lock lock(stallMutex_);
    return stallChanged_.wait_for(lock, std::max(timeout, std::chrono::milliseconds(0)),
                                  [&] { return !writesStalled_ || !plugged_; });
}

void VirtualDevice::Unplug() {
    // The exchange lets one caller through, so concurrent or repeated calls post a single removal
    // notice.
    if (plugged_.exchange(false) == false) return;
    {
        // Holding the lock for a moment makes sure a writer that saw the device still plugged is
        // already asleep when the notification comes. Without it the wake-up could fall between
        // its check and its sleep and be lost.
        std::lock_guard lock(stallMutex_);  // wakes a write held by a stall
    }
    stallChanged_.notify_all();
    auto core = core_.lock();
    if (core) {
        // Delisting comes before MarkHandlesGone. Open holds this lock until its handle is
        // registered, so a handle either exists by now and gets marked, or its Open finds no
        // device. In the other order, one opened in between would never learn of the removal.
        std::lock_guard lock(core->mutex);
        std::erase_if(core->devices, [&](const auto& d) { return d.get() == this; });
    }
    MarkHandlesGone();
    if (core) core->hub.Post(DeviceEvent::Removed, info_);
}

size_t VirtualDevice::OpenHandleCount() const {
    std::lock_guard lock(mutex_);
    return size_t(std::count_if(handles_.begin(), handles_.end(),
                                [](const auto& weak) { return !weak.expired(); }));
}

VirtualHidBus::VirtualHidBus() : VirtualHidBus(Options{}) {}

VirtualHidBus::VirtualHidBus(Options options) : core_(std::make_shared<VirtualDevice::Core>()) {
    core_->options = options;
}

VirtualHidBus::~VirtualHidBus() {
    // Devices outlive the bus when their owners keep them; they must not
    // reach back into it.
    std::vector<std::shared_ptr<VirtualDevice>> devices;
    {
        std::lock_guard lock(core_->mutex);
        devices.swap(core_->devices);
        // Frees the handles no call is using. Those held by a waiting read survive, and
        // MarkHandlesGone below wakes them.
        core_->handles.clear();
    }
    for (auto& device : devices) {
        // Also makes a later Unplug by the owner return at once, so no removal notice is posted
        // for these devices.
        device->plugged_ = false;
        device->MarkHandlesGone();
    }
}

namespace {

DeviceInfo InfoFromSpec(const VirtualDeviceSpec& spec) {
    DeviceInfo info;
    info.path = spec.path;
    info.vendorId = spec.vendorId;
    info.productId = spec.productId;
    info.version = spec.version;
    info.manufacturer = spec.manufacturer;
    info.product = spec.product;
    info.serialNumber = spec.serialNumber;
    info.indexedString1 = spec.indexedString1;
    info.physName = spec.physName;
    info.hardwareId = FormatHardwareId(spec.vendorId, spec.productId, spec.version);
    // Lengths and report numbering come from the descriptor alone; the spec has no fields that
    // could contradict it.
    const ReportDescriptorInfo caps = ParseReportDescriptor(spec.reportDescriptor);
    info.inputReportLength = caps.inputReportLength;
    info.outputReportLength = caps.outputReportLength;
    info.featureReportLength = caps.featureReportLength;
    info.numberedReports = caps.numberedReports;
    return info;
}

}  // namespace

std::shared_ptr<VirtualDevice> VirtualHidBus::Plug(
    VirtualDeviceSpec spec, std::shared_ptr<VirtualDeviceBehaviour> behaviour) {
    DeviceInfo info = InfoFromSpec(spec);
    std::shared_ptr<VirtualDevice> device;
    {
        std::lock_guard lock(core_->mutex);
        // The number advances on every call, named or refused ones included. If the first and
        // third devices plugged have no path and the second has one, they become vhid:1 and
        // vhid:3. A generated name goes through the duplicate check below as well.
        if (info.path.empty()) info.path = "vhid:" + std::to_string(core_->nextNumber);
        ++core_->nextNumber;
        for (const auto& other : core_->devices) {
            if (SamePath(other->Path(), info.path)) return nullptr;
        }
        device.reset(
            new VirtualDevice(info, spec.exclusive, spec.external, std::move(behaviour), core_));
        core_->devices.push_back(device);
    }
    // Posted once the device is listed and the lock released, so a listener that answers with Open
    // can find it.
    core_->hub.Post(DeviceEvent::Arrived, info);
    return device;
}

void VirtualHidBus::DrainNotices() {
    core_->hub.Drain();
}

std::vector<DeviceInfo> VirtualHidBus::Enumerate() {
    std::lock_guard lock(core_->mutex);
    std::vector<DeviceInfo> list;
    for (const auto& device : core_->devices) list.push_back(device->Info());
    return list;
}

// The core lock is held throughout, so two opens cannot both pass the sharing check, and Unplug
// cannot delist the device halfway.
int VirtualHidBus::Open(std::string_view path, OpenMode mode, HidError* error) {
    auto fail = [&](HidError why) {
        if (error) *error = why;
        return -1;
    };
    std::lock_guard lock(core_->mutex);
    auto it = std::find_if(core_->devices.begin(), core_->devices.end(),
                           [&](const auto& d) { return SamePath(d->Path(), path); });
    if (it == core_->devices.end()) return fail(HidError::NotFound);
    const std::shared_ptr<VirtualDevice>& device = *it;
    // From here on, a device that is exclusive by its spec is treated as if the caller had asked
    // for it.
    const bool exclusive = mode == OpenMode::Exclusive || device->exclusive_;

    std::lock_guard deviceLock(device->mutex_);
    std::erase_if(device->handles_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : device->handles_) {
        auto other = weak.lock();
        // Conflicts count both ways: an exclusive open fails while a shared handle exists, and a
        // shared one fails while an exclusive handle exists. Two shared handles go together.
        if (other && (other->exclusive || exclusive)) return fail(HidError::Busy);
    }
    // The descriptor serves as a unique number; no report data passes through it.
    const int fd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0) return fail(HidError::IoError);
    auto handle = std::make_shared<VirtualDevice::Handle>(fd, device, exclusive,
                                                          core_->options.inputQueueLimit);
    device->handles_.push_back(handle);
    core_->handles[fd] = handle;
    if (error) *error = HidError::None;
    return fd;
}

// The returned reference keeps the handle and its number alive for the whole call, even if another
// thread closes it meanwhile.
std::shared_ptr<VirtualDevice::Handle> VirtualHidBus::Find(int handle) const {
    std::lock_guard lock(core_->mutex);
    auto it = core_->handles.find(handle);
    return it == core_->handles.end() ? nullptr : it->second;
}

// The number is taken out of the map first so that new calls fail, then the waiters are woken,
// then the device forgets the handle.
HidError VirtualHidBus::Close(int handle) {
    std::shared_ptr<VirtualDevice::Handle> state;
    {
        std::lock_guard lock(core_->mutex);
        auto it = core_->handles.find(handle);
        if (it == core_->handles.end()) return HidError::InvalidHandle;
        state = std::move(it->second);
        core_->handles.erase(it);
    }
    {
        std::lock_guard lock(state->mutex);
        state->closed = true;
        state->queue.clear();
    }
    state->arrived.notify_all();
    {
        auto& device = *state->device;
        std::lock_guard lock(device.mutex_);
        // Removed explicitly rather than left to expire: a waiter that has not returned yet still
        // holds the handle, and Open would report Busy because of it.
        std::erase_if(device.handles_, [&](const auto& weak) {
            auto other = weak.lock();
            return !other || other == state;
        });
    }
    return HidError::None;
}

HidError VirtualHidBus::GetInfo(int handle, DeviceInfo* info) {
    auto state = Find(handle);
    if (!state) return HidError::InvalidHandle;
    if (!info) return HidError::InvalidArgument;
    *info = state->device->Info();
    return HidError::None;
}

// Lets the device queue what is due by now, then waits up to `timeout`
// until `wanted` reports are queued on the handle, or it is closed, gone or
// cancelled. A batch waiter is woken only once that many have come. `lock`
// holds the handle's lock on return.
HidError VirtualHidBus::WaitForReports(VirtualDevice::Handle& state, size_t wanted, bool batch,
                                       std::chrono::milliseconds timeout,
                                       std::unique_lock<std::mutex>& lock) {
    VirtualDevice& device = *state.device;
    if (device.Plugged()) {
        // Runs before the handle's lock is taken, because BeforeRead may call QueueInput, which
        // locks that same handle. The time it takes does not count against the time-out, as the
        // deadline is set afterwards.
        std::lock_guard behaviourLock(device.behaviourMutex_);
        device.behaviour_->BeforeRead();
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    lock = std::unique_lock(state.mutex);
    const uint64_t generation = state.cancelGeneration;
    const auto ready = [&] {
        return state.closed || state.gone || state.cancelGeneration != generation ||
               state.queue.size() >= wanted;
    };
    // A wait whose time is up already would still sleep until its timer
    // fires: a context switch for nothing.
    if (timeout > std::chrono::milliseconds(0) && !ready()) {
        if (batch) {
            ++state.batchWaiters;
            // With batch waiters for 10 and 4 reports the target is 4. The fourth report wakes
            // both, and the one wanting 10 finds its condition unmet and sleeps again.
            state.batchTarget = std::min(state.batchTarget, wanted);
        } else {
            ++state.readers;
        }
        state.arrived.wait_until(lock, deadline, ready);
        if (!batch) {
            --state.readers;
        } else if (--state.batchWaiters == 0) {
            // Reset only when the last batch waiter leaves. Until then a target that is too low
            // costs a needless wake-up but never misses one.
            state.batchTarget = SIZE_MAX;
        }
    }
    // These states win over queued reports: a cancelled wait returns Cancelled even if input is
    // there, and the reports stay for the next read.
    if (state.closed) return HidError::InvalidHandle;
    if (state.gone) return HidError::Gone;
    if (state.cancelGeneration != generation) return HidError::Cancelled;
    return state.queue.size() >= wanted ? HidError::None : HidError::TimedOut;
}

IoResult VirtualHidBus::Read(int handle, std::span<uint8_t> report,
                             std::chrono::milliseconds timeout) {
    auto state = Find(handle);
    if (!state) return IoResult::Fail(HidError::InvalidHandle);
    if (report.empty()) return IoResult::Fail(HidError::InvalidArgument);
    std::unique_lock<std::mutex> lock;
    const HidError waited = WaitForReports(*state, 1, false, timeout, lock);
    if (waited != HidError::None) return IoResult::Fail(waited);
    // The handle's lock is still held from WaitForReports, so no other reader can have emptied the
    // queue.
    const std::vector<uint8_t> next = std::move(state->queue.front());
    state->queue.pop_front();
    // A report longer than the buffer is cut and its rest is lost: 64 bytes read into 16 return
    // 16, and the next read starts with the next report.
    const size_t count = std::min(next.size(), report.size());
    std::copy_n(next.begin(), count, report.begin());
    return IoResult::Done(count);
}

// Takes nothing from the queue; the reports are left for Read.
HidError VirtualHidBus::AwaitInput(int handle, size_t reports, std::chrono::milliseconds timeout) {
    auto state = Find(handle);
    if (!state) return HidError::InvalidHandle;
    // A full queue takes no more reports: waiting for more would only wait
    // out the time.
    const size_t wanted = std::clamp<size_t>(reports, 1, state->limit);
    std::unique_lock<std::mutex> lock;
    return WaitForReports(*state, wanted, true, timeout, lock);
}

template <typename Call>
IoResult VirtualHidBus::CallBehaviour(int handle, Call call) {
    auto state = Find(handle);
    if (!state) return IoResult::Fail(HidError::InvalidHandle);
    VirtualDevice& device = *state->device;
    // Held while the behaviour runs, so a behaviour must not make a request or a read on its own
    // device from inside a call. QueueInput does not take this lock and may be used there.
    std::lock_guard lock(device.behaviourMutex_);
    // Checked under the lock, so a call that waited behind another one notices an unplug that
    // happened in the meantime.
    if (!device.Plugged()) return IoResult::Fail(HidError::Gone);
    return call(*device.behaviour_, device.Info());
}

namespace {

// A report longer than the device's longest of its kind cannot go out.
bool FitsReport(std::span<const uint8_t> report, uint16_t maxLength) {
    return !report.empty() && (maxLength == 0 || report.size() <= maxLength);
}

}  // namespace

IoResult VirtualHidBus::Write(int handle, std::span<const uint8_t> report,
                              std::chrono::milliseconds timeout) {
    // Waits before CallBehaviour takes the behaviour lock, so feature and control requests still
    // get through during a stall. The time-out covers the stall alone, not the time the behaviour
    // takes. An unknown handle falls through and gets InvalidHandle below.
    if (auto state = Find(handle); state && !state->device->WaitWritable(timeout)) {
        return IoResult::Fail(HidError::TimedOut);
    }
    return CallBehaviour(handle, [&](VirtualDeviceBehaviour& b, const DeviceInfo& info) {
        if (!FitsReport(report, info.outputReportLength)) {
            return IoResult::Fail(HidError::InvalidArgument);
        }
        return b.Output(report);
    });
}

// Uses the same length limit as Write but does not wait for a stall, which affects just the
// interrupt path.
IoResult VirtualHidBus::SetOutputReport(int handle, std::span<const uint8_t> report) {
    return CallBehaviour(handle, [&](VirtualDeviceBehaviour& b, const DeviceInfo& info) {
        if (!FitsReport(report, info.outputReportLength)) {
            return IoResult::Fail(HidError::InvalidArgument);
        }
        return b.SetOutputReport(report);
    });
}

IoResult VirtualHidBus::SetFeature(int handle, std::span<const uint8_t> report) {
    return CallBehaviour(handle, [&](VirtualDeviceBehaviour& b, const DeviceInfo& info) {
        if (!FitsReport(report, info.featureReportLength)) {
            return IoResult::Fail(HidError::InvalidArgument);
        }
        return b.SetFeature(report);
    });
}

IoResult VirtualHidBus::GetFeature(int handle, std::span<uint8_t> report) {
    return CallBehaviour(handle, [&](VirtualDeviceBehaviour& b, const DeviceInfo&) {
        if (report.empty()) return IoResult::Fail(HidError::InvalidArgument);
        IoResult result = b.GetFeature(report);
        // A behaviour may report more bytes than fit; the cap keeps the caller from reading past
        // its own buffer.
        result.count = std::min(result.count, report.size());
        return result;
    });
}

IoResult VirtualHidBus::GetInputReport(int handle, std::span<uint8_t> report) {
    return CallBehaviour(handle, [&](VirtualDeviceBehaviour& b, const DeviceInfo&) {
        if (report.empty()) return IoResult::Fail(HidError::InvalidArgument);
        IoResult result = b.GetInputReport(report);
        result.count = std::min(result.count, report.size());
        return result;
    });
}

// Ends waits for input only; a Write held by a stall goes on waiting.
HidError VirtualHidBus::CancelIo(int handle) {
    auto state = Find(handle);
    if (!state) return HidError::InvalidHandle;
    {
        std::lock_guard lock(state->mutex);
        ++state->cancelGeneration;
    }
    state->arrived.notify_all();
    return HidError::None;
}

Subscription VirtualHidBus::Subscribe(DeviceListener listener) {
    return core_->hub.Subscribe(std::move(listener));
}

DeviceLockKey VirtualHidBus::LockKey(std::string_view path) {
    std::lock_guard lock(core_->mutex);
    auto it = std::find_if(core_->devices.begin(), core_->devices.end(),
                           [&](const auto& d) { return SamePath(d->Path(), path); });
    // An unknown path yields a default key rather than an error.
    if (it == core_->devices.end()) return {};
    const VirtualDevice& device = **it;
    if (!device.external_) return {DeviceLockKey::Reach::Process, {}};
    // The path's length first: no path and serial run together into the
    // name of another pair.
    const std::string upper = AsciiUpper(device.Path());
    // Path "ab" with serial "C" gives "2:ABC", and path "a" with serial "BC" gives "1:ABC". The
    // serial keeps its case.
    return {DeviceLockKey::Reach::Identity,
            std::to_string(upper.size()) + ":" + upper + device.Info().serialNumber};
}

}  // namespace ohmwise::platform::hid
