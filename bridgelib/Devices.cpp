#include "bridgelib/Devices.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "bridgelib/LastError.h"
#include "bridgelib/Library.h"
#include "bridgelib/ThreadReader.h"
#include "platform/AsciiCase.h"
#include "platform/hid/ProcessBus.h"

namespace ohmwise::bridgelib {
namespace {

namespace hid = platform::hid;

// The HID interface class, {4D1E55B2-F16F-11CF-88CB-001111000030}.
constexpr BriskGuid kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Registers a freshly opened handle, or closes it again when every slot is
// taken. The slot is filled in before it joins the active list, so no other
// thread ever sees it half set up.
int32_t Register(int handle) {
    hid::DeviceInfo info;
    // A failed query does not stop the registration: the handle is still handed out, with both
    // report lengths left at 0.
    const bool known = hid::Bus()->GetInfo(handle, &info) == hid::HidError::None;
    DeviceSlot* slot = AllocSlot();
    if (!slot) {
        // AllocSlot also returns null while the pool does not exist, so that case reports EMFILE
        // too. Without this close the bus handle would leak, as the caller never learns its
        // number.
        hid::Bus()->Close(handle);
        NoteError(EMFILE);
        return BRISK_INVALID_HANDLE;
    }
    slot->handle = handle;
    slot->inputReportLength = known ? info.inputReportLength : 0;
    slot->outputReportLength = known ? info.outputReportLength : 0;
    slot->readTimeout = kDefaultTimeoutMs;
    slot->writeTimeout = kDefaultTimeoutMs;
    ActivateSlot(slot);
    return handle;
}

// Other calls still working on the handle return within their time-out.
void WaitForOtherCalls(const DeviceSlot& slot) {
    while (slot.referenceCount.load() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The bus's errors become the export's errno; None is the only success.
bool Succeeded(hid::HidError error) {
    if (error == hid::HidError::None) return true;
    NoteError(error);
    return false;
}

// The bus is asked while the call holds its reference, so a close that
// overtakes it cannot hand the bus a handle it has already closed.
bool GetRegisteredInfo(int32_t handle, hid::DeviceInfo* info) {
    return WithSlot(handle,
                    [&](DeviceSlot&) { return Succeeded(hid::Bus()->GetInfo(handle, info)); });
}

}  // namespace

void GetHidGuid(BriskGuid* guid) {
    if (guid) *guid = kHidInterfaceClass;
}

bool GetDevicePath(uint32_t index, char* buffer, uint32_t size) {
    if (!buffer) {
        NoteError(EINVAL);
        return false;
    }
    const std::vector<hid::DeviceInfo> devices = hid::Bus()->Enumerate();
    if (index >= devices.size()) {
        NoteError(BRISK_ERROR_NO_MORE_ITEMS);
        return false;
    }
    // Noting 0 sets a buffer that is too small apart from the other failures: the result is false,
    // but errno becomes 0. The size must cover the terminator, so a path of 10 characters needs 11
    // bytes.
    NoteError(0);
    const std::string path = platform::AsciiUpper(devices[index].path);
    if (path.size() >= size) return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

// Only interfaces with the wanted IDs are opened: the IDs are known from
// enumeration, and other vendors' devices are left alone.
int32_t OpenDevice(uint16_t vendorId, uint16_t productId) {
    NoteError(0);
    for (const hid::DeviceInfo& info : hid::Bus()->Enumerate()) {
        if (info.vendorId != vendorId || info.productId != productId) continue;
        const int handle = hid::Bus()->Open(info.path, hid::OpenMode::Shared);
        // An interface that cannot be opened is passed over for the next match. When none opens,
        // the caller gets ENOENT, whatever the reason was.
        if (handle < 0) continue;
        return Register(handle);
    }
    NoteError(ENOENT);
    return BRISK_INVALID_HANDLE;
}

int32_t OpenDevicePath(const char* path) {
    if (!path) {
        NoteError(EINVAL);
        return BRISK_INVALID_HANDLE;
    }
    hid::HidError error = hid::HidError::None;
    const int handle = hid::Bus()->Open(path, hid::OpenMode::Shared, &error);
    if (handle < 0) {
        NoteError(error);
        return BRISK_INVALID_HANDLE;
    }
    return Register(handle);
}

bool GetAttributes(int32_t handle, uint16_t* vendorId, uint16_t* productId,
                   uint16_t* versionNumber) {
    hid::DeviceInfo info;
    if (!GetRegisteredInfo(handle, &info)) return false;
    if (vendorId) *vendorId = info.vendorId;
    if (productId) *productId = info.productId;
    if (versionNumber) *versionNumber = info.version;
    return true;
}

bool GetBufferLen(int32_t handle, uint16_t* inputReportLength, uint16_t* outputReportLength) {
    hid::DeviceInfo info;
    if (!GetRegisteredInfo(handle, &info)) return false;
    if (inputReportLength) *inputReportLength = info.inputReportLength;
    if (outputReportLength) *outputReportLength = info.outputReportLength;
    return true;
}

bool CloseDevice(int32_t handle) {
    SlotRef slot(handle);
    // If another call has already claimed the close, this one fails as for an unknown handle, and
    // SlotRef gives its reference back.
    if (!slot || !BeginClose(slot.get())) {
        NoteError(EBADF);
        return false;
    }
    return FinishClose(slot.Detach());
}

bool FinishClose(DeviceSlot* slot) {
    StopReader(*slot);
    ReleaseSlot(slot);
    WaitForOtherCalls(*slot);
    const int handle = slot->handle;
    FreeSlot(slot);
    return Succeeded(hid::Bus()->Close(handle));
}

}  // namespace ohmwise::bridgelib
