// Broker addresses as a person types them.
#include <gtest/gtest.h>

#include "publish/MqttTarget.h"

namespace ohmwise::publish {
namespace {

TEST(MqttTarget, AddressesThatName_aBrokerAndATopic) {
    const struct {
        const char* text;
        bool tls;
        const char* host;
        uint16_t port;
        const char* topic;
    } kCases[] = {
        {"mqtt://pi.local/lab/dmm1", false, "pi.local", 1883, "lab/dmm1"},
        {"mqtt://10.0.0.2:1884/t", false, "10.0.0.2", 1884, "t"},
        {"mqtts://broker.example.org/a/b/c", true, "broker.example.org", 8883, "a/b/c"},
        {"mqtts://[::1]:8884/t", true, "::1", 8884, "t"},
        {"mqtt://[fe80::1]/t", false, "fe80::1", 1883, "t"},
    };
    for (const auto& c : kCases) {
        std::string error;
        const auto target = ParseMqttTarget(c.text, &error);
        ASSERT_TRUE(target) << c.text << ": " << error;
        EXPECT_EQ(target->tls, c.tls) << c.text;
        EXPECT_EQ(target->host, c.host) << c.text;
        EXPECT_EQ(target->port, c.port) << c.text;
        EXPECT_EQ(target->topic, c.topic) << c.text;
        EXPECT_EQ(target->StatusTopic(), std::string(c.topic) + "/status");
    }
    EXPECT_EQ(ParseMqttTarget("mqtt://[::1]:9/t", nullptr)->Address(), "[::1]:9");
}

TEST(MqttTarget, TextsThatAreNoAddressSayWhy) {
    const struct {
        const char* text;
        const char* says;
    } kCases[] = {
        {"tcp://h/t", "no mqtt:// or mqtts://"},
        {"mqtt://h", "names no topic"},
        {"mqtt://h/", "names no topic"},
        {"mqtt:///t", "no host"},
        {"mqtt://h:/t", "no port"},
        {"mqtt://h:0/t", "no port number"},
        {"mqtt://h:65536/t", "no port number"},
        {"mqtt://h:1x/t", "no port number"},
        {"mqtt://[::1/t", "lacks ]"},
        {"mqtt://h/a/+/b", "no + or #"},
        {"mqtt://h/a/#", "no + or #"},
    };
    for (const auto& c : kCases) {
        std::string error;
        EXPECT_FALSE(ParseMqttTarget(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
}

// A password in the address would be shown in every message about the
// broker and stays in a process's command line: the address never takes one,
// and the refusal does not repeat it.
TEST(MqttTarget, UserInformationIsRefusedWithoutBeingRepeated) {
    const char* kTexts[] = {
        "mqtt://user:SECRET@h/t",  "mqtts://user:SECRET@[::1]:8884/t",
        "mqtt://SECRET@h/t",       "mqtt://:SECRET@h:1884/t",
        "mqtt://user:SEC/RET@h/t",  // a slash in the password: the topic would hold the rest
        "mqtt://user:SECRET@/t",
    };
    for (const char* text : kTexts) {
        std::string error;
        EXPECT_FALSE(ParseMqttTarget(text, &error)) << text;
        EXPECT_NE(error.find("user"), std::string::npos) << text << ": " << error;
        EXPECT_EQ(error.find("SEC"), std::string::npos) << text << ": " << error;
    }
}

}  // namespace
}  // namespace ohmwise::publish
