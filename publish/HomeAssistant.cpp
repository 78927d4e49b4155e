/*
 * Builds the topic and JSON payload that describe a cable's main value to Home Assistant as a
 * sensor. The meter's unit text is looked up in a fixed table for the unit and device class to
 * write, and the serial, reduced to plain characters, goes into the topic, the unique id and the
 * device identifier. MainValueAnnouncer sits on top: it remembers the last unit text it was given
 * and hands out a new message only when that text changes. Nothing is sent from here; the caller
 * publishes what it gets.
 */
#include "publish/HomeAssistant.h"

#include <array>

#include "publish/JsonText.h"

namespace ohmwise::publish {

namespace {

struct UnitRow {
    std::string_view meterUnit;  // decode::UnitText
    HomeAssistantUnit homeAssistant;
};

// Home Assistant's device classes and the units each takes: its sensor
// schema (SensorDeviceClass, DEVICE_CLASS_UNITS).
constexpr std::string_view kVoltage = "voltage";          // V, mV, μV, kV, MV
constexpr std::string_view kCurrent = "current";          // A, mA (μA only lately)
constexpr std::string_view kFrequency = "frequency";      // Hz, kHz, MHz, GHz
constexpr std::string_view kTemperature = "temperature";  // °C, °F, K
constexpr std::string_view kDuration = "duration";        // d, h, min, s, ms, μs

// Every unit text of the meter. The coupling (DC, AC, AC+DC) is the
// function's, not the unit's; the diode test shows a forward voltage and
// the continuity test a resistance, as the display does.
constexpr std::array<UnitRow, 32> kUnits{{
    {"VDC", {"V", kVoltage}},   {"VAC", {"V", kVoltage}},     {"VADC", {"V", kVoltage}},
    {"mVDC", {"mV", kVoltage}}, {"mVAC", {"mV", kVoltage}},   {"mVADC", {"mV", kVoltage}},
    {"uADC", {"μA", {}}},       {"uAAC", {"μA", {}}},         {"uAADC", {"μA", {}}},
    {"mADC", {"mA", kCurrent}}, {"mAAC", {"mA", kCurrent}},   {"mAADC", {"mA", kCurrent}},
    {"ADC", {"A", kCurrent}},   {"AAC", {"A", kCurrent}},     {"AADC", {"A", kCurrent}},
    {"Ω", {"Ω", {}}},           {"kΩ", {"kΩ", {}}},           {"MΩ", {"MΩ", {}}},
    {"Hz", {"Hz", kFrequency}}, {"kHz", {"kHz", kFrequency}}, {"MHz", {"MHz", kFrequency}},
    {"%", {"%", {}}},           {"nF", {"nF", {}}},           {"uF", {"μF", {}}},
    {"mF", {"mF", {}}},         {"oC", {"°C", kTemperature}}, {"oF", {"°F", kTemperature}},
    {"DIOD", {"V", kVoltage}},  {"BEEP", {"Ω", {}}},          {"nS", {"nS", {}}},
    {"NCV", {{}, {}}},          {"ms", {"ms", kDuration}},
}};

constexpr std::string_view kValueTemplate = "{{ value_json.value }}";

// Letters, digits, '_' and '-' as they are; anything else as '_'.
std::string DiscoveryId(std::string_view text) {
    // Works byte by byte, so a character of two UTF-8 bytes becomes two underscores: "Ω 1" gives
    // "___1".
    std::string id;
    for (const char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        id += keep ? c : '_';
    }
    // An empty serial thus gives the object "__main".
    return id.empty() ? "_" : id;
}

}  // namespace

// The match is exact, case included. Views from the table last as long as the program, but for an
// unknown text the unit is the caller's own view, so that buffer must outlive the result.
HomeAssistantUnit HomeAssistantUnitOf(std::string_view meterUnit) {
    for (const UnitRow& row : kUnits) {
        if (row.meterUnit == meterUnit) return row.homeAssistant;
    }
    return {meterUnit, {}};
}

DiscoveryMessage MainValueDiscovery(const DiscoveryOptions& options,
                                    const std::string& readingTopic, const MeterInfo& meter,
                                    std::string_view meterUnit) {
    const std::string cable = DiscoveryId(meter.serial);
    const std::string object = cable + "_main";
    DiscoveryMessage message;
    // The prefix goes in as it is, so it may hold slashes of its own. With the default options and
    // the serial "A 1" the topic becomes "homeassistant/sensor/ohmwise/A_1_main/config".
    message.topic = options.prefix + "/sensor/";
    // The test must come before DiscoveryId, which would turn an empty node into "_" and add a
    // level.
    if (!options.node.empty()) message.topic += DiscoveryId(options.node) + "/";
    message.topic += object + "/config";

    const HomeAssistantUnit unit = HomeAssistantUnitOf(meterUnit);
    std::string& out = message.payload;
    out = "{";
    AppendJsonMember(out, "name", "Main value", true);
    AppendJsonMember(out, "unique_id", "ohmwise_" + object);
    AppendJsonMember(out, "state_topic", readingTopic);
    AppendJsonMember(out, "value_template", kValueTemplate);
    // "NCV" has an empty unit and gets neither member; "kΩ" gets a unit but no class.
    if (!unit.unit.empty()) {
        AppendJsonMember(out, "unit_of_measurement", unit.unit);
        if (!unit.deviceClass.empty()) AppendJsonMember(out, "device_class", unit.deviceClass);
    }
    AppendJsonMember(out, "state_class", "measurement");
    AppendJsonMember(out, "availability_topic", readingTopic + "/status");
    AppendJsonMember(out, "payload_available", "online");
    AppendJsonMember(out, "payload_not_available", "offline");
    // The device object is opened by hand. Its identifiers come first, so the members after them
    // take their usual leading comma.
    out += ",\"device\":{\"identifiers\":[";
    AppendJsonString(out, "ohmwise_" + cable);
    out += "]";
    AppendJsonMember(out, "name", "Multimeter " + meter.serial);
    AppendJsonMember(out, "model",
                     "Multimeter on a " + std::string(CableKindName(meter.cable)) + " cable");
    AppendJsonMember(out, "manufacturer", options.manufacturer);
    AppendJsonMember(out, "sw_version", meter.program + " " + meter.version);
    // Closes the device and then the whole configuration.
    out += "}}";
    return message;
}

MainValueAnnouncer::MainValueAnnouncer(DiscoveryOptions options, std::string readingTopic,
                                       MeterInfo meter)
    : options_(std::move(options)),
      readingTopic_(std::move(readingTopic)),
      meter_(std::move(meter)) {}

std::optional<DiscoveryMessage> MainValueAnnouncer::ForReading(std::string_view meterUnit) {
    // The meter's own texts are compared, not the units they map to: VDC, VDC, VAC gives a
    // message, nothing, then a message, though both are V.
    if (announcedUnit_ && *announcedUnit_ == meterUnit) return std::nullopt;
    // Recorded as announced before the caller has sent anything: a message that gets lost is not
    // offered again until the unit changes.
    announcedUnit_ = std::string(meterUnit);
    return MainValueDiscovery(options_, readingTopic_, meter_, meterUnit);
}

}  // namespace ohmwise::publish
