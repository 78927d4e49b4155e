/*
 * Runs CableName over a table of serials and paths: a usable serial gives the name, else the path
 * does, and with both empty a fixed word.
 */
#include "transport/CableName.h"

#include <gtest/gtest.h>

namespace ohmwise::transport {
namespace {

TEST(CableName, IsSafeAsATopicLevelAndAFileName) {
    struct Case {
        const char* serial;
        const char* path;
        const char* name;
    };
    // In lab/dmm#1+ the slash and the hash each become an underscore, while the trailing plus
    // leaves nothing behind.
    const Case cases[] = {
        {"0001A2F3", "/DEV/HIDRAW3", "0001A2F3"},
        // A topic's wild cards and separators, and a file name's, never pass.
        {"lab/dmm#1+", "/DEV/HIDRAW3", "lab_dmm_1"},
        {"  ", "/DEV/HIDRAW3", "DEV-HIDRAW3"},
        {"", "VHID:SOCKET-CP2110", "VHID-SOCKET-CP2110"},
        {"..", "/DEV/HIDRAW0", "DEV-HIDRAW0"},
        {"", "", "cable"},
        {"Ключ", "/DEV/HIDRAW1", "DEV-HIDRAW1"},
    };
    for (const Case& c : cases) {
        THIDDeviceInfo cable;
        cable.SerialNumber = c.serial;
        cable.DevicePath = c.path;
        EXPECT_EQ(CableName(cable), c.name) << "serial \"" << c.serial << "\", path " << c.path;
    }
}

}  // namespace
}  // namespace ohmwise::transport
