#pragma once
// The command line of ohmwise-log (see UsageText, and docs/man/ohmwise-log.1.scd).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "launch/LaunchOptions.h"

namespace ohmwise::logger {

enum class OutputFormat { Csv, Jsonl };

struct LoggerOptions {
    bool help = false;
    bool version = false;
    bool list = false;
    // --demo, --demo=..., --virtual-bus, the demo meter's pace.
    launch::LaunchOptions launch;
    // The cables to log, each a path or a serial number (--device, once or
    // more); empty: the only one plugged in, or with `all` every one.
    std::vector<std::string> devices;
    bool all = false;
    // Either may hold {serial}, the cable's name (CableTargets.h).
    std::optional<std::string> output;
    OutputFormat format = OutputFormat::Csv;
    std::optional<int64_t> count;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<std::chrono::milliseconds> every;
    bool skipRepeat = false;
    std::optional<std::string> function;  // the name of the function button --function names
    std::optional<int> range;             // 0: automatic
    std::optional<bool> hold;
    bool clock = false;
    bool noWait = false;
    std::optional<std::string> mqtt;
    std::string mqttUser;
    std::optional<std::string> mqttPasswordFile;
    // --accept-commands: the command frames another machine publishes to
    // TOPIC/commands go to the cable (those control/RemoteCommands takes).
    bool acceptCommands = false;
    // --ha-discovery[=PREFIX]: Home Assistant's discovery prefix, under
    // which each cable's main value is announced.
    std::optional<std::string> haDiscovery;

    // Whether this run logs more than one cable (or may, as with --all):
    // each cable then has its own topic and thread.
    bool Several() const { return all || devices.size() > 1; }
};

std::string UsageText();
std::string VersionText();

// Null with a one-line message for anything it cannot take.
std::optional<LoggerOptions> ParseLoggerOptions(const std::vector<std::string>& arguments,
                                                std::string* error);

// The function button a --function value names: a button's name
// ("DP3_btnVDC") or its caption ("VDC"), without regard to letter case.
// Empty with the reason when none or more than one fits.
std::string FunctionButtonFor(const std::string& name, std::string* error);

}  // namespace ohmwise::logger
