#pragma once
// What a publisher says about its meter in the retained TOPIC/info, so that
// another machine can list it:
//
//   {"cable":"CP2110","serial":"0001A2F3","program":"ohmwise-log","version":"1.0.0.0",
//    "commands":false}
//
//   cable    the bridge chip: "CP2110" or "Brisk"
//   serial   the cable's name (transport/CableName.h): 1 to 64 letters,
//            digits, '.', '_', '-', not dots alone
//   program  the publishing program: 1 to 32 letters, digits, '.', '_', '-'
//   version  its version: 1 to 32 letters, digits, '.', '+', '~', '-',
//            from a digit
//   commands whether the publisher takes command frames on TOPIC/commands
//            and writes them to the cable: true or false; an info without
//            it (an older publisher) takes none
//
// The parser reads what arrives from the network: at most kMeterInfoLimit
// bytes, one flat JSON object, each of the four named members once as a
// string within the rules above, "commands" at most once as true or false.
// Members it does not know are passed over when their values are strings,
// numbers, true, false or null (a later program may say more); nested
// values are refused, and so is anything after the object.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ohmwise::publish {

enum class CableKind { Cp2110, Brisk };

struct MeterInfo {
    CableKind cable = CableKind::Cp2110;
    std::string serial;
    std::string program;
    std::string version;
    bool commands = false;

    bool operator==(const MeterInfo&) const = default;
};

inline constexpr size_t kMeterInfoLimit = 1024;

// "CP2110", "Brisk".
std::string_view CableKindName(CableKind cable);

// The JSON object above, without a line end. A field outside its rules is
// written as it is (escaped) and the parser refuses the result: give the
// serial as CableName makes it.
std::string MeterInfoJson(const MeterInfo& info);

// Null with a one-line reason when `payload` is no such object.
std::optional<MeterInfo> ParseMeterInfo(std::string_view payload, std::string* why);

}  // namespace ohmwise::publish
