/*
 * Turns the command line into a LoggerOptions, or into an error text for the first thing found
 * wrong. ParseLoggerOptions tries each word as a demo form, as --ha-discovery, as a switch and
 * last as an option with a value, whose table entry checks and stores it. Only after the loop does
 * it check options against one another, because they may come in any order. The two tables are
 * built on first use and do not change afterwards; the error text goes through a pointer that may
 * be null.
 */
#include "logger/LoggerOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "control/ParameterFrames.h"
#include "decode/FunctionButtons.h"
#include "logger/CableTargets.h"
#include "platform/AsciiCase.h"
#include "platform/ParseInteger.h"
#include "publish/HomeAssistant.h"
#include "publish/MqttTarget.h"

namespace ohmwise::logger {

namespace {

using Arguments = std::vector<std::string>;

// Returns false so that a check can end with `return Fail(...)`. With a null `error` the text is
// lost but the result is the same.
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// A positive number of seconds, fractions allowed ("0.5", "10").
std::optional<std::chrono::milliseconds> SecondsOf(const std::string& text) {
    double seconds = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The number must fill the whole text, so "5s" fails although from_chars reads the 5.
    // from_chars also accepts "inf" and "nan", and a NaN would slip through both comparisons
    // below, hence isfinite. The upper bound keeps the product with 1000 far inside the range of
    // llround.
    if (failure != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > 1e9) {
        return std::nullopt;
    }
    // "0.5" becomes 500 ms. "0.0001" would round to 0, so it is raised to 1 ms: a time accepted as
    // positive stays positive.
    return std::chrono::milliseconds(std::max<int64_t>(1, std::llround(seconds * 1000)));
}

// A brace that is not part of {serial} is a placeholder mistyped ("{Serial}",
// "{serial"): taken as text it would put every cable into one file or topic.
bool CheckPlaceholders(const char* option, const std::string& value, std::string* error) {
    std::string rest = value;
    for (size_t at; (at = rest.find(kCablePlaceholder)) != std::string::npos;)
        rest.erase(at, std::string_view(kCablePlaceholder).size());
    // "log-{serial}.csv" has shrunk to "log-.csv" by now and passes. "log-{Serial}.csv" still has
    // its braces and fails, because the search above is case-sensitive.
    if (rest.find_first_of("{}") == std::string::npos) return true;
    return Fail(error, std::string(option) + ": \"" + value + "\" has a brace outside " +
                           kCablePlaceholder + ", the only placeholder");
}

// {serial} may stand in the topic only: a host or port is the same for all
// cables.
bool CheckMqttPlaceholders(const std::string& value, std::string* error) {
    const size_t scheme = value.find("://");
    const size_t topic = value.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    const std::string address = value.substr(0, topic);
    if (address.find_first_of("{}") != std::string::npos)
        return Fail(error,
                    "--mqtt: " + std::string(kCablePlaceholder) + " may stand in the topic only");
    return CheckPlaceholders("--mqtt", value, error);
}

// Options that take a value: how each stores it.
using Store =
    std::function<bool(LoggerOptions& options, const std::string& value, std::string* error)>;

// `option` serves only the error text. The field is assigned before the test and is therefore
// empty after a failure, which also ends the parsing.
bool StoreSeconds(std::optional<std::chrono::milliseconds>& field, const char* option,
                  const std::string& value, std::string* error) {
    field = SecondsOf(value);
    if (!field)
        return Fail(error,
                    std::string(option) + ": \"" + value + "\" is no positive number of seconds");
    return true;
}

// An option whose value is kept as it is given.
template <typename Field>
Store StoreText(Field LoggerOptions::*field) {
    // The member pointer is captured by value, so the returned function stays valid after
    // StoreText has returned. The plain assignment serves a string field and an optional one
    // alike.
    return [field](LoggerOptions& o, const std::string& v, std::string*) {
        o.*field = v;
        return true;
    };
}

// An entry gets the value and returns false, with the error set, to end the parsing. Most entries
// assign, so an option given again replaces its earlier value; --device collects instead, and
// refuses a text it already has. An option with a required value needs nothing in the parser
// beyond its entry here.
const std::map<std::string, Store>& ValueOptions() {
    static const std::map<std::string, Store> kOptions{
        {"--device",
         [](LoggerOptions& o, const std::string& v, std::string* e) {
             if (std::find(o.devices.begin(), o.devices.end(), v) != o.devices.end())
                 return Fail(e, "--device: \"" + v + "\" is given twice");
             o.devices.push_back(v);
             return true;
         }},
        {"--virtual-bus",
         [](LoggerOptions& o, const std::string& v, std::string*) {
             o.launch.virtualBusSocket = v;
             return true;
         }},
        {"--output",
         [](LoggerOptions& o, const std::string& v, std::string* e) {
             if (!CheckPlaceholders("--output", v, e)) return false;
             o.output = v;
             return true;
         }},
        {"--format",
         [](LoggerOptions& o, const std::string& v, std::string* e) {
             if (v == "csv") {
                 o.format = OutputFormat::Csv;
             } else if (v == "jsonl") {
                 o.format = OutputFormat::Jsonl;
             } else {
                 return Fail(e, "--format: \"" + v + "\" is neither csv nor jsonl");
             }
             return true;
         }},
        {"--count",
         [](LoggerOptions& o, const std::string& v, std::string* e) {
             const auto n = platform::ParseInteger<int64_t>(v);
             if (!n || *n < 1) return Fail(e, "--count: \"" + v + "\" is no whole number from 1");
             o.count = *n;
             return true;
         }},
        {"--duration", [](LoggerOptions& o, const std::string& v,
                          std::string* e) { return StoreSeconds(o.duration, "--duration", v, e); }},
        {"--every", [](LoggerOptions& o, const std::string& v,
                       std::string* e) { return StoreSeconds(o.every, "--every", v, e); }},
        {"--function",
         [](LoggerOptions& o, const std::string& v, std::string* e) {
             // An empty result means that the error is already set. What gets stored is the
             // button's name as the table spells it, not as it was typed, so later code can
             // compare it exactly.
             std::string button = FunctionButtonFor(v, e);
             if (button.empty()) return false;
             o.function = std::move(button);
             return true;
         }},
        {"--range",
         [](LoggerOptions& o, const std::string& v, std::string* e) {
             // Automatic ranging shares the field with the range numbers and is stored as 0. The
             // bounds for a number and the error text both come from the constants in control, but
             // the help text spells out 1-8 by hand and has to follow a change of them.
             if (platform::EqualsIgnoringAsciiCase(v, "auto")) {
                 o.range = 0;
                 return true;
             }
             const auto n = platform::ParseInteger(v);
             if (!n || *n < control::kFirstRange || *n > control::kLastRange) {
                 return Fail(e, "--range: \"" + v + "\" is neither auto nor a range from " +
                                    std::to_string(control::kFirstRange) + " to " +
                                    std::to_string(control::kLastRange));
             }
             o.range = *n;
             return true;
         }},
        {"--hold",
         [](LoggerOptions& o, const std::string& v, std::string* e) {
             // The words are compared exactly, so "ON" is refused, unlike "AUTO" for --range.
             if (v != "on" && v != "off")
                 return Fail(e, "--hold: \"" + v + "\" is neither on nor off");
             o.hold = v == "on";
             return true;
         }},
        {"--mqtt",
         [](LoggerOptions& o, const std::string& v, std::string* e) {
             if (!CheckMqttPlaceholders(v, e)) return false;
             o.mqtt = v;
             return true;
         }},
        {"--mqtt-user", StoreText(&LoggerOptions::mqttUser)},
        {"--mqtt-password-file", StoreText(&LoggerOptions::mqttPasswordFile)},
        // For tests and demonstrations: the demo meter's pace.
        {"--demo-period",
         [](LoggerOptions& o, const std::string& v, std::string* e) {
             const auto n = platform::ParseInteger(v);
             if (!n || *n < 1 || *n > 60'000)
                 return Fail(e, "--demo-period: \"" + v +
                                    "\" is no number of milliseconds from 1 to 60000");
             o.launch.demoStreamPeriod = std::chrono::milliseconds(*n);
             return true;
         }},
    };
    return kOptions;
}

// Each switch names the bool it sets. The parser only ever sets them to true, so giving one twice
// changes nothing, and two spellings can share a field, as --help and -h do.
const std::map<std::string, bool LoggerOptions::*>& Switches() {
    static const std::map<std::string, bool LoggerOptions::*> kSwitches{
        {"--help", &LoggerOptions::help},
        {"-h", &LoggerOptions::help},
        {"--version", &LoggerOptions::version},
        {"--list", &LoggerOptions::list},
        {"--skip-repeat", &LoggerOptions::skipRepeat},
        {"--clock", &LoggerOptions::clock},
        {"--no-wait", &LoggerOptions::noWait},
        {"--all", &LoggerOptions::all},
        {"--accept-commands", &LoggerOptions::acceptCommands},
    };
    return kSwitches;
}

// Home Assistant reads its configurations under PREFIX/sensor/...: the
// prefix is one or more whole topic levels.
bool StoreDiscoveryPrefix(LoggerOptions& options, const std::string& prefix, std::string* error) {
    // The test for an empty prefix comes first because front() and back() are undefined on an
    // empty string. The slash tests refuse empty levels, as in "/homeassistant", "homeassistant/"
    // or "home//assistant".
    if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/' ||
        prefix.find("//") != std::string::npos || !publish::PublishableTopic(prefix)) {
        return Fail(error, "--ha-discovery: \"" + prefix +
                               "\" is no topic prefix (levels without + or #, such as "
                               "homeassistant)");
    }
    options.haDiscovery = prefix;
    return true;
}

// False means only that the word is no demo form. No error is set and the options are untouched,
// so the caller goes on to try the word as something else.
bool ParseDemo(const std::string& argument, LoggerOptions& options) {
    const auto cables = launch::DemoCablesOf(QString::fromStdString(argument));
    if (!cables) return false;
    options.launch.demo = true;
    options.launch.demoCables = *cables;
    return true;
}

}  // namespace

// Finds a button by its name or by its unpadded caption, both without regard to ASCII case. A
// matching name wins at once, even after captions have matched, because it is the unambiguous
// form. Captions are counted through the whole table: one match is the answer, while two leave the
// choice to the user, with the names joined as "A or B". Failure returns an empty string.
std::string FunctionButtonFor(const std::string& name, std::string* error) {
    std::string found;
    int matches = 0;
    std::string alternatives;
    for (const decode::FunctionButtonInfo& button : decode::kFunctionButtons) {
        if (platform::EqualsIgnoringAsciiCase(button.name, name)) return std::string(button.name);
        if (platform::EqualsIgnoringAsciiCase(decode::UnpaddedCaption(button), name)) {
            found = button.name;
            alternatives += (matches++ ? " or " : "") + std::string(button.name);
        }
    }
    if (matches == 1) return found;
    if (error) {
        *error = matches == 0 ? "--function: \"" + name +
                                    "\" is no function of the meter (VDC, VAC, OHM, CAP, Hz%, ...)"
                              : "--function: \"" + name + "\" is more than one function; say " +
                                    alternatives;
    }
    return {};
}

// Written by hand and not derived from the option tables: an option added, renamed or given other
// limits there has to be changed here as well.
std::string UsageText() {
    return "Usage: ohmwise-log [OPTION]...\n"
           "Logs the live readings of handheld digital multimeters on CP2110 or Brisk\n"
           "cables, without a window: one line a reading on standard output or in a file,\n"
           "and to an MQTT broker.\n"
           "\n"
           "Cable:\n"
           "  --list                 list the cables (model, path, serial, in use?), exit\n"
           "  --device PATH|SERIAL   a cable to log (default: the only one plugged in);\n"
           "                         given more than once, each of them\n"
           "  --all                  every cable plugged in, and every one that comes later\n"
           "  --demo[=cp2110|brisk|both]  simulated cables with a meter (both: one of each)\n"
           "  --demo-period MS       the simulated meter's time between readings\n"
           "  --virtual-bus PATH     serve virtual devices of other processes on socket PATH\n"
           "  --no-wait              give a cable up when it is pulled, not wait for it;\n"
           "                         exit (status 3) when the last one has gone\n"
           "Output:\n"
           "  --output FILE          append to FILE instead of standard output; {serial} in\n"
           "                         FILE gives each cable a file of its own\n"
           "  --format csv|jsonl     the console's CSV (the default) or one JSON object a\n"
           "                         line; each line names its cable (\"cable\")\n"
           "  --count N              stop after N readings of each cable\n"
           "  --duration SECONDS     stop after this time\n"
           "  --every SECONDS        keep at most one reading per interval\n"
           "  --skip-repeat          leave out a reading that repeats the last value\n"
           "Meter, before logging (each cable's):\n"
           "  --function NAME        select a function (VDC, VAC, OHM, ... or a button name)\n"
           "  --range N|auto         select range N (1-8) or automatic ranging\n"
           "  --hold on|off          switch Hold on or off\n"
           "  --clock                set the meter's clock to this computer's time\n"
           "MQTT:\n"
           "  --mqtt mqtt://HOST[:PORT]/TOPIC   publish each reading as JSON to TOPIC (QoS\n"
           "                         1); mqtts:// for TLS; {serial} in TOPIC is the cable's\n"
           "                         name, which several cables otherwise add as a last\n"
           "                         level. Also: TOPIC/frames the cable's frames,\n"
           "                         TOPIC/info (retained) which cable and program,\n"
           "                         TOPIC/status (retained) \"online\" or \"offline\"\n"
           "  --mqtt-user NAME       user name; the password comes from --mqtt-password-file\n"
           "  --mqtt-password-file FILE   or the environment variable OHMWISE_MQTT_PASSWORD\n"
           "  --accept-commands      write the command frames published to TOPIC/commands\n"
           "                         to the cable (only the console's commands; the rest\n"
           "                         are dropped and counted)\n"
           "  --ha-discovery[=PREFIX]   announce each cable's main value to Home Assistant\n"
           "                         (retained, under PREFIX, default homeassistant)\n"
           "\n"
           "  --help                 show this text and exit\n"
           "  --version              show the version and exit\n"
           "\n"
           "Exit status: 0 done, 1 cable or file error, 2 bad command line, 3 the last cable\n"
           "pulled with --no-wait.\n";
}

std::string VersionText() {
    return std::string("ohmwise-log ") + OHMWISE_VERSION + "\n";
}

std::optional<LoggerOptions> ParseLoggerOptions(const Arguments& arguments, std::string* error) {
    LoggerOptions options;
    // Starts at 1 because the first word is the program's name. An empty list therefore yields the
    // default options.
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // A --demo form is one word, "=" and all.
        if (ParseDemo(argument, options)) continue;
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign only, so a value may contain more of them:
        // "--output=a=b.csv" gives "--output" and "a=b.csv". From here `argument` is the bare
        // option, while arguments[i] keeps the word as typed for the error text.
        if (const size_t equals = argument.find('=');
            argument.starts_with("--") && equals != std::string::npos) {
            inlineValue = argument.substr(equals + 1);
            argument.resize(equals);
        }
        // Its value is optional, so it comes only as --ha-discovery=PREFIX.
        if (argument == "--ha-discovery") {
            // Without a value the default prefix goes through the same check as a typed one. A
            // word that follows is not taken as the prefix; the next turn parses it by itself.
            if (!StoreDiscoveryPrefix(
                    options, inlineValue.value_or(publish::DiscoveryOptions().prefix), error))
                return std::nullopt;
            continue;
        }
        // A switch takes no value. "--all=yes" falls through to the table of options with values,
        // is not found there either, and ends as an unknown option.
        if (const auto flag = Switches().find(argument); flag != Switches().end() && !inlineValue) {
            options.*(flag->second) = true;
            continue;
        }
        // Caught before the table lookup, whose error repeats the whole word as typed: after
        // "--mqtt-password=..." that would print the password.
        if (argument == "--mqtt-password") {
            Fail(error,
                 "--mqtt-password: a password is never given on the command line; use "
                 "--mqtt-password-file or OHMWISE_MQTT_PASSWORD");
            return std::nullopt;
        }
        const auto option = ValueOptions().find(argument);
        if (option == ValueOptions().end()) {
            Fail(error, "unknown option " + arguments[i] + " (see --help)");
            return std::nullopt;
        }
        // The bound is tested before the next word is read, as the option may be the last one on
        // the line.
        if (!inlineValue && (i + 1 >= arguments.size() || arguments[i + 1].empty())) {
            Fail(error, argument + " needs a value (see --help)");
            return std::nullopt;
        }
        // The increment consumes the value's word, so the loop does not go on to parse it as an
        // option. It is taken even when it begins with a dash.
        const std::string value = inlineValue ? *inlineValue : arguments[++i];
        if (!option->second(options, value, error)) return std::nullopt;
    }
    // These checks wait for the end of the loop so that "--mqtt-user" may come after the option
    // that needs it. With the password file alone, this check answers first and asks for the user;
    // the next one asks for --mqtt.
    if (options.mqttPasswordFile && options.mqttUser.empty()) {
        Fail(error, "--mqtt-password-file needs --mqtt-user");
        return std::nullopt;
    }
    if (!options.mqtt && (!options.mqttUser.empty() || options.mqttPasswordFile)) {
        Fail(error, "--mqtt-user and --mqtt-password-file go with --mqtt");
        return std::nullopt;
    }
    if (!options.mqtt && (options.acceptCommands || options.haDiscovery)) {
        Fail(error, "--accept-commands and --ha-discovery go with --mqtt");
        return std::nullopt;
    }
    if (options.all && !options.devices.empty()) {
        Fail(error, "--all logs every cable: it goes without --device");
        return std::nullopt;
    }
    return options;
}

}  // namespace ohmwise::logger
