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

// A view of remote meters subscribes: its topic part is a filter.
TEST(MqttTarget, FiltersTakeWildcardsOnlyAsWholeLevels) {
    const struct {
        const char* text;
        bool valid;
    } kCases[] = {
        {"mqtt://h/lab/#", true},     {"mqtt://h/#", true},         {"mqtt://h/+/dmm1", true},
        {"mqtt://h/lab/+/x/#", true}, {"mqtts://h:8884/lab", true}, {"mqtt://h/lab/#/x", false},
        {"mqtt://h/lab#", false},     {"mqtt://h/la+b", false},     {"mqtt://h/lab/++", false},
        {"mqtt://h/", false},
    };
    for (const auto& c : kCases) {
        std::string error;
        const auto target = ParseMqttFilter(c.text, &error);
        EXPECT_EQ(target.has_value(), c.valid) << c.text << ": " << error;
        if (!c.valid) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    const auto target = ParseMqttFilter("mqtts://broker:8884/lab/#", nullptr);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Address(), "broker:8884");
    EXPECT_TRUE(target->tls);
    EXPECT_EQ(target->topic, "lab/#");
    // The refusals of an address hold for a filter as well.
    std::string error;
    EXPECT_FALSE(ParseMqttFilter("mqtt://user:SECRET@h/lab/#", &error));
    EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
}

TEST(MqttTarget, TopicsMatchFiltersAsTheBrokerMatchesThem) {
    const struct {
        const char* filter;
        const char* topic;
        bool matches;
    } kCases[] = {
        {"lab/#", "lab/dmm1", true},
        {"lab/#", "lab", true},  // "#" takes the parent level too
        {"lab/#", "lab/a/b/c", true},
        {"lab/#", "labs/dmm1", false},
        {"lab/+", "lab/dmm1", true},
        {"lab/+", "lab/dmm1/x", false},
        {"lab/+", "lab", false},
        {"lab/+", "lab/", true},  // an empty level is a level
        {"+/+", "lab/dmm1", true},
        {"lab/dmm1", "lab/dmm1", true},
        {"lab/dmm1", "lab/dmm2", false},
        {"lab/dmm1", "lab/dmm1/info", false},
        {"#", "lab/dmm1", true},
        {"#", "$SYS/broker/uptime", false},
        {"+/broker/uptime", "$SYS/broker/uptime", false},
        {"$SYS/#", "$SYS/broker/uptime", true},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(TopicMatches(c.filter, c.topic), c.matches) << c.filter << " / " << c.topic;
    }
}

TEST(MqttTarget, OnlyTopicsABrokerTakesArePublishable) {
    EXPECT_TRUE(PublishableTopic("lab/dmm1/frames"));
    EXPECT_TRUE(PublishableTopic("lab/Ключ"));
    for (const std::string& topic :
         {std::string(), std::string("lab/+"), std::string("lab/#"), std::string("a\0b", 3),
          std::string("lab/\xff"), std::string(65'536, 'a')}) {
        EXPECT_FALSE(PublishableTopic(topic)) << topic.substr(0, 20);
    }
}

}  // namespace
}  // namespace ohmwise::publish
