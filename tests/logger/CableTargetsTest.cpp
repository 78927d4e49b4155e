// Each cable's file and topic: its name where {serial} stands, the name as
// the topic's last level when several cables share one, and names that two
// cables of a run would share made unique.
#include <gtest/gtest.h>

#include "logger/CableTargets.h"

namespace ohmwise::logger {
namespace {

TEST(CableTargets, TheNameStandsForEveryPlaceholder) {
    EXPECT_EQ(WithCableName("logs/{serial}.csv", "0001A2F3"), "logs/0001A2F3.csv");
    EXPECT_EQ(WithCableName("{serial}/{serial}-day.jsonl", "X"), "X/X-day.jsonl");
    EXPECT_EQ(WithCableName("bench.csv", "X"), "bench.csv");
}

TEST(CableTargets, EachCableHasATopicOfItsOwn) {
    const struct {
        const char* topic;
        bool several;
        const char* cableTopic;
    } kCases[] = {
        {"lab/dmm", false, "lab/dmm"},
        {"lab/dmm", true, "lab/dmm/0001A2F3"},
        {"lab/dmm/", true, "lab/dmm/0001A2F3"},
        {"lab/{serial}/dmm", false, "lab/0001A2F3/dmm"},
        {"lab/{serial}/dmm", true, "lab/0001A2F3/dmm"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CableTopic(c.topic, "0001A2F3", c.several), c.cableTopic)
            << c.topic << (c.several ? " (several)" : "");
    }
}

// In the order the cables are taken up: the later one gets the suffix, the
// first that no cable of the run has.
TEST(CableTargets, ANameTakenInTheRunGetsTheFirstFreeSuffix) {
    using Names = std::vector<std::string>;
    const struct {
        const char* name;
        Names taken;
        const char* unique;
    } kCases[] = {
        {"0001", {}, "0001"},
        {"0001", {"0002"}, "0001"},
        {"0001", {"0001"}, "0001-2"},
        {"0001", {"0001", "0001-2"}, "0001-3"},
        {"0001", {"0001", "0001-3"}, "0001-2"},
        {"0001-2", {"0001", "0001-2"}, "0001-2-2"},
    };
    for (const auto& c : kCases) EXPECT_EQ(UniqueCableName(c.name, c.taken), c.unique) << c.name;
}

}  // namespace
}  // namespace ohmwise::logger

namespace ohmwise::logger {
namespace {

// Scripts that read model, path and serial keep reading them; "in use" is
// a field of its own after them.
TEST(CableTargets, AListLineNamesACableInUseInAFourthField) {
    transport::THIDDeviceInfo cable;
    cable.Model = transport::TDeviceModel::DMCP2110;
    cable.DevicePath = "/DEV/HIDRAW2";
    cable.SerialNumber = "0001A2F3";
    EXPECT_EQ(CableListLine(cable, false), "CP2110\t/DEV/HIDRAW2\t0001A2F3");
    EXPECT_EQ(CableListLine(cable, true), "CP2110\t/DEV/HIDRAW2\t0001A2F3\tin use");
    cable.Model = transport::TDeviceModel::DMBrisk;
    cable.SerialNumber.clear();
    EXPECT_EQ(CableListLine(cable, true), "Brisk\t/DEV/HIDRAW2\t\tin use");
}

}  // namespace
}  // namespace ohmwise::logger
