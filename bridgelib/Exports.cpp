// The twenty exports: each runs its implementation through RunExport, so no
// exception leaves the library and the thread's last error reaches errno.

#include "bridgelib/BriskDLL.h"
#include "bridgelib/ChipConfig.h"
#include "bridgelib/Devices.h"
#include "bridgelib/LastError.h"
#include "bridgelib/Library.h"
#include "bridgelib/ThreadReader.h"
#include "bridgelib/Transfers.h"

namespace bl = ohmwise::bridgelib;

namespace {

// Makes every true result exactly 1 for C callers.
BriskBool Flag(bool value) {
    return value ? 1 : 0;
}

}  // namespace

extern "C" {

// A failure means the slot pool could not be allocated; calling again retries. Success notes
// nothing, so errno keeps its old value.
BriskBool BriskDllInt(void) {
    return bl::RunExport<BriskBool>(0, [] {
        const bool ready = bl::DllInit();
        if (!ready) bl::NoteError(ENOMEM);
        return Flag(ready);
    });
}

// RunExport needs a result type, so the lambda returns a 0 that is dropped. A null guid is
// ignored.
void BriskGetHidGuid(BriskGuid* guid) {
    bl::RunExport<int>(0, [&] {
        bl::GetHidGuid(guid);
        return 0;
    });
}

// Each call enumerates afresh, so an index may name another interface once devices come or go.
// Counting up from 0 ends with BRISK_ERROR_NO_MORE_ITEMS.
BriskBool BriskGetDevicePath(uint32_t index, char* buffer, uint32_t size) {
    return bl::RunExport<BriskBool>(0,
                                    [&] { return Flag(bl::GetDevicePath(index, buffer, size)); });
}

// The failure value is BRISK_INVALID_HANDLE and not 0, because the open accepts every bus handle
// that is not negative, 0 included.
BriskHandle BriskOpenDevice(uint16_t vendorId, uint16_t productId) {
    return bl::RunExport<BriskHandle>(BRISK_INVALID_HANDLE,
                                      [&] { return bl::OpenDevice(vendorId, productId); });
}

BriskHandle BriskOpenDevicePath(const char* path) {
    return bl::RunExport<BriskHandle>(BRISK_INVALID_HANDLE,
                                      [&] { return bl::OpenDevicePath(path); });
}

// Each output pointer may be null to skip that value; on failure none of them is written.
BriskBool BriskGetAttributes(BriskHandle handle, uint16_t* vendorId, uint16_t* productId,
                             uint16_t* versionNumber) {
    return bl::RunExport<BriskBool>(
        0, [&] { return Flag(bl::GetAttributes(handle, vendorId, productId, versionNumber)); });
}

BriskBool BriskGetBufferLen(BriskHandle handle, uint16_t* inputReportLength,
                            uint16_t* outputReportLength) {
    return bl::RunExport<BriskBool>(
        0, [&] { return Flag(bl::GetBufferLen(handle, inputReportLength, outputReportLength)); });
}

// If the bus reports an error on closing, this returns false although the slot is already freed,
// so the handle is gone either way.
BriskBool BriskCloseDevice(BriskHandle handle) {
    return bl::RunExport<BriskBool>(0, [&] { return Flag(bl::CloseDevice(handle)); });
}

BriskBool BriskSetTimeOut(BriskHandle handle, uint32_t readTimeout, uint32_t writeTimeout) {
    return bl::RunExport<BriskBool>(
        0, [&] { return Flag(bl::SetTimeOut(handle, readTimeout, writeTimeout)); });
}

BriskBool BriskReadData(BriskHandle handle, uint8_t* buffer, uint32_t* count, BriskEvent event) {
    return bl::RunExport<BriskBool>(
        0, [&] { return Flag(bl::ReadData(handle, buffer, count, event)); });
}

BriskBool BriskWriteData(BriskHandle handle, const uint8_t* bytes, uint32_t count,
                         BriskEvent event) {
    return bl::RunExport<BriskBool>(
        0, [&] { return Flag(bl::WriteData(handle, bytes, count, event)); });
}

// Starting a reader that already runs succeeds and changes nothing.
BriskBool BriskInitThreadData(BriskHandle handle) {
    return bl::RunExport<BriskBool>(0, [&] { return Flag(bl::InitThreadData(handle)); });
}

// An empty buffer and an unknown handle both give 0; only the latter sets errno, to EBADF.
uint32_t BriskGetThreadDataLen(BriskHandle handle) {
    return bl::RunExport<uint32_t>(0, [&] { return bl::GetThreadDataLen(handle); });
}

// The count goes in as the bytes wanted and comes out as the bytes copied. With chunks of 10 and 5
// bytes buffered and 12 wanted, it takes the first chunk whole and 2 bytes of the second, leaving
// 3. An empty buffer is a success with count 0.
BriskBool BriskReadThreadData(BriskHandle handle, uint8_t* buffer, uint32_t* count) {
    return bl::RunExport<BriskBool>(
        0, [&] { return Flag(bl::ReadThreadData(handle, buffer, count)); });
}

// Drops what is buffered but leaves the reader running.
BriskBool BriskClearThreadData(BriskHandle handle) {
    return bl::RunExport<BriskBool>(0, [&] { return Flag(bl::ClearThreadData(handle)); });
}

// Blocks until the reader has ended and discards the bytes still buffered, so they must be fetched
// before this call.
BriskBool BriskStopThread(BriskHandle handle) {
    return bl::RunExport<BriskBool>(0, [&] { return Flag(bl::StopThread(handle)); });
}

BriskBool BriskGetCFG(BriskHandle handle, BriskConfigBlock* block) {
    return bl::RunExport<BriskBool>(0, [&] { return Flag(bl::GetCFG(handle, block)); });
}

// The block arrives by value; capturing it by reference holds because RunExport finishes the call
// before this function returns.
BriskBool BriskSetCFG(BriskHandle handle, BriskConfigBlock block) {
    return bl::RunExport<BriskBool>(0, [&] { return Flag(bl::SetCFG(handle, block)); });
}

BriskBool BriskSetDEF(BriskHandle handle) {
    return bl::RunExport<BriskBool>(0, [&] { return Flag(bl::SetDEF(handle)); });
}

BriskBool BriskReset(BriskHandle handle) {
    return bl::RunExport<BriskBool>(0, [&] { return Flag(bl::Reset(handle)); });
}

}  // extern "C"
