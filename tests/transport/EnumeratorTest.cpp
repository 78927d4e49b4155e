/*
 * Checks how raw HID device data turns into THIDDeviceInfo records. The first tests call
 * FillDeviceInfo on hand-made input, where the IDs are parsed from the hardware ID text and the
 * action code decides which field receives the physical name. The last one goes through
 * TEnumerator::GetDevices on a virtual bus and also checks which interfaces are left out.
 */
#include "transport/uEnumerator.h"

#include <gtest/gtest.h>

#include "tests/transport/TransportFixture.h"

namespace ohmwise::transport::testing {
namespace {

TEST(Enumerator, IdsComeFromTheHardwareId) {
    const struct {
        const char* hardwareId;
        uint16_t vid, pid;
    } cases[] = {
        {"HID\\VID_10C4&PID_EA80&REV_0000", 4292, 60032},
        {"hid\\vid_1209&pid_7a01&rev_0100", 0x1209, 0x7A01},  // upper-cased first
        {"HID\\VID_XYZW&PID_EA80", 7, 60032},  // not hex: the field keeps its value
        {"HID\\NOTHING", 7, 9},
        {"HID\\VID_10C", 7, 9},  // too short
    };
    for (const auto& c : cases) {
        platform::hid::DeviceInfo device;
        device.hardwareId = c.hardwareId;
        device.physName = "usb-0000:00:14.0-2/input0";
        THIDDeviceInfo record;
        // The starting values 7 and 9 reveal a field that was left alone. The two IDs are parsed
        // independently: with "VID_XYZW&PID_EA80" the vendor stays 7 while the product becomes
        // 0xEA80, which is 60032.
        record.VendorID = 7;
        record.ProductID = 9;
        // The result is true even for rows where no ID could be read, so it does not tell a caller
        // that the IDs are valid.
        EXPECT_TRUE(FillDeviceInfo(record, device, kDeviceArrival));
        EXPECT_EQ(record.VendorID, c.vid) << c.hardwareId;
        EXPECT_EQ(record.ProductID, c.pid) << c.hardwareId;
        EXPECT_EQ(record.PhysName, "USB-0000:00:14.0-2/INPUT0");
    }
}

TEST(Enumerator, RemovalRecordsCarryNoPhysicalName) {
    platform::hid::DeviceInfo device;
    device.hardwareId = "HID\\VID_10C4&PID_EA80&REV_0000";
    device.physName = "usb-1";
    THIDDeviceInfo record;
    // For a removal the upper-cased physical name goes to DeviceDesc instead of PhysName.
    FillDeviceInfo(record, device, kDeviceRemoveComplete);
    EXPECT_TRUE(record.PhysName.empty());
    EXPECT_EQ(record.DeviceDesc, "USB-1");
}

TEST(Enumerator, ListsOpenableInterfacesWithUpperCasePaths) {
    VirtualBusScope scope;
    scope.Plug("vhid:Cable-One", 0x10C4, 0xEA80);
    scope.Plug("vhid:held", 0x10C4, 0xEA80, /*exclusive=*/true);
    // Another program holds the exclusive cable open: it is left out.
    const int holder = scope.Bus().Open("vhid:held");
    // If this open had failed, the exclusive cable would be free and would be listed as well, so
    // the count below would mean nothing.
    ASSERT_GE(holder, 0);

    const auto list = TEnumerator::GetDevices({GUID_DEVINTERFACE_HID});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].DevicePath, "VHID:CABLE-ONE");
    EXPECT_EQ(list[0].FeatureReportByteLength, 9);  // 8 bytes + report ID
    EXPECT_EQ(list[0].SerialNumber, "");           // absent strings stay empty
    EXPECT_TRUE(TEnumerator::GetDevices({"{00000000-0000-0000-0000-000000000000}"}).empty());
    scope.Bus().Close(holder);
}

}  // namespace
}  // namespace ohmwise::transport::testing
