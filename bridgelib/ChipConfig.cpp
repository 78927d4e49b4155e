/*
 * Turns each configuration request into command reports sent synchronously through the HID bus.
 * Each entry point first rejects negative handles, then sends its commands one at a time; reading
 * also fetches an answer after each command. Failures are noted as the pending error and end the
 * call at once, except in a reset. No state is kept here between calls.
 */
#include "bridgelib/ChipConfig.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>

#include "bridgelib/LastError.h"
#include "bridgelib/ReportLayout.h"
#include "platform/hid/ProcessBus.h"

namespace ohmwise::bridgelib {
namespace {

namespace hid = platform::hid;

// The chip takes this long to act on a configuration command.
constexpr auto kChipSettleTime = std::chrono::milliseconds(100);

bool Refused(int32_t handle) {
    if (handle >= 0) return false;
    NoteError(EBADF);
    return true;
}

bool Send(int32_t handle, ChipCommand command, uint8_t offset, std::span<const uint8_t> part = {}) {
    const CommandReport report = EncodeCommand(command, offset, part);
    const hid::IoResult io = hid::Bus()->SetOutputReport(handle, report);
    if (!io.ok()) NoteError(io.error);
    return io.ok();
}

// Fetches the answer to a ReadConfig command into `part`.
bool FetchPart(int32_t handle, std::span<uint8_t> part) {
    CommandReport answer{};
    const hid::IoResult io = hid::Bus()->GetInputReport(handle, answer);
    if (!io.ok()) {
        NoteError(io.error);
        return false;
    }
    // byte 0: report ID 0, bytes 1..32: the part
    if (io.count < kAnswerPartOffset + part.size()) {
        // With a 32-byte part starting at byte 1, fewer than 33 bytes would pass zeroes from the
        // initialiser off as configuration.
        NoteError(EIO);
        return false;
    }
    std::copy_n(answer.begin() + kAnswerPartOffset, part.size(), part.begin());
    return true;
}

}  // namespace

bool GetCFG(int32_t handle, BriskConfigBlock* block) {
    if (Refused(handle)) return false;
    if (!block) {
        NoteError(EINVAL);
        return false;
    }
    // Parts gather here first, so a failure at the third one cannot leave the caller with a
    // half-updated block.
    BriskConfigBlock assembled{};
    for (const uint8_t offset : kConfigPartOffsets) {
        // FetchPart checks only the length, so matching an answer to its offset rests on finishing
        // each exchange before the next command.
        if (!Send(handle, ChipCommand::ReadConfig, offset)) return false;
        std::this_thread::sleep_for(kChipSettleTime);
        if (!FetchPart(handle, std::span(assembled.bytes).subspan(offset, kConfigPartSize))) {
            return false;
        }
    }
    *block = assembled;
    return true;
}

bool SetCFG(int32_t handle, const BriskConfigBlock& block) {
    if (Refused(handle)) return false;
    for (const uint8_t offset : kConfigPartOffsets) {
        const auto part = std::span(block.bytes).subspan(offset, kConfigPartSize);
        if (!Send(handle, ChipCommand::WriteConfig, offset, part)) return false;
        // Offsets 0x00, 0x20 and 0x40 are followed by a pause; after 0x60 no further part is
        // waiting.
        if (offset != kConfigPartOffsets[std::size(kConfigPartOffsets) - 1]) {
            std::this_thread::sleep_for(kChipSettleTime);
        }
    }
    return true;
}

bool SetDEF(int32_t handle) {
    if (Refused(handle)) return false;
    return Send(handle, ChipCommand::SetDefaults, 0);
}

// Whether the command went out does not matter: a chip that resets may not
// complete the request.
bool Reset(int32_t handle) {
    if (Refused(handle)) return false;
    Send(handle, ChipCommand::Reset, 0);
    // Drops any error Send noted, since the call reports success regardless.
    ClearPendingError();
    return true;
}

}  // namespace ohmwise::bridgelib
