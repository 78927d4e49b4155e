/*
 * Decides whether a run of bytes is exactly one command frame the console could have sent.
 * AcceptableCommand first checks the envelope from the outside in: size, header, length, checksum.
 * SentByTheConsole then compares the whole frame with the constant frames, and failing that has
 * each parameter builder make a frame from the values in the payload and compares the result. A
 * frame therefore passes by being equal to one of the console's own, not by having a known command
 * code. The codes serve only to word the refusal.
 */
#include "control/RemoteCommands.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "control/CommandCatalogue.h"
#include "control/ParameterFrames.h"
#include "decode/FunctionButtons.h"
#include "link/LinkFrame.h"

namespace ohmwise::control {

namespace {

// A frame's parts (link/LinkFrame.h): header at 0, length at 2, the payload
// from 4 (its command code first), the checksum after it.
constexpr size_t kLengthAt = 2;
constexpr size_t kPayloadAt = 4;
// A length field counts the payload and the checksum.
constexpr size_t kChecksumSize = 2;

// Returns false so that a check can refuse and give its reason in one return statement.
bool Refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

std::string Hex(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// No bounds check here: the caller must have made sure that two bytes exist at `at`.
uint16_t Le16At(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Le32At(std::span<const uint8_t> bytes, size_t at) {
    // The upper half is widened to unsigned before the shift; as a promoted int, a half of 0x8000
    // or more would not fit.
    return Le16At(bytes, at) | static_cast<uint32_t>(Le16At(bytes, at + 2)) << 16;
}

// Infinities and NaNs have to be refused here, because a builder would copy their bits back
// unchanged and the comparison would then succeed.
std::optional<float> FiniteSingleAt(std::span<const uint8_t> bytes, size_t at) {
    const float value = std::bit_cast<float>(Le32At(bytes, at));
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Every frame the console sends whose bytes never vary: the catalogue's.
const std::vector<Frame>& ConstantFrames() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Frame> frames = [] {
        std::vector<Frame> all;
        for (const FixedCommandInfo& info : kFixedCommands) all.push_back(FixedFrame(info.command));
        for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
            all.push_back(FunctionFrame(button));
        }
        for (int range = kFirstRange; range <= kLastRange; ++range) {
            // The dereference holds because the loop runs over just the range numbers RangeFrame
            // accepts.
            all.push_back(*RangeFrame(range));
        }
        all.push_back(DeleteAllFrame());
        return all;
    }();
    return frames;
}

// A frame with parameters, made again by its builder from the parameters
// read back out of a payload (the layouts of ParameterFrames.h); nullopt
// when the payload cannot hold them.
using Rebuild = std::optional<Frame> (*)(std::span<const uint8_t> payload);

// Pairs a builder with its reader. Adding a kind here extends both the acceptance check and the
// set of known codes.
struct ParameterCommand {
    Frame sample;  // one frame of the kind, for its command code
    Rebuild rebuild;
};

// Six bytes: the code, the fixed 01 and a single. Neither of the first two is looked at, since the
// builder writes its own and a different byte shows up in the comparison.
std::optional<Frame> RelativeValue(std::span<const uint8_t> payload) {
    if (payload.size() != 6) return std::nullopt;
    const auto value = FiniteSingleAt(payload, 2);
    if (!value) return std::nullopt;
    return RelativeValueFrame(*value);
}

// Nine bytes: the code, then the frequency at 1 and the duty at 5. Both must be finite.
std::optional<Frame> PulseOutput(std::span<const uint8_t> payload) {
    if (payload.size() != 9) return std::nullopt;
    const auto frequency = FiniteSingleAt(payload, 1);
    const auto duty = FiniteSingleAt(payload, 5);
    if (!frequency || !duty) return std::nullopt;
    return PulseOutputFrame(*frequency, *duty);
}

// Unpacking serves as the range check alone; the frame is built from the original 32 bits.
std::optional<Frame> SetClock(std::span<const uint8_t> payload) {
    if (payload.size() != 5) return std::nullopt;
    const uint32_t packed = Le32At(payload, 1);
    if (!UnpackDateTime(packed)) return std::nullopt;
    return SetClockFrame(packed);
}

// The builder clamps to the dialog's limits: a value outside them comes
// back another and the frame is refused.
std::optional<Frame> AutoStore(std::span<const uint8_t> payload) {
    if (payload.size() != 4) return std::nullopt;
    // An interval byte of 250 comes back as 240, so the rebuilt frame no longer equals the
    // received one.
    return AutoStoreFrame(payload[1], Le16At(payload, 2));
}

// Sixteen bits always fit the record field, so the payload's size is the one thing that can fail
// here. A delete payload of the same size is rebuilt as a read frame and fails on the code.
std::optional<Frame> ReadRecord(std::span<const uint8_t> payload) {
    if (payload.size() != 3) return std::nullopt;
    return ReadRecordFrame(Le16At(payload, 1));
}

std::optional<Frame> DeleteRecord(std::span<const uint8_t> payload) {
    if (payload.size() != 3) return std::nullopt;
    return DeleteRecordFrame(Le16At(payload, 1));
}

const std::vector<ParameterCommand>& ParameterCommands() {
    // The sample values are arbitrary valid ones, as only the command code of each sample is read.
    static const std::vector<ParameterCommand> commands{
        {RelativeValueFrame(0), &RelativeValue},
        {PulseOutputFrame(0, 0), &PulseOutput},
        {SetClockFrame(*PackDateTime({})), &SetClock},
        {AutoStoreFrame(kMinIntervalSeconds, kMinDurationMinutes), &AutoStore},
        {*ReadRecordFrame(1), &ReadRecord},
        {*DeleteRecordFrame(1), &DeleteRecord},
    };
    return commands;
}

// The command codes of all the frames above.
const std::set<uint8_t>& ConsoleCodes() {
    static const std::set<uint8_t> codes = [] {
        std::set<uint8_t> all;
        for (const Frame& frame : ConstantFrames()) all.insert(frame[kPayloadAt]);
        for (const ParameterCommand& command : ParameterCommands()) {
            all.insert(command.sample[kPayloadAt]);
        }
        return all;
    }();
    return codes;
}

// Expects a frame whose envelope was checked. With fewer than six bytes the subtraction below
// would wrap around.
bool SentByTheConsole(std::span<const uint8_t> frame) {
    const auto same = [&](const Frame& known) { return std::ranges::equal(known, frame); };
    if (std::ranges::any_of(ConstantFrames(), same)) return true;
    const std::span<const uint8_t> payload =
        frame.subspan(kPayloadAt, frame.size() - kPayloadAt - kChecksumSize);
    for (const ParameterCommand& command : ParameterCommands()) {
        // Each builder is tried whatever the payload's code is: the size test and the comparison
        // of all bytes, code included, sort out the wrong ones.
        const std::optional<Frame> rebuilt = command.rebuild(payload);
        if (rebuilt && same(*rebuilt)) return true;
    }
    return false;
}

}  // namespace

// The order of the checks matters, as each one makes the reads of the next possible. Example: a
// length field of 5 means a frame of 4 + 5 = 9 bytes, with a body of three bytes at 4 to 6 and the
// checksum at 7 and 8.
bool AcceptableCommand(std::span<const uint8_t> payload, std::string* why) {
    if (payload.empty()) return Refuse(why, "empty");
    if (payload.size() > link::FrameScanner::kMaxFrame) {
        return Refuse(why, std::to_string(payload.size()) + " bytes: longer than any command");
    }
    if (payload.size() < 2 || payload[0] != link::kHeader0 || payload[1] != link::kHeader1) {
        return Refuse(why, "no frame header AB CD");
    }
    if (payload.size() < kPayloadAt) return Refuse(why, "truncated: no length");
    const uint16_t length = Le16At(payload, kLengthAt);
    // Past this point the length is at least 3, so the body is never empty and body[0] below
    // exists.
    if (length <= kChecksumSize) {
        return Refuse(why, "a length of " + std::to_string(length) + " holds no command code");
    }
    // Computed as size_t, so even a length of 65535 does not wrap.
    const size_t size = kPayloadAt + length;
    if (payload.size() < size) {
        return Refuse(why, "truncated: " + std::to_string(payload.size()) + " of " +
                               std::to_string(size) + " bytes");
    }
    if (payload.size() > size) {
        const auto rest = payload.subspan(size);
        // Looks at the next two bytes only to choose the wording; extra bytes are refused either
        // way.
        const bool frame =
            rest.size() >= 2 && rest[0] == link::kHeader0 && rest[1] == link::kHeader1;
        return Refuse(why, frame ? "more than one frame"
                                 : "bytes after the frame (" + std::to_string(rest.size()) + ")");
    }
    const auto body = payload.subspan(kPayloadAt, length - kChecksumSize);
    // Compared as the receiver compares it: the whole sum, not its low 16 bits.
    if (link::FrameSum(length, body) != Le16At(payload, size - kChecksumSize)) {
        return Refuse(why, "bad checksum");
    }
    if (SentByTheConsole(payload)) return true;
    const uint8_t code = body[0];
    // Tells a known command with odd parameters from a foreign code. Both are refused.
    if (ConsoleCodes().contains(code)) {
        return Refuse(why, "command " + Hex(code) + " with parameters the console never sends");
    }
    return Refuse(why, Hex(code) + " is no command the console sends");
}

}  // namespace ohmwise::control
