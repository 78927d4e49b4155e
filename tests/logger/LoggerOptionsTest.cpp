// What the logger's command line takes: the values that reach the options,
// and the function names a person may type.
#include <gtest/gtest.h>

#include "logger/LoggerOptions.h"

namespace ohmwise::logger {
namespace {

// Puts the program name in front, so the tests list only the options. An empty result means the
// line was refused, with the reason in error if the caller passed one.
std::optional<LoggerOptions> Parse(std::vector<std::string> arguments,
                                   std::string* error = nullptr) {
    arguments.insert(arguments.begin(), "ohmwise-log");
    return ParseLoggerOptions(arguments, error);
}

TEST(LoggerOptions, ValuesInEitherFormReachTheOptions) {
    // Mixes both ways of giving a value, after "=" and as the next word, in one line, so that a
    // value taken wrongly would also upset the options after it.
    const auto options = Parse({"--demo=brisk", "--duration=1.5", "--every", "0.25", "--count", "7",
                                "--format=jsonl", "--range", "AUTO", "--hold", "off", "--device",
                                "SER1", "--demo-period", "5", "--function", "vac+dc"});
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->launch.demo);
    EXPECT_EQ(options->launch.demoCables, launch::DemoCables::Brisk);
    // Seconds may have a fraction and are kept as whole milliseconds: 1.5 becomes 1500 and 0.25
    // becomes 250.
    EXPECT_EQ(options->duration, std::chrono::milliseconds(1500));
    EXPECT_EQ(options->every, std::chrono::milliseconds(250));
    EXPECT_EQ(options->count, 7);
    EXPECT_EQ(options->format, OutputFormat::Jsonl);
    // AUTO is stored as range 0, and its capitals don't matter to the result here.
    EXPECT_EQ(options->range, 0);
    EXPECT_EQ(options->hold, false);
    EXPECT_EQ(options->devices, std::vector<std::string>{"SER1"});
    EXPECT_EQ(options->launch.demoStreamPeriod, std::chrono::milliseconds(5));
    EXPECT_EQ(options->function, "DP3_VADC");  // the button, not the text typed
}

// The "=" of a --demo form is part of the option; --demo-period splits like
// any option with a value.
TEST(LoggerOptions, DemoFormsStayWholeWhileTheDemoPeriodSplits) {
    const struct {
        std::vector<std::string> arguments;
        launch::DemoCables cables;
        // In the refused rows the cables and the period are mere fillers: the loop goes on to the
        // next row before it looks at them.
        std::optional<int> periodMs;
        const char* error;  // empty: taken
    } kCases[] = {
        {{"--demo"}, launch::DemoCables::Cp2110, std::nullopt, ""},
        {{"--demo=cp2110"}, launch::DemoCables::Cp2110, std::nullopt, ""},
        {{"--demo=brisk", "--demo-period=5"}, launch::DemoCables::Brisk, 5, ""},
        {{"--demo", "--demo-period", "7"}, launch::DemoCables::Cp2110, 7, ""},
        {{"--demo=both"}, launch::DemoCables::Both, std::nullopt, ""},
        {{"--demo=cp2110=x"}, {}, {}, "unknown option --demo=cp2110=x (see --help)"},
        {{"--demo-period=0"},
         {},
         {},
         "--demo-period: \"0\" is no number of milliseconds from 1 to 60000"},
    };
    for (const auto& c : kCases) {
        std::string error;
        const auto options = Parse(c.arguments, &error);
        std::string typed;
        for (const std::string& argument : c.arguments) typed += argument + ' ';
        SCOPED_TRACE(typed);
        // Compared before the branch, so a line that is taken must also leave the error empty.
        EXPECT_EQ(error, c.error);
        if (c.error[0] != '\0') {
            EXPECT_FALSE(options);
            continue;
        }
        ASSERT_TRUE(options);
        EXPECT_TRUE(options->launch.demo);
        EXPECT_EQ(options->launch.demoCables, c.cables);
        // Without --demo-period the field stays empty instead of holding a default, so later code
        // can tell that nothing was asked for.
        if (c.periodMs) {
            EXPECT_EQ(options->launch.demoStreamPeriod, std::chrono::milliseconds(*c.periodMs));
        } else {
            EXPECT_FALSE(options->launch.demoStreamPeriod);
        }
    }
}

// --count fills its 64-bit field; --duration may be as long as a person types.
TEST(LoggerOptions, CountsAndDurationsTakeTheirWholeRange) {
    // The counts go up to 2^63 - 1 and are refused one above it. 4294968.296 s is 2^32 ms plus
    // 1000, so a duration cut to 32 bits would come out as one second. Thirty days, 2592000 s,
    // passes 2^31 ms as well. The last row shows that durations do have an upper limit.
    const struct {
        const char* option;
        const char* value;
        std::optional<int64_t> taken;  // the count, or the duration in ms; null: refused
    } kCases[] = {
        {"--count", "3000000000", 3'000'000'000},
        {"--count", "9223372036854775807", INT64_MAX},
        {"--count", "9223372036854775808", std::nullopt},
        {"--count", "-3000000000", std::nullopt},
        {"--duration", "4294968.296", 4'294'968'296},
        {"--duration", "2592000", 2'592'000'000},
        {"--duration", "1000000001", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        std::string error;
        const auto options = Parse({c.option, c.value}, &error);
        // Stops the test on a mismatch, because the lines below read the options whenever a value
        // was expected.
        ASSERT_EQ(options.has_value(), c.taken.has_value()) << error;
        if (!options) {
            // The message must quote the value as typed, not a number already wrapped or rounded.
            EXPECT_NE(error.find(c.value), std::string::npos) << error;
            continue;
        }
        if (std::string(c.option) == "--count") {
            EXPECT_EQ(options->count, c.taken);
        } else {
            EXPECT_EQ(options->duration, std::chrono::milliseconds(*c.taken));
        }
    }
}

// Which cables a run logs, and where {serial} may stand: a brace outside
// it is a placeholder typed wrong, which would send every cable to one file.
TEST(LoggerOptions, CablesAndTheirPlaceholder) {
    using Devices = std::vector<std::string>;
    // Several() follows from the options alone, not from the cables plugged in: --all makes it
    // true at once, and so do two --device values, while one device or none leaves it false. The
    // placeholder rows show that {serial} may come more than once in a file name, must match in
    // case, and is refused in the broker's address.
    const struct {
        std::vector<std::string> arguments;
        Devices devices;
        bool all;
        bool several;
        const char* error;  // empty: taken
    } kCases[] = {
        {{}, {}, false, false, ""},
        {{"--device", "A"}, {"A"}, false, false, ""},
        {{"--device", "A", "--device=/dev/hidraw3"}, {"A", "/dev/hidraw3"}, false, true, ""},
        {{"--all"}, {}, true, true, ""},
        {{"--all", "--device", "A"},
         {},
         false,
         false,
         "--all logs every cable: it goes without --device"},
        {{"--device", "A", "--device", "A"}, {}, false, false, "--device: \"A\" is given twice"},
        {{"--all=yes"}, {}, false, false, "unknown option --all=yes (see --help)"},
        {{"--output", "logs/{serial}.csv"}, {}, false, false, ""},
        {{"--output", "{serial}/{serial}.csv"}, {}, false, false, ""},
        {{"--output", "logs/{Serial}.csv"},
         {},
         false,
         false,
         "--output: \"logs/{Serial}.csv\" has a brace outside {serial}, the only placeholder"},
        {{"--output", "logs/{serial.csv"},
         {},
         false,
         false,
         "--output: \"logs/{serial.csv\" has a brace outside {serial}, the only placeholder"},
        {{"--output", "logs/serial}.csv"},
         {},
         false,
         false,
         "--output: \"logs/serial}.csv\" has a brace outside {serial}, the only placeholder"},
        {{"--mqtt", "mqtt://h/lab/{serial}/dmm"}, {}, false, false, ""},
        {{"--mqtt", "mqtt://h/lab/{sn}"},
         {},
         false,
         false,
         "--mqtt: \"mqtt://h/lab/{sn}\" has a brace outside {serial}, the only placeholder"},
        {{"--mqtt", "mqtt://{serial}:1883/lab"},
         {},
         false,
         false,
         "--mqtt: {serial} may stand in the topic only"},
    };
    for (const auto& c : kCases) {
        std::string typed;
        for (const std::string& argument : c.arguments) typed += argument + ' ';
        SCOPED_TRACE(typed);
        std::string error;
        const auto options = Parse(c.arguments, &error);
        EXPECT_EQ(error, c.error);
        // Also ends the whole test on a mismatch, so the rows after a failing one are not run.
        ASSERT_EQ(options.has_value(), c.error[0] == '\0');
        if (!options) continue;
        EXPECT_EQ(options->devices, c.devices);
        EXPECT_EQ(options->all, c.all);
        EXPECT_EQ(options->Several(), c.several);
    }
}

// What the logger serves to other machines besides the readings goes
// with --mqtt; --ha-discovery's value is optional and so comes only after
// "=", as a topic prefix of whole levels.
TEST(LoggerOptions, CommandsAndHomeAssistantGoWithMqtt) {
    // The prefix has three cases: no option leaves it empty, the bare option gives homeassistant,
    // and a text after "=" replaces that. Both options are refused without --mqtt, which the rows
    // marked alone leave out.
    const struct {
        std::vector<std::string> arguments;  // after --mqtt mqtt://h/lab/dmm1, unless alone
        bool alone;
        bool accept;
        std::optional<std::string> prefix;
        const char* error;  // empty: taken
    } kCases[] = {
        {{}, false, false, std::nullopt, ""},
        {{"--accept-commands"},
         true,
         false,
         {},
         "--accept-commands and --ha-discovery go with --mqtt"},
        {{"--ha-discovery"},
         true,
         false,
         {},
         "--accept-commands and --ha-discovery go with --mqtt"},
        {{"--accept-commands=yes"},
         false,
         false,
         {},
         "unknown option --accept-commands=yes (see --help)"},
        {{"--accept-commands"}, false, true, std::nullopt, ""},
        {{"--ha-discovery"}, false, false, "homeassistant", ""},
        {{"--ha-discovery=ha"}, false, false, "ha", ""},
        {{"--ha-discovery=lab/ha", "--accept-commands"}, false, true, "lab/ha", ""},
        // The next word is no value of it.
        {{"--ha-discovery", "ha"}, false, false, {}, "unknown option ha (see --help)"},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> arguments = c.arguments;
        // Goes in front of the row's own words, so the word under test stays last and can't be
        // taken as a value of --mqtt.
        if (!c.alone) arguments.insert(arguments.begin(), {"--mqtt", "mqtt://h/lab/dmm1"});
        std::string typed;
        for (const std::string& argument : arguments) typed += argument + ' ';
        SCOPED_TRACE(typed);
        std::string error;
        const auto options = Parse(arguments, &error);
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(options.has_value(), c.error[0] == '\0');
        if (!options) continue;
        EXPECT_EQ(options->acceptCommands, c.accept);
        // Compares optionals, so a run without discovery must have no prefix at all, not an empty
        // one.
        EXPECT_EQ(options->haDiscovery, c.prefix);
    }
    // An empty prefix, a slash at either end or a doubled one would each make an empty topic
    // level; + and # are MQTT wildcards, which a topic to publish to can't contain. Here the "="
    // is present, so the empty text counts as a value and doesn't fall back to homeassistant.
    for (const std::string prefix : {"", "/ha", "ha/", "a//b", "ha/+", "ha/#"}) {
        std::string error;
        EXPECT_FALSE(Parse({"--mqtt", "mqtt://h/t", "--ha-discovery=" + prefix}, &error)) << prefix;
        EXPECT_EQ(error,
                  "--ha-discovery: \"" + prefix +
                      "\" is no topic prefix (levels without + or #, such as homeassistant)");
    }
}

TEST(LoggerOptions, ASwitchTakesNoValue) {
    std::string error;
    // The text is not split at "=" for an option without a value, so the whole of it is reported
    // as unknown.
    EXPECT_FALSE(Parse({"--skip-repeat=yes"}, &error));
    EXPECT_EQ(error, "unknown option --skip-repeat=yes (see --help)");
}

TEST(LoggerOptions, FunctionsByCaptionOrButtonNameWithoutRegardToCase) {
    // An empty button marks a refusal. A caption such as vac+dc and a button name such as
    // dp7_btnadc lead to the same kind of result: the button's name in its own spelling.
    const struct {
        const char* typed;
        const char* button;
    } kCases[] = {
        {"VDC", "DP3_btnVDC"}, {"vac+dc", "DP3_VADC"},       {"ohm", "DP5_btnOHM"},
        {"℃", "DP4_btnTempC"}, {"dp7_btnadc", "DP7_btnADC"}, {"Hz%", "DP6_btnHz"},
        {"ADC", ""},  // the 600 A and the 10 A position both have it
        {"volts", ""},
    };
    // FunctionButtonFor reports failure by an empty name, so the table's empty button serves both
    // as the expected result and as the sign that a message is due.
    for (const auto& c : kCases) {
        std::string error;
        EXPECT_EQ(FunctionButtonFor(c.typed, &error), c.button) << c.typed;
        if (c.button[0] == '\0') {
            EXPECT_FALSE(error.empty()) << c.typed;
        }
    }
    std::string error;
    (void)FunctionButtonFor("ADC", &error);
    // A caption shared by two buttons is not settled by order; the message offers both button
    // names, and typing one of them makes the choice clear.
    EXPECT_NE(error.find("btn600ADC or DP7_btnADC"), std::string::npos) << error;
}

// Arguments can be seen by other users in a process list, so --mqtt-password gets a message of its
// own, even when the rest of the line is complete.
TEST(LoggerOptions, APasswordNeverComesFromTheCommandLine) {
    std::string error;
    EXPECT_FALSE(
        Parse({"--mqtt", "mqtt://h/t", "--mqtt-user", "u", "--mqtt-password", "p"}, &error));
    EXPECT_NE(error.find("never given on the command line"), std::string::npos) << error;
    // The file named here plays no part in the result: the complaint is that a password is of no
    // use without a user.
    EXPECT_FALSE(Parse({"--mqtt", "mqtt://h/t", "--mqtt-password-file", "f"}, &error));
    EXPECT_EQ(error, "--mqtt-password-file needs --mqtt-user");
}

}  // namespace
}  // namespace ohmwise::logger
