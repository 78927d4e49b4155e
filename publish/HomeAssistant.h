#pragma once
// Home Assistant's MQTT discovery for a cable's main value: a retained
// configuration that makes Home Assistant read the readings' JSON (TOPIC,
// publish/ReadingText.h) as one sensor of one device, available while
// TOPIC/status says "online". Announce it with MqttPublisher::Announce; an
// empty payload on its topic removes the sensor again.
//
//   topic    PREFIX/sensor/NODE/OBJECT/config, or PREFIX/sensor/OBJECT/config
//            without a node; OBJECT is "<cable>_main"
//   payload  {"name":"Main value",
//             "unique_id":"ohmwise_<cable>_main",
//             "state_topic":TOPIC,
//             "value_template":"{{ value_json.value }}",
//             "unit_of_measurement":UNIT,     (only with a unit)
//             "device_class":CLASS,           (only where Home Assistant has one)
//             "state_class":"measurement",
//             "availability_topic":TOPIC/status,
//             "payload_available":"online","payload_not_available":"offline",
//             "device":{"identifiers":["ohmwise_<cable>"],
//                       "name":"Multimeter <cable>",
//                       "model":"Multimeter on a <CP2110|Brisk> cable",
//                       "manufacturer":MANUFACTURER,
//                       "sw_version":"<program> <version>"}}
//
// <cable> is the cable's name (MeterInfo::serial) with every character
// outside letters, digits, '_' and '-' as '_': Home Assistant reads the
// node and object of a discovery topic only from those. A state such as OL
// has "value":null: the template gives "None", which Home Assistant takes
// as no value (the sensor shows "unknown").
//
// Home Assistant refuses a whole configuration whose device class it does
// not know or whose unit that class does not take. It has device classes
// for voltage (V, mV), current (A, mA), frequency (Hz, kHz, MHz),
// temperature (°C, °F) and duration (ms), none for resistance, capacitance,
// conductance or a duty cycle: those keep their unit without a class, and
// so does μA, which only the newest Home Assistant takes for current.

#include <optional>
#include <string>
#include <string_view>

#include "publish/MeterInfo.h"

namespace ohmwise::publish {

struct HomeAssistantUnit {
    std::string_view unit;         // empty: no unit
    std::string_view deviceClass;  // empty: no device class
};

// What Home Assistant is told for a unit text of the meter
// (decode::UnitText): "VDC" is V of the class voltage, "kΩ" stays kΩ
// without a class, "NCV" has no unit. A text the meter never shows keeps
// its unit, without a class.
HomeAssistantUnit HomeAssistantUnitOf(std::string_view meterUnit);

struct DiscoveryOptions {
    std::string prefix = "homeassistant";  // Home Assistant's discovery prefix
    std::string node = "ohmwise";          // empty: a topic without a node
    // The meter says nothing of its maker: the device is named after the
    // program that publishes it.
    std::string manufacturer = "Ohmwise";
};

struct DiscoveryMessage {
    std::string topic;
    std::string payload;

    bool operator==(const DiscoveryMessage&) const = default;
};

// The configuration of the main value of `meter`, whose readings go to
// `readingTopic`, for readings in `meterUnit`.
DiscoveryMessage MainValueDiscovery(const DiscoveryOptions& options,
                                    const std::string& readingTopic, const MeterInfo& meter,
                                    std::string_view meterUnit);

// The configuration to announce as the readings go: one for the first
// reading, then one for each reading whose unit differs from the last one
// announced (the function was changed), on the same topic.
class MainValueAnnouncer {
public:
    MainValueAnnouncer(DiscoveryOptions options, std::string readingTopic, MeterInfo meter);

    // A configuration when `meterUnit` calls for a new one; null otherwise.
    std::optional<DiscoveryMessage> ForReading(std::string_view meterUnit);

private:
    DiscoveryOptions options_;
    std::string readingTopic_;
    MeterInfo meter_;
    std::optional<std::string> announcedUnit_;
};

}  // namespace ohmwise::publish
