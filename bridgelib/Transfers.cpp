#include "bridgelib/Transfers.h"

#include <chrono>
#include <vector>

#include "bridgelib/LastError.h"
#include "bridgelib/Library.h"
#include "bridgelib/ReportLayout.h"
#include "platform/hid/ProcessBus.h"

namespace ohmwise::bridgelib {
namespace {

namespace hid = platform::hid;

// A report shorter than kDataOffset has no room for data; without the test the difference would
// become a huge size_t.
size_t OutputPayloadSize(const DeviceSlot& slot) {
    return slot.outputReportLength < kDataOffset ? 0 : slot.outputReportLength - kDataOffset;
}

// The caller's event is looked at before its handle; either one unusable
// refuses the transfer with EBADF.
template <typename Transfer>
bool WithEventAndSlot(int32_t handle, int event, Transfer transfer) {
    const ManualResetEvent done(event);
    if (!done.Usable()) {
        NoteError(EBADF);
        return false;
    }
    return WithSlot(handle, [&](DeviceSlot& slot) { return transfer(slot, done); });
}

}  // namespace

size_t InputPayloadSize(const DeviceSlot& slot) {
    return slot.inputReportLength < kDataOffset ? 0 : slot.inputReportLength - kDataOffset;
}

bool SetTimeOut(int32_t handle, uint32_t readTimeout, uint32_t writeTimeout) {
    return WithSlot(handle, [&](DeviceSlot& slot) {
        slot.readTimeout = readTimeout;
        slot.writeTimeout = writeTimeout;
        return true;
    });
}

ReadOutcome ReadReport(DeviceSlot& slot, std::span<uint8_t> payload,
                       const ManualResetEvent& event) {
    // An event left set by an earlier report would otherwise announce this one too soon.
    event.Reset();
    std::vector<uint8_t> report(slot.inputReportLength, 0);
    const hid::IoResult io =
        hid::Bus()->Read(slot.handle, report, std::chrono::milliseconds(slot.readTimeout.load()));
    switch (io.error) {
        case hid::HidError::None: {
            // The bytes past io.count are still the zero fill, so they are kept away from the
            // decoder.
            const size_t count = DecodeInputReport(std::span(report).first(io.count), payload);
            event.Set();
            return {true, count};
        }
        // The bus read has given up by itself, so nothing is left to cancel;
        // cancelling the handle's I/O would also end another thread's read.
        case hid::HidError::TimedOut:
        // Someone cancelled the handle's reads: no report, as after a time-out.
        case hid::HidError::Cancelled:
            // The event stays reset, which with a count of 0 tells this apart from a received
            // report.
            return {true, 0};
        default:
            NoteError(io.error);
            return {false, 0};
    }
}

bool ReadData(int32_t handle, uint8_t* buffer, uint32_t* count, int event) {
    if (!buffer || !count) {
        NoteError(EINVAL);
        return false;
    }
    return WithEventAndSlot(handle, event, [&](DeviceSlot& slot, const ManualResetEvent& done) {
        const size_t capacity = InputPayloadSize(slot);
        if (capacity == 0) {
            NoteError(EOPNOTSUPP);
            return false;
        }
        const ReadOutcome outcome = ReadReport(slot, std::span(buffer, capacity), done);
        if (!outcome.ok) return false;
        *count = uint32_t(outcome.count);
        return true;
    });
}

bool WriteData(int32_t handle, const uint8_t* bytes, uint32_t count, int event) {
    if (!bytes || count > kMaxWriteCount) {
        NoteError(EINVAL);
        return false;
    }
    return WithEventAndSlot(handle, event, [&](DeviceSlot& slot, const ManualResetEvent& done) {
        // With 65-byte reports a count of 64 is one byte more than a report
        // holds: refused rather than cut or written past the report.
        if (count > OutputPayloadSize(slot)) {
            NoteError(EMSGSIZE);
            return false;
        }
        done.Reset();
        std::vector<uint8_t> report(slot.outputReportLength);
        EncodeOutputReport(std::span(bytes, count), report);
        const hid::IoResult io = hid::Bus()->Write(
            slot.handle, report, std::chrono::milliseconds(slot.writeTimeout.load()));
        if (!io.ok()) {
            NoteError(io.error);
            return false;
        }
        done.Set();
        return true;
    });
}

}  // namespace ohmwise::bridgelib
