/*
 * Checks how hidraw devices are found and identified, using a fake tree on disk that the FakeSysfs
 * fixture builds, so no real device is needed. Tests add entries to the tree and read them back
 * through ReadHidrawIdentity, HidrawDirectory or HidrawBus, all given the same roots_.
 * HidrawDirectory keeps what it has seen, so the removal and rescan tests enumerate first and
 * change the tree afterwards. The parsing of uevent text and the matching of node paths are tested
 * on plain strings. The bus tests at the end open the fake nodes for real, which brings
 * descriptors and file locks into play.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/hid/HidrawBus.h"
#include "platform/hid/Sysfs.h"
#include "tests/platform/hid/FakeSysfs.h"

namespace ohmwise::platform::hid {
namespace {

using testing_support::FakeSysfs;
using testing_support::UsbDevice;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

TEST_F(FakeSysfs, EnumerationFillsTheIdentityFromSysfs) {
    // The id string is bus, vendor and product in hex. Its eight-digit fields end up as 16-bit
    // ids, so 000010C4 becomes 0x10C4.
    AddUsbHidraw(0, "0003:000010C4:0000EA80");
    HidrawDirectory directory(roots_);
    const auto list = directory.Enumerate();
    ASSERT_EQ(list.size(), 1u);
    const DeviceInfo& info = list[0];
    EXPECT_EQ(info.path, roots_.devRoot + "/hidraw0");
    EXPECT_EQ(info.vendorId, 0x10C4);
    EXPECT_EQ(info.productId, 0xEA80);
    EXPECT_EQ(info.version, 0x0100);
    // The version fills the REV part as four hex digits, so 0x0100 gives REV_0100 with its leading
    // zero kept.
    EXPECT_EQ(info.hardwareId, "HID\\VID_10C4&PID_EA80&REV_0100");
    EXPECT_EQ(info.manufacturer, "Silicon Labs");
    EXPECT_EQ(info.product, "CP2110 HID USB-to-UART Bridge");
    EXPECT_EQ(info.serialNumber, "0001");
    EXPECT_EQ(info.indexedString1, "Silicon Labs");
    EXPECT_EQ(info.physName, "usb-0000:00:14.0-0/input0");
    EXPECT_EQ(info.inputReportLength, 65);
    EXPECT_EQ(info.outputReportLength, 65);
    EXPECT_EQ(info.featureReportLength, 65);
    EXPECT_FALSE(info.numberedReports);
}

TEST_F(FakeSysfs, HardwareIdIsUpperCaseWhateverTheKernelWrites) {
    UsbDevice usb;
    // Letters in lower case, here and in the id string below, show a difference that an all-digit
    // release would hide.
    usb.bcdDevice = "1a2b";
    AddUsbHidraw(0, "0003:0000abcd:0000ef01", usb);
    const auto info = ReadHidrawIdentity(roots_, "hidraw0");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->hardwareId, "HID\\VID_ABCD&PID_EF01&REV_1A2B");
    EXPECT_EQ(info->vendorId, 0xABCD);
}

TEST_F(FakeSysfs, StringOneIsWhicheverStringTheDescriptorPutsThere) {
    UsbDevice usb;
    // The entries are the string indexes of manufacturer, product and serial number, and a USB
    // index of 0 means there is no such string. With 0, 2, 1 the string at index 1 is the serial
    // number "0001", so indexedString1 must follow the index and not copy the manufacturer.
    usb.stringIndexes[0] = 0;  // no manufacturer string
    usb.stringIndexes[1] = 2;
    usb.stringIndexes[2] = 1;  // serial number at index 1
    AddUsbHidraw(0, "0003:000010C4:0000EA80", usb);
    EXPECT_EQ(ReadHidrawIdentity(roots_, "hidraw0")->indexedString1, "0001");
}

TEST_F(FakeSysfs, DeviceWithoutStringsIsListedWithEmptyStrings) {
    UsbDevice usb;
    // Strings are optional on a USB device. Their absence must not drop the device from the list
    // or cost it its ids.
    usb.withStrings = false;
    AddUsbHidraw(0, "0003:000010C4:0000EA80", usb);
    const auto list = HidrawDirectory(roots_).Enumerate();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].manufacturer, "");
    EXPECT_EQ(list[0].serialNumber, "");
    EXPECT_EQ(list[0].indexedString1, "");
    EXPECT_EQ(list[0].vendorId, 0x10C4);
}

TEST_F(FakeSysfs, NonUsbDeviceTakesNameAndUniqueIdFromTheHidDevice) {
    // Bus 0005 is Bluetooth and this folder has no USB device above it, so there are no USB
    // strings and no release to read. The name and HID_UNIQ of the HID device stand in for product
    // and serial number, and the version stays 0, which prints as REV_0000.
    const fs::path bluetooth = root_ / "sys/devices/virtual/misc/uhid";
    fs::create_directories(bluetooth);
    AddHidFolder(bluetooth, 4, "0005:0000046D:0000B33D", "HID_UNIQ=aa:bb:cc:dd:ee:ff\n");
    const auto info = ReadHidrawIdentity(roots_, "hidraw4");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->product, "Bridge 4");
    EXPECT_EQ(info->serialNumber, "aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(info->version, 0);
    EXPECT_EQ(info->hardwareId, "HID\\VID_046D&PID_B33D&REV_0000");
}

TEST_F(FakeSysfs, ListsByNodeNumberAndSkipsBrokenEntries) {
    // Node 10 is added before node 2, and as text "hidraw10" would also sort before "hidraw2".
    // Only a sort by number puts product 0x0002 first.
    AddUsbHidraw(10, "0003:00000001:00000010");
    AddUsbHidraw(2, "0003:00000001:00000002");
    // This entry and the two folders below are each broken in another way: an id that does not
    // parse, a missing device link, and a name that is no node. Each is left out on its own, so
    // two of the five entries remain.
    AddUsbHidraw(3, "garbage");
    fs::create_directories(root_ / "sys/class/hidraw/hidraw7");  // no device link
    fs::create_directories(root_ / "sys/class/hidraw/not-a-node");
    const auto list = HidrawDirectory(roots_).Enumerate();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].productId, 0x0002);
    EXPECT_EQ(list[1].productId, 0x0010);
}

TEST_F(FakeSysfs, RemovalCarriesTheIdentityOfTheDeviceThatIsGone) {
    AddUsbHidraw(0, "0003:000010C4:0000EA80");
    HidrawDirectory directory(roots_);
    // The result is not needed, but the call is: it makes the directory remember hidraw0, which
    // Removed has to describe later.
    directory.Enumerate();
    // Added after the listing, so the directory learns of this node only through Arrived.
    AddUsbHidraw(1, "0003:00001A86:0000E008");
    const auto arrived = directory.Arrived("hidraw1");
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->productId, 0xE008);

    // From here on the tree can answer nothing, so whatever identity Removed returns must come
    // from what the directory kept.
    fs::remove_all(root_ / "sys");  // the kernel has removed the entries
    const DeviceInfo first = directory.Removed("hidraw0");
    EXPECT_EQ(first.vendorId, 0x10C4);
    EXPECT_EQ(first.productId, 0xEA80);
    EXPECT_EQ(first.path, roots_.devRoot + "/hidraw0");
    EXPECT_EQ(directory.Removed("hidraw1").productId, 0xE008);

    // Told once; a node never seen gives its path only.
    EXPECT_EQ(directory.Removed("hidraw0").vendorId, 0);
    EXPECT_EQ(directory.Removed("hidraw9").path, roots_.devRoot + "/hidraw9");
    // Arrived has to read the tree, and with no entry there it returns nothing instead of a
    // half-filled identity.
    EXPECT_FALSE(directory.Arrived("hidraw5"));
}

// A Bluetooth keyboard behind a USB dongle hangs below the dongle's USB
// device, but its strings and release are not the dongle's.
TEST_F(FakeSysfs, OnlyADeviceOnTheUsbBusTakesTheUsbDevicesStrings) {
    UsbDevice dongle;
    dongle.withStrings = true;
    dongle.manufacturer = "Dongle Maker";
    dongle.product = "BT Dongle";
    dongle.bcdDevice = "0815";
    // The bus number 0005 decides here, not the place in the tree. A search that simply climbed to
    // the nearest USB device would report "Dongle Maker" and REV_0815.
    AddUsbHidraw(0, "0005:0000046D:0000B342", dongle);
    const auto info = ReadHidrawIdentity(roots_, "hidraw0");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->manufacturer, "");
    EXPECT_EQ(info->product, "Bridge 0");  // HID_NAME
    EXPECT_EQ(info->version, 0);
    EXPECT_EQ(info->hardwareId, "HID\\VID_046D&PID_B342&REV_0000");
}

// After the monitor lost events, a rescan tells what came and went since.
TEST_F(FakeSysfs, RescanTellsWhatCameAndWent) {
    AddUsbHidraw(0, "0003:000010C4:0000EA80");
    AddUsbHidraw(1, "0003:00001A86:0000E008");
    HidrawDirectory directory(roots_);
    // Sets the baseline, nodes 0 and 1, that Rescan compares the tree with.
    directory.Enumerate();
    fs::remove(root_ / "sys" / "class" / "hidraw" / "hidraw0");  // unplugged unseen
    AddUsbHidraw(2, "0003:00000001:00000002");                  // plugged unseen
    const auto changes = directory.Rescan();
    ASSERT_EQ(changes.removed.size(), 1u);
    EXPECT_EQ(changes.removed[0].vendorId, 0x10C4);
    ASSERT_EQ(changes.arrived.size(), 1u);
    EXPECT_EQ(changes.arrived[0].productId, 0x0002);
    // A rescan also moves the baseline on, so a second one with no change in between reports
    // nothing twice.
    const auto again = directory.Rescan();
    EXPECT_TRUE(again.removed.empty());
    EXPECT_TRUE(again.arrived.empty());
}

TEST(Uevent, ParsesKeyValueLines) {
    // Of these six lines three survive. The first equals sign splits a line, so later ones stay in
    // the value. A line that is empty, has no equals sign or has an empty key is dropped, and the
    // last line counts without a newline.
    const auto values = ParseUevent("A=1\nHID_NAME=Name = with equals\n\nnoequals\n=x\nLAST=z");
    EXPECT_EQ(values.size(), 3u);
    EXPECT_EQ(values.at("A"), "1");
    EXPECT_EQ(values.at("HID_NAME"), "Name = with equals");
    EXPECT_EQ(values.at("LAST"), "z");
}

// One requested path and the candidate it should find, or nullopt when none fits.
struct MatchCase {
    const char* requested;
    std::optional<std::string> expected;
};

class NodePathMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(NodePathMatch, UpperCasedPathFindsItsNode) {
    // hidraw1 is a prefix of hidraw10, so only a match of the whole path tells them apart. The two
    // spellings of hidraw2 make the order of preference visible.
    const std::vector<std::string> candidates = {"/dev/hidraw1", "/dev/hidraw10", "/dev/HIDRAW2",
                                                 "/dev/hidraw2"};
    EXPECT_EQ(MatchNodePath(GetParam().requested, candidates), GetParam().expected);
}

// The last three rows find nothing: a path without its number, one with a trailing blank, and an
// empty one. Neither prefixes nor trimming may help a path to match.
INSTANTIATE_TEST_SUITE_P(
    Table, NodePathMatch,
    testing::Values(MatchCase{"/dev/hidraw1", "/dev/hidraw1"},
                    MatchCase{"/DEV/HIDRAW1", "/dev/hidraw1"},
                    MatchCase{"/DEV/HIDRAW10", "/dev/hidraw10"},
                    MatchCase{"/dev/hidraw2", "/dev/hidraw2"},  // exact beats case-blind
                    MatchCase{"/Dev/HidRaw2", "/dev/HIDRAW2"},  // else the first one
                    MatchCase{"/DEV/HIDRAW", std::nullopt},
                    MatchCase{"/DEV/HIDRAW1 ", std::nullopt}, MatchCase{"", std::nullopt}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

std::string Upper(std::string text) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

TEST_F(FakeSysfs, HidrawBusEnumeratesTheFakeTree) {
    AddUsbHidraw(0, "0003:000010C4:0000EA80");
    HidrawBus bus(roots_);
    const auto list = bus.Enumerate();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].hardwareId, "HID\\VID_10C4&PID_EA80&REV_0100");
}

// The upper-cased path finds the node; the node is a plain file here, which
// the bus recognises as no hidraw node and refuses without leaking it.
TEST_F(FakeSysfs, HidrawBusFindsUpperCasedPathAndRefusesAFileThatIsNoHidrawNode) {
    AddUsbHidraw(0, "0003:000010C4:0000EA80");
    HidrawBus bus(roots_);
    HidError error = HidError::None;
    // The two errors tell the stages apart. hidraw0 is found by its path and refused after that,
    // while hidraw1 matches no node at all.
    EXPECT_EQ(bus.Open(Upper(roots_.devRoot + "/hidraw0"), OpenMode::Shared, &error), -1);
    EXPECT_EQ(error, HidError::NotSupported);
    EXPECT_EQ(bus.Open(Upper(roots_.devRoot + "/hidraw1"), OpenMode::Shared, &error), -1);
    EXPECT_EQ(error, HidError::NotFound);

    // open hands out the lowest free descriptor number. Opening and closing once shows which
    // number comes next, and the same number must come again after the refused Open, or that call
    // has kept one.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(probe);
    bus.Open(roots_.devRoot + "/hidraw0", OpenMode::Exclusive, &error);
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(next, probe) << "the refused node's descriptor was not closed";
    ::close(next);
}

TEST_F(FakeSysfs, HidrawBusReportsANodeHeldExclusivelyAsBusy) {
    AddUsbHidraw(0, "0003:000010C4:0000EA80");
    const std::string node = roots_.devRoot + "/hidraw0";
    // flock belongs to an open file description, so this lock conflicts with one taken through the
    // bus's own open even though both are in the same process.
    const int holder = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    HidrawBus bus(roots_);
    HidError error = HidError::None;
    // A shared open is refused too, so a holder outside the bus is respected whatever mode the
    // caller asks for.
    EXPECT_EQ(bus.Open(Upper(node), OpenMode::Shared, &error), -1);
    EXPECT_EQ(error, HidError::Busy);
    ::close(holder);
}

TEST_F(FakeSysfs, HidrawBusFailsCleanlyOnUnknownHandles) {
    HidrawBus bus(roots_);
    Bytes report(8);
    DeviceInfo info;
    // -1 is what a failed Open returns, and 0 is usually a live descriptor of the process itself.
    // The bus must therefore look a handle up among its own and not just pass the number on to the
    // kernel.
    for (int handle : {-1, 0, 123456}) {
        EXPECT_EQ(bus.Read(handle, report, std::chrono::milliseconds(1)).error,
                  HidError::InvalidHandle);
        EXPECT_EQ(bus.Write(handle, report, std::chrono::milliseconds(1)).error,
                  HidError::InvalidHandle);
        EXPECT_EQ(bus.GetFeature(handle, report).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.SetFeature(handle, report).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.GetInputReport(handle, report).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.SetOutputReport(handle, report).error, HidError::InvalidHandle);
        EXPECT_EQ(bus.CancelIo(handle), HidError::InvalidHandle);
        EXPECT_EQ(bus.GetInfo(handle, &info), HidError::InvalidHandle);
        EXPECT_EQ(bus.Close(handle), HidError::InvalidHandle);
    }
}

}  // namespace
}  // namespace ohmwise::platform::hid
