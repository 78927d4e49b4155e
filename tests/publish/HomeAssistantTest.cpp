// Home Assistant's discovery configuration, read back as JSON field by field
// against the MQTT sensor's schema: the fields it knows, the device classes
// it has and the units each of them takes (a configuration with any other is
// refused whole by Home Assistant).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <map>
#include <set>
#include <string>

#include "decode/ReadingTables.h"
#include "publish/HomeAssistant.h"
#include "publish/ReadingText.h"

namespace ohmwise::publish {
namespace {

const MeterInfo kMeter{CableKind::Brisk, "0001A2F3", "ohmwise-log", "1.0.0.0"};
constexpr const char* kTopic = "lab/dmm1";

QJsonObject Json(const std::string& payload) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(payload), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << payload;
    EXPECT_TRUE(document.isObject()) << payload;
    return document.object();
}

QString Text(const std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Home Assistant's sensor device classes that take these units (its
// DEVICE_CLASS_UNITS), for the classes a multimeter's units could fall in.
const std::map<QString, QSet<QString>>& AcceptedUnits() {
    static const std::map<QString, QSet<QString>> units{
        {"voltage", {"V", "mV", "μV", "µV", "kV", "MV"}}, {"current", {"A", "mA"}},
        {"frequency", {"Hz", "kHz", "MHz", "GHz"}},       {"temperature", {"°C", "°F", "K"}},
        {"duration", {"d", "h", "min", "s", "ms", "μs"}},
    };
    return units;
}

TEST(HomeAssistant, TheMainValueConfigurationFieldByField) {
    const DiscoveryMessage message = MainValueDiscovery({}, kTopic, kMeter, "VDC");
    EXPECT_EQ(message.topic, "homeassistant/sensor/ohmwise/0001A2F3_main/config");
    const QJsonObject config = Json(message.payload);
    // Every field is one of the MQTT sensor's, none more.
    const QSet<QString> sensorFields{"name",
                                     "unique_id",
                                     "state_topic",
                                     "value_template",
                                     "unit_of_measurement",
                                     "device_class",
                                     "state_class",
                                     "availability_topic",
                                     "payload_available",
                                     "payload_not_available",
                                     "device"};
    const QStringList keys = config.keys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), sensorFields);
    EXPECT_EQ(config["name"].toString(), "Main value");
    EXPECT_EQ(config["unique_id"].toString(), "ohmwise_0001A2F3_main");
    EXPECT_EQ(config["state_topic"].toString(), kTopic);
    EXPECT_EQ(config["value_template"].toString(), "{{ value_json.value }}");
    EXPECT_EQ(config["unit_of_measurement"].toString(), "V");
    EXPECT_EQ(config["device_class"].toString(), "voltage");
    EXPECT_EQ(config["state_class"].toString(), "measurement");
    EXPECT_EQ(config["availability_topic"].toString(), "lab/dmm1/status");
    EXPECT_EQ(config["payload_available"].toString(), "online");
    EXPECT_EQ(config["payload_not_available"].toString(), "offline");

    const QJsonObject device = config["device"].toObject();
    const QStringList deviceKeys = device.keys();
    EXPECT_EQ(QSet<QString>(deviceKeys.begin(), deviceKeys.end()),
              (QSet<QString>{"identifiers", "name", "model", "manufacturer", "sw_version"}));
    EXPECT_EQ(device["identifiers"].toArray(), QJsonArray{"ohmwise_0001A2F3"});
    EXPECT_EQ(device["name"].toString(), "Multimeter 0001A2F3");
    EXPECT_EQ(device["model"].toString(), "Multimeter on a Brisk cable");
    EXPECT_EQ(device["manufacturer"].toString(), "Ohmwise");
    EXPECT_EQ(device["sw_version"].toString(), "ohmwise-log 1.0.0.0");
}

// Home Assistant finds a discovery topic by its pattern: a node and an
// object of letters, digits, '_' and '-' only. A cable's name may hold a dot.
TEST(HomeAssistant, TopicsHaveTheFormHomeAssistantListensFor) {
    const QRegularExpression discovery(
        "^(?<prefix>.+)/sensor/(?:(?<node>[a-zA-Z0-9_-]+)/)?(?<object>[a-zA-Z0-9_-]+)/config$");
    const struct {
        DiscoveryOptions options;
        const char* serial;
        const char* topic;
        const char* id;
    } kCases[] = {
        {{}, "0001A2F3", "homeassistant/sensor/ohmwise/0001A2F3_main/config", "0001A2F3"},
        {{"ha", "", "Ohmwise"}, "0001A2F3", "ha/sensor/0001A2F3_main/config", "0001A2F3"},
        {{},
         "VHID-SOCKET.CP2110",
         "homeassistant/sensor/ohmwise/VHID-SOCKET_CP2110_main/config",
         "VHID-SOCKET_CP2110"},
        {{"homeassistant", "lab.bench 2", "Ohmwise"},
         "S_1",
         "homeassistant/sensor/lab_bench_2/S_1_main/config",
         "S_1"},
    };
    for (const auto& c : kCases) {
        MeterInfo meter = kMeter;
        meter.serial = c.serial;
        const DiscoveryMessage message = MainValueDiscovery(c.options, kTopic, meter, "Hz");
        EXPECT_EQ(message.topic, c.topic);
        const auto match = discovery.match(QString::fromStdString(message.topic));
        EXPECT_TRUE(match.hasMatch()) << message.topic;
        EXPECT_EQ(match.captured("prefix").toStdString(), c.options.prefix) << message.topic;
        const QJsonObject config = Json(message.payload);
        EXPECT_EQ(config["unique_id"].toString().toStdString(),
                  "ohmwise_" + std::string(c.id) + "_main");
        EXPECT_EQ(config["device"].toObject()["identifiers"].toArray(),
                  QJsonArray{QString("ohmwise_") + c.id});
        // The device keeps the cable's own name.
        EXPECT_EQ(config["device"].toObject()["name"].toString().toStdString(),
                  "Multimeter " + std::string(c.serial));
    }
}

TEST(HomeAssistant, EveryUnitTheMeterShowsHasAUnitAndAClassHomeAssistantTakes) {
    const std::map<std::string_view, std::pair<const char*, const char*>> kExpected{
        {"VDC", {"V", "voltage"}},
        {"VAC", {"V", "voltage"}},
        {"VADC", {"V", "voltage"}},
        {"mVDC", {"mV", "voltage"}},
        {"mVAC", {"mV", "voltage"}},
        {"mVADC", {"mV", "voltage"}},
        {"uADC", {"μA", ""}},
        {"uAAC", {"μA", ""}},
        {"uAADC", {"μA", ""}},
        {"mADC", {"mA", "current"}},
        {"mAAC", {"mA", "current"}},
        {"mAADC", {"mA", "current"}},
        {"ADC", {"A", "current"}},
        {"AAC", {"A", "current"}},
        {"AADC", {"A", "current"}},
        {"Ω", {"Ω", ""}},
        {"kΩ", {"kΩ", ""}},
        {"MΩ", {"MΩ", ""}},
        {"Hz", {"Hz", "frequency"}},
        {"kHz", {"kHz", "frequency"}},
        {"MHz", {"MHz", "frequency"}},
        {"%", {"%", ""}},
        {"nF", {"nF", ""}},
        {"uF", {"μF", ""}},
        {"mF", {"mF", ""}},
        {"oC", {"°C", "temperature"}},
        {"oF", {"°F", "temperature"}},
        {"DIOD", {"V", "voltage"}},
        {"BEEP", {"Ω", ""}},
        {"nS", {"nS", ""}},
        {"NCV", {"", ""}},
        {"ms", {"ms", "duration"}},
    };
    std::set<std::string_view> shown;
    for (int32_t code = 0; !decode::UnitText(code).empty(); ++code) {
        const std::string_view text = decode::UnitText(code);
        shown.insert(text);
        const auto expected = kExpected.find(text);
        ASSERT_NE(expected, kExpected.end()) << "unit code " << code << " (" << text << ")";
        const HomeAssistantUnit unit = HomeAssistantUnitOf(text);
        EXPECT_EQ(unit.unit, expected->second.first) << text;
        EXPECT_EQ(unit.deviceClass, expected->second.second) << text;

        // Read back from the configuration: a class only with a unit it takes.
        const QJsonObject config = Json(MainValueDiscovery({}, kTopic, kMeter, text).payload);
        EXPECT_EQ(config.contains("unit_of_measurement"), !unit.unit.empty()) << text;
        EXPECT_EQ(config["unit_of_measurement"].toString(), Text(unit.unit)) << text;
        if (config.contains("device_class")) {
            const QString deviceClass = config["device_class"].toString();
            const auto accepted = AcceptedUnits().find(deviceClass);
            ASSERT_NE(accepted, AcceptedUnits().end()) << text << ": " << deviceClass.toStdString();
            EXPECT_TRUE(accepted->second.contains(config["unit_of_measurement"].toString()))
                << text << " as " << deviceClass.toStdString();
        }
    }
    EXPECT_EQ(shown.size(), kExpected.size());
    // A text the meter never shows keeps its unit, without a class.
    EXPECT_EQ(HomeAssistantUnitOf("furlong").unit, "furlong");
    EXPECT_EQ(HomeAssistantUnitOf("furlong").deviceClass, "");
}

// The template reads the key the readings' JSON writes: a number, or null
// for a state such as OL.
TEST(HomeAssistant, TheTemplateReadsTheValueOfTheReadingsJson) {
    const QJsonObject config = Json(MainValueDiscovery({}, kTopic, kMeter, "VDC").payload);
    const auto key = QRegularExpression(R"(^\{\{ value_json\.(\w+) \}\}$)")
                         .match(config["value_template"].toString());
    ASSERT_TRUE(key.hasMatch()) << config["value_template"].toString().toStdString();
    LiveReading reading;
    reading.mainUnit = "VDC";
    reading.mainValue = 1.234;
    reading.mainDecimals = 3;
    EXPECT_EQ(Json(JsonLine(reading))[key.captured(1)].toDouble(), 1.234);
    reading.mainValue.reset();
    reading.state = "OL";
    EXPECT_TRUE(Json(JsonLine(reading))[key.captured(1)].isNull());
}

TEST(HomeAssistant, ANewUnitGivesANewConfigurationForTheSameTopic) {
    MainValueAnnouncer announcer({}, kTopic, kMeter);
    const auto first = announcer.ForReading("VDC");
    ASSERT_TRUE(first);
    EXPECT_EQ(announcer.ForReading("VDC"), std::nullopt);
    EXPECT_EQ(announcer.ForReading("VDC"), std::nullopt);

    const auto resistance = announcer.ForReading("kΩ");
    ASSERT_TRUE(resistance);
    EXPECT_EQ(resistance->topic, first->topic);
    const QJsonObject config = Json(resistance->payload);
    EXPECT_EQ(config["unit_of_measurement"].toString(), "kΩ");
    EXPECT_FALSE(config.contains("device_class"));
    EXPECT_EQ(config["unique_id"], Json(first->payload)["unique_id"]);

    // No unit: neither a unit nor a class.
    const auto none = announcer.ForReading("");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->topic, first->topic);
    EXPECT_FALSE(Json(none->payload).contains("unit_of_measurement"));
    EXPECT_FALSE(Json(none->payload).contains("device_class"));
    EXPECT_EQ(announcer.ForReading(""), std::nullopt);

    const auto back = announcer.ForReading("VDC");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *first);
}

}  // namespace
}  // namespace ohmwise::publish
