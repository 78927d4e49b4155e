/*
 * Joins several buses by remembering which one opened each handle. Open asks the buses in turn and
 * records the winner in owners_; the calls that take a handle look up that owner and pass the
 * request on unchanged. mutex_ guards only the map and is released before a bus is called with a
 * handle, so a long read on one handle does not hold up the others.
 */
#include "platform/hid/CompositeHidBus.h"

namespace ohmwise::platform::hid {

CompositeHidBus::CompositeHidBus(std::vector<std::shared_ptr<HidBus>> buses)
    : buses_(std::move(buses)) {}

std::vector<DeviceInfo> CompositeHidBus::Enumerate() {
    std::vector<DeviceInfo> all;
    for (const auto& bus : buses_) {
        auto list = bus->Enumerate();
        all.insert(all.end(), std::make_move_iterator(list.begin()),
                   std::make_move_iterator(list.end()));
    }
    return all;
}

int CompositeHidBus::Open(std::string_view path, OpenMode mode, HidError* error) {
    // Stays NotFound when there are no buses. The search goes on only past NotFound: if the first
    // bus lacks the path and the second answers Busy, the caller gets Busy and a third is not
    // asked.
    HidError why = HidError::NotFound;
    for (const auto& bus : buses_) {
        const int handle = bus->Open(path, mode, &why);
        if (handle >= 0) {
            std::lock_guard lock(mutex_);
            // The bare number is the key, so this map relies on buses never giving out equal
            // handles.
            owners_[handle] = bus;
            if (error) *error = HidError::None;
            return handle;
        }
        if (why != HidError::NotFound) break;  // found, but it refused
    }
    if (error) *error = why;
    return -1;
}

// Returns a shared pointer, so the bus stays alive through the call even if another thread closes
// the handle meanwhile. Null means the handle is unknown.
std::shared_ptr<HidBus> CompositeHidBus::Owner(int handle) const {
    std::lock_guard lock(mutex_);
    auto it = owners_.find(handle);
    return it == owners_.end() ? nullptr : it->second;
}

HidError CompositeHidBus::Close(int handle) {
    std::shared_ptr<HidBus> owner;
    {
        std::lock_guard lock(mutex_);
        auto it = owners_.find(handle);
        if (it == owners_.end()) return HidError::InvalidHandle;
        owner = std::move(it->second);
        // Erased before the bus closes the handle: once closed, the number may be given out again,
        // and a late erase would remove the entry of the new owner. A second Close finds nothing
        // and gets InvalidHandle.
        owners_.erase(it);
    }
    return owner->Close(handle);
}

HidError CompositeHidBus::GetInfo(int handle, DeviceInfo* info) {
    auto owner = Owner(handle);
    return owner ? owner->GetInfo(handle, info) : HidError::InvalidHandle;
}

IoResult CompositeHidBus::Read(int handle, std::span<uint8_t> report,
                               std::chrono::milliseconds timeout) {
    auto owner = Owner(handle);
    return owner ? owner->Read(handle, report, timeout) : IoResult::Fail(HidError::InvalidHandle);
}

HidError CompositeHidBus::AwaitInput(int handle, size_t reports,
                                     std::chrono::milliseconds timeout) {
    auto owner = Owner(handle);
    // Has to be forwarded: the base class version returns None at once and would hide a bus that
    // can count its queue.
    return owner ? owner->AwaitInput(handle, reports, timeout) : HidError::InvalidHandle;
}

IoResult CompositeHidBus::Write(int handle, std::span<const uint8_t> report,
                                std::chrono::milliseconds timeout) {
    auto owner = Owner(handle);
    return owner ? owner->Write(handle, report, timeout) : IoResult::Fail(HidError::InvalidHandle);
}

IoResult CompositeHidBus::GetFeature(int handle, std::span<uint8_t> report) {
    auto owner = Owner(handle);
    return owner ? owner->GetFeature(handle, report) : IoResult::Fail(HidError::InvalidHandle);
}

IoResult CompositeHidBus::SetFeature(int handle, std::span<const uint8_t> report) {
    auto owner = Owner(handle);
    return owner ? owner->SetFeature(handle, report) : IoResult::Fail(HidError::InvalidHandle);
}

IoResult CompositeHidBus::GetInputReport(int handle, std::span<uint8_t> report) {
    auto owner = Owner(handle);
    return owner ? owner->GetInputReport(handle, report) : IoResult::Fail(HidError::InvalidHandle);
}

IoResult CompositeHidBus::SetOutputReport(int handle, std::span<const uint8_t> report) {
    auto owner = Owner(handle);
    return owner ? owner->SetOutputReport(handle, report) : IoResult::Fail(HidError::InvalidHandle);
}

HidError CompositeHidBus::CancelIo(int handle) {
    auto owner = Owner(handle);
    return owner ? owner->CancelIo(handle) : HidError::InvalidHandle;
}

DeviceLockKey CompositeHidBus::LockKey(std::string_view path) {
    for (const auto& bus : buses_) {
        DeviceLockKey key = bus->LockKey(path);
        if (key.reach != DeviceLockKey::Reach::Unknown) return key;
    }
    return {};
}

Subscription CompositeHidBus::Subscribe(DeviceListener listener) {
    // One copy of the listener serves all the buses, so any state it holds is shared between their
    // notice threads.
    auto shared = std::make_shared<DeviceListener>(std::move(listener));
    auto parts = std::make_shared<std::vector<Subscription>>();
    for (const auto& bus : buses_) {
        parts->push_back(bus->Subscribe(
            [shared](DeviceEvent event, const DeviceInfo& info) { (*shared)(event, info); }));
    }
    // Ending the combined subscription clears the list, which drops the subscription on each bus.
    return Subscription([parts] { parts->clear(); });
}

}  // namespace ohmwise::platform::hid
