#include "platform/cp2110/HidUart.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp2110/Cp2110Reports.h"
#include "platform/hid/ProcessBus.h"

namespace hid = ohmwise::platform::hid;
using namespace ohmwise::platform::cp2110;
using namespace std::chrono_literals;

namespace {

struct OpenDevice {
    std::shared_ptr<hid::HidBus> bus;  // the bus it was opened on, even if another is installed
    int handle = -1;
    // Both in milliseconds. They are atomic because SetTimeouts takes no lock; a read or write
    // loads its value once, after it has its locks, so a change made meanwhile applies from the
    // next call.
    std::atomic<uint32_t> readTimeout{kHidUartDefaultTimeout};
    std::atomic<uint32_t> writeTimeout{kHidUartDefaultTimeout};
    // Set by Close and never cleared. The read and write loops test it before each report, the
    // configuration calls once they hold `io`.
    std::atomic<bool> closing{false};
    // Held shared by every call that uses `handle`, exclusively by Close
    // while it releases it: a handle number the bus hands out again must
    // never be used by a late call on this device.
    std::shared_mutex io;
    std::mutex readMutex;          // one read at a time; guards `pending`
    std::vector<uint8_t> pending;  // bytes of the last report beyond the last request
    std::mutex writeMutex;         // keeps the reports of one write together
};

// Device objects are numbers handed out once, never addresses, so a stale
// handle cannot reach a device opened later.
class Registry {
public:
    HidUartDevice Add(std::shared_ptr<OpenDevice> device) {
        std::lock_guard lock(mutex_);
        const uintptr_t id = next_++;
        devices_[id] = std::move(device);
        return reinterpret_cast<HidUartDevice>(id);
    }
    std::shared_ptr<OpenDevice> Find(HidUartDevice device) const {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(reinterpret_cast<uintptr_t>(device));
        return it == devices_.end() ? nullptr : it->second;
    }
    // Hands the device to one caller only: when two threads close the same handle, the second gets
    // null, so the bus handle is released once.
    std::shared_ptr<OpenDevice> Remove(HidUartDevice device) {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(reinterpret_cast<uintptr_t>(device));
        if (it == devices_.end()) return nullptr;
        auto found = std::move(it->second);
        devices_.erase(it);
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::map<uintptr_t, std::shared_ptr<OpenDevice>> devices_;
    // Starts at 1, so a null handle never matches a device.
    uintptr_t next_ = 1;
};

// Created on first use; the language makes that initialisation thread-safe.
Registry& Devices() {
    static Registry registry;
    return registry;
}

// An ID of 0 matches anything: vendor 0x10C4 with product 0 accepts every product of that vendor.
bool Matches(const hid::DeviceInfo& info, uint16_t vendorId, uint16_t productId) {
    return (vendorId == 0 || info.vendorId == vendorId) &&
           (productId == 0 || info.productId == productId);
}

// An index into this filtered list is what callers pass as `deviceNum`. The list is built anew for
// each call, so the same number can mean another device once something is plugged in or removed.
std::vector<hid::DeviceInfo> MatchingDevices(hid::HidBus& bus, uint16_t vendorId,
                                             uint16_t productId) {
    std::vector<hid::DeviceInfo> list = bus.Enumerate();
    std::erase_if(list, [&](const auto& info) { return !Matches(info, vendorId, productId); });
    return list;
}

HidUartStatus OpenStatusFrom(hid::HidError error) {
    switch (error) {
        case hid::HidError::NotFound:
            return kHidUartDeviceNotFound;
        case hid::HidError::Busy:
            return kHidUartDeviceAlreadyOpened;
        case hid::HidError::AccessDenied:
            return kHidUartDeviceAccessError;
        case hid::HidError::NotSupported:
            return kHidUartDeviceNotSupported;
        default:
            return kHidUartDeviceIoFailed;
    }
}

// `known` separates an unsupported option from a text that is merely empty, such as a serial
// number the device does not have.
std::string TextOf(const hid::DeviceInfo& info, uint32_t option, bool* known) {
    char hex[8];
    *known = true;
    switch (option) {
        case kHidUartGetVidString:
            std::snprintf(hex, sizeof hex, "%04X", info.vendorId);
            return hex;
        case kHidUartGetPidString:
            std::snprintf(hex, sizeof hex, "%04X", info.productId);
            return hex;
        case kHidUartGetPathString:
            return info.path;
        case kHidUartGetSerialString:
            return info.serialNumber;
        case kHidUartGetManufacturerString:
            return info.manufacturer;
        case kHidUartGetProductString:
            return info.product;
        default:
            *known = false;
            return "";
    }
}

// The chip must say it is a CP2110 or CP2114 before anything else is sent.
HidUartStatus CheckPartAndEnable(hid::HidBus& bus, int handle) {
    uint8_t version[kVersionLength] = {kVersionReport};
    const auto got = bus.GetFeature(handle, version);
    // A reply of fewer than 3 bytes counts as a failed transfer, so the part number is not judged
    // from a byte that was never filled in.
    if (!got.ok() || got.count < kVersionLength) return kHidUartDeviceIoFailed;
    if (version[1] != kPartCp2110 && version[1] != kPartCp2114) return kHidUartDeviceNotSupported;
    // The chip powers up with its UART disabled, so a device is handed to the caller only after
    // this has succeeded.
    const uint8_t enable[kUartEnableLength] = {kUartEnableReport, 1};
    return bus.SetFeature(handle, enable).ok() ? kHidUartSuccess : kHidUartDeviceIoFailed;
}

// Takes the data bytes of one input report: what the request still needs
// goes to `out`, the rest waits in `pending`. Reports that are not data
// reports carry no UART bytes.
size_t TakeReport(std::span<const uint8_t> report, uint8_t* out, size_t wanted,
                  std::vector<uint8_t>* pending) {
    // Returning 0 makes the read loop go on waiting within the time it has left.
    if (report.empty() || !IsDataReportId(report[0])) return 0;
    // The ID claims a byte count, but the report may be shorter. The smaller number wins: ID 10 in
    // a report of 6 bytes yields 5 data bytes.
    const size_t count = std::min<size_t>(report[0], report.size() - 1);
    const auto data = report.subspan(1, count);
    const size_t taken = std::min(wanted, data.size());
    std::copy_n(data.begin(), taken, out);
    // With 4 bytes wanted and 10 in the report, 6 are kept here. Appending preserves the stream
    // order, because Read asks the bus only after `pending` is drained, and a report that leaves a
    // surplus has also filled the request and ends the loop.
    pending->insert(pending->end(), data.begin() + taken, data.end());
    return taken;
}

size_t TakePending(std::vector<uint8_t>* pending, uint8_t* out, size_t wanted) {
    const size_t taken = std::min(wanted, pending->size());
    std::copy_n(pending->begin(), taken, out);
    pending->erase(pending->begin(), pending->begin() + taken);
    return taken;
}

// Cancels the handle's pending read until `lock` can be taken: a read may
// start waiting just after a cancel went out.
template <typename Lock>
void CancelUntilLocked(OpenDevice& open, Lock& lock) {
    // `lock` must come in unlocked, as try_lock throws on one that is already owned. Simply
    // blocking on it could last as long as the read's timeout, hence the repeated cancel with a
    // short sleep that lets the holder leave.
    for (;;) {
        open.bus->CancelIo(open.handle);
        if (lock.try_lock()) return;
        std::this_thread::sleep_for(1ms);
    }
}

// What the library says of a read that the bus ended with `error`.
HidUartStatus ReadStatusOf(hid::HidError error) {
    switch (error) {
        case hid::HidError::None:
            return kHidUartSuccess;
        case hid::HidError::TimedOut:
            return kHidUartReadTimedOut;
        case hid::HidError::Gone:
            return kHidUartDeviceNotFound;
        default:
            return kHidUartReadError;
    }
}

// Clamped at 0, so a deadline that has passed never becomes a negative wait. Fractions of a
// millisecond are cut off.
std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline) {
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                             deadline - std::chrono::steady_clock::now()));
}

}  // namespace

extern "C" {

// No match is still a success, with a count of 0.
HidUartStatus HidUart_GetNumDevices(uint32_t* numDevices, uint16_t vendorId, uint16_t productId) {
    if (!numDevices) return kHidUartInvalidParameter;
    *numDevices = uint32_t(MatchingDevices(*hid::Bus(), vendorId, productId).size());
    return kHidUartSuccess;
}

HidUartStatus HidUart_GetString(uint32_t deviceNum, uint16_t vendorId, uint16_t productId,
                                char* deviceString, uint32_t options) {
    if (!deviceString) return kHidUartInvalidParameter;
    const auto list = MatchingDevices(*hid::Bus(), vendorId, productId);
    if (deviceNum >= list.size()) return kHidUartDeviceNotFound;
    bool known = false;
    const std::string text = TextOf(list[deviceNum], options, &known);
    if (!known) return kHidUartInvalidParameter;
    // The buffer must have room for kHidUartDeviceStringLength bytes, terminator included. A
    // longer text is cut without an error.
    const size_t length = std::min<size_t>(text.size(), kHidUartDeviceStringLength - 1);
    std::memcpy(deviceString, text.data(), length);
    deviceString[length] = '\0';
    return kHidUartSuccess;
}

HidUartStatus HidUart_Open(HidUartDevice* device, uint32_t deviceNum, uint16_t vendorId,
                           uint16_t productId) {
    if (!device) return kHidUartInvalidParameter;
    // One bus serves the listing, the open and the later calls, since the device keeps this
    // pointer.
    auto bus = hid::Bus();
    const auto list = MatchingDevices(*bus, vendorId, productId);
    if (deviceNum >= list.size()) return kHidUartDeviceNotFound;
    hid::HidError error = hid::HidError::None;
    // Exclusive: two owners of one UART would steal each other's bytes.
    const int handle = bus->Open(list[deviceNum].path, hid::OpenMode::Exclusive, &error);
    if (handle < 0) return OpenStatusFrom(error);
    const HidUartStatus status = CheckPartAndEnable(*bus, handle);
    if (status != kHidUartSuccess) {
        // The device is not registered yet, so the caller has nothing to close and the handle must
        // be released here. `*device` is written only on success.
        bus->Close(handle);
        return status;
    }
    auto open = std::make_shared<OpenDevice>();
    open->bus = std::move(bus);
    open->handle = handle;
    *device = Devices().Add(std::move(open));
    return kHidUartSuccess;
}

HidUartStatus HidUart_Close(HidUartDevice device) {
    // Removed first, so that new calls no longer find the device and only those already holding it
    // need to be waited for. A second Close gets kHidUartInvalidDeviceObject.
    auto open = Devices().Remove(device);
    if (!open) return kHidUartInvalidDeviceObject;
    // Must precede the cancel: a loop that is between two reports then stops instead of starting
    // another transfer that would keep `io` held.
    open->closing = true;
    // A read may be about to wait just as the cancel goes out; cancel until
    // every call in progress has let go of the handle.
    std::unique_lock lock(open->io, std::defer_lock);
    CancelUntilLocked(*open, lock);
    open->bus->Close(open->handle);
    return kHidUartSuccess;
}

HidUartStatus HidUart_SetTimeouts(HidUartDevice device, uint32_t readTimeout,
                                  uint32_t writeTimeout) {
    auto open = Devices().Find(device);
    if (!open) return kHidUartInvalidDeviceObject;
    open->readTimeout = readTimeout;
    open->writeTimeout = writeTimeout;
    return kHidUartSuccess;
}

HidUartStatus HidUart_GetTimeouts(HidUartDevice device, uint32_t* readTimeout,
                                  uint32_t* writeTimeout) {
    if (!readTimeout || !writeTimeout) return kHidUartInvalidParameter;
    auto open = Devices().Find(device);
    if (!open) return kHidUartInvalidDeviceObject;
    *readTimeout = open->readTimeout;
    *writeTimeout = open->writeTimeout;
    return kHidUartSuccess;
}

HidUartStatus HidUart_Read(HidUartDevice device, uint8_t* buffer, uint32_t numBytesToRead,
                           uint32_t* numBytesRead) {
    if (!numBytesRead) return kHidUartInvalidParameter;
    *numBytesRead = 0;
    if (!buffer) return kHidUartInvalidParameter;
    if (numBytesToRead == 0 || numBytesToRead > kHidUartMaxReadSize) {
        return kHidUartInvalidRequestLength;
    }
    auto open = Devices().Find(device);
    if (!open) return kHidUartInvalidDeviceObject;

    std::lock_guard readLock(open->readMutex);
    std::shared_lock ioLock(open->io);
    size_t got = TakePending(&open->pending, buffer, numBytesToRead);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(open->readTimeout.load());
    HidUartStatus status = kHidUartSuccess;
    while (got < numBytesToRead) {
        if (open->closing) {
            status = kHidUartReadError;
            break;
        }
        // No report carries more than 63 bytes: the read sleeps through the
        // reports that cannot complete it yet, and wakes once for them all
        // (at the time-out, at a meter's pace).
        const size_t reportsNeeded =
            (numBytesToRead - got + kMaxDataPerReport - 1) / kMaxDataPerReport;
        const hid::HidError waited =
            open->bus->AwaitInput(open->handle, reportsNeeded, Left(deadline));
        // Fewer reports by the time-out are still taken; the read after them
        // times out.
        if (waited != hid::HidError::None && waited != hid::HidError::TimedOut) {
            status = ReadStatusOf(waited);
            break;
        }
        uint8_t report[kDataReportLength];
        const auto result = open->bus->Read(open->handle, report, Left(deadline));
        if (!result.ok()) {
            status = ReadStatusOf(result.error);
            break;
        }
        got += TakeReport(std::span(report, result.count), buffer + got, numBytesToRead - got,
                          &open->pending);
    }
    *numBytesRead = uint32_t(got);
    return status;
}

HidUartStatus HidUart_Write(HidUartDevice device, const uint8_t* buffer, uint32_t numBytesToWrite,
                            uint32_t* numBytesWritten) {
    if (!numBytesWritten) return kHidUartInvalidParameter;
    *numBytesWritten = 0;
    // A null buffer is accepted for a length of 0; the loop then sends nothing, though the handle
    // is still checked.
    if (!buffer && numBytesToWrite > 0) return kHidUartInvalidParameter;
    if (numBytesToWrite > kHidUartMaxWriteSize) return kHidUartInvalidRequestLength;
    auto open = Devices().Find(device);
    if (!open) return kHidUartInvalidDeviceObject;

    std::lock_guard writeLock(open->writeMutex);
    std::shared_lock ioLock(open->io);
    // Unlike the read deadline, this applies to each report afresh: 100 bytes go out as 63 and 37,
    // and both get the full timeout.
    const std::chrono::milliseconds timeout(open->writeTimeout.load());
    uint32_t sent = 0;
    while (sent < numBytesToWrite) {
        if (open->closing) return kHidUartWriteError;
        const size_t count = std::min<size_t>(numBytesToWrite - sent, kMaxDataPerReport);
        // byte 0: report ID = byte count (1..63), bytes 1..N: UART data
        uint8_t report[kDataReportLength];
        report[0] = uint8_t(count);
        std::memcpy(report + 1, buffer + sent, count);
        // Only the used part is passed on: 37 data bytes make a span of 38, not 64.
        const auto result = open->bus->Write(open->handle, std::span(report, count + 1), timeout);
        if (result.error == hid::HidError::TimedOut) return kHidUartWriteTimedOut;
        if (!result.ok()) return kHidUartWriteError;
        // The caller's count is brought up to date after each report, so if the second of two
        // fails it reads 63 and the caller knows where to resume.
        sent += uint32_t(count);
        *numBytesWritten = sent;
    }
    return kHidUartSuccess;
}

HidUartStatus HidUart_CancelIo(HidUartDevice device) {
    auto open = Devices().Find(device);
    if (!open) return kHidUartInvalidDeviceObject;
    // The held bytes go once the read in progress, if any, has given up.
    std::unique_lock readLock(open->readMutex, std::defer_lock);
    CancelUntilLocked(*open, readLock);
    // Safe to touch only under `readMutex`, which also keeps another read from refilling it before
    // the clear. The device stays open and its timeouts are unchanged.
    open->pending.clear();
    return kHidUartSuccess;
}

HidUartStatus HidUart_GetUartConfig(HidUartDevice device, uint32_t* baudRate, uint8_t* dataBits,
                                    uint8_t* parity, uint8_t* stopBits, uint8_t* flowControl) {
    if (!baudRate || !dataBits || !parity || !stopBits || !flowControl) {
        return kHidUartInvalidParameter;
    }
    auto open = Devices().Find(device);
    if (!open) return kHidUartInvalidDeviceObject;
    std::shared_lock ioLock(open->io);
    // A call that found the device before Close removed it may get `io` only after the handle was
    // released, so it must stop here.
    if (open->closing) return kHidUartDeviceIoFailed;
    uint8_t report[kUartConfigLength] = {kUartConfigReport};
    const auto result = open->bus->GetFeature(open->handle, report);
    const auto config =
        result.ok() ? DecodeUartConfig(std::span(report, result.count)) : std::nullopt;
    // The outputs are written only after a complete, matching report was decoded; on failure they
    // keep their old values.
    if (!config) return kHidUartDeviceIoFailed;
    *baudRate = config->baudRate;
    *dataBits = config->dataBits;
    *parity = config->parity;
    *stopBits = config->stopBits;
    *flowControl = config->flowControl;
    return kHidUartSuccess;
}

HidUartStatus HidUart_SetUartConfig(HidUartDevice device, uint32_t baudRate, uint8_t dataBits,
                                    uint8_t parity, uint8_t stopBits, uint8_t flowControl) {
    // The order follows the struct, not the parameter list. The last four are all uint8_t, so a
    // swap would compile without complaint.
    const UartConfig config{baudRate, parity, flowControl, dataBits, stopBits};
    // Checked before the handle, so bad settings give kHidUartInvalidParameter even on a closed
    // device, and nothing is sent.
    if (!IsValidUartConfig(config)) return kHidUartInvalidParameter;
    auto open = Devices().Find(device);
    if (!open) return kHidUartInvalidDeviceObject;
    std::shared_lock ioLock(open->io);
    if (open->closing) return kHidUartDeviceIoFailed;
    const auto report = EncodeUartConfig(config);
    return open->bus->SetFeature(open->handle, report).ok() ? kHidUartSuccess
                                                            : kHidUartDeviceIoFailed;
}

}  // extern "C"
