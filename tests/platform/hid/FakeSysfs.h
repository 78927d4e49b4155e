#pragma once
// A sysfs tree and a device folder in a temp folder, for the HID layer's
// tests and for the console's tests of what it tells about hidraw nodes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/Sysfs.h"

namespace ohmwise::platform::hid::testing_support {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// 64-byte input, output and feature reports without report IDs.
inline const Bytes kDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                                  0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x09,
                                  0x02, 0x91, 0x02, 0x09, 0x03, 0xB1, 0x02, 0xC0};

struct UsbDevice {
    std::string manufacturer = "Silicon Labs";
    std::string product = "CP2110 HID USB-to-UART Bridge";
    std::string serial = "0001";
    std::string bcdDevice = "0100";
    // iManufacturer, iProduct, iSerialNumber of the device descriptor.
    uint8_t stringIndexes[3] = {1, 2, 3};
    bool withStrings = true;
};

// A sysfs tree in a temp folder, laid out like the kernel's:
//   sys/devices/pci0000:00/0000:00:14.0/usb1/1-N            usb_device
//   .../1-N/1-N:1.0                                        usb_interface
//   .../1-N:1.0/0003:VVVV:PPPP.000N                        HID device
//   .../0003:VVVV:PPPP.000N/hidraw/hidrawN                 node, device -> ../..
//   sys/class/hidraw/hidrawN -> ../../devices/.../hidrawN
//   dev/hidrawN                                            plain file
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ohmwise-sysfs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        roots_ = {(root_ / "sys").string(), (root_ / "dev").string()};
        fs::create_directories(root_ / "sys" / "class" / "hidraw");
        fs::create_directories(root_ / "dev");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void Write(const fs::path& path, std::string_view text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path AddHidFolder(const fs::path& parent, int n, std::string hidId,
                          std::string extra = "") {
        const fs::path hid = parent / ("0003:HID." + std::to_string(1000 + n));
        fs::create_directories(hid / "hidraw" / ("hidraw" + std::to_string(n)));
        Write(hid / "uevent", "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=Bridge " +
                                  std::to_string(n) + "\nHID_PHYS=usb-0000:00:14.0-" +
                                  std::to_string(n) + "/input0\n" + extra);
        Write(hid / "report_descriptor", std::string(kDescriptor.begin(), kDescriptor.end()));
        const std::string name = "hidraw" + std::to_string(n);
        const fs::path node = hid / "hidraw" / name;
        Write(node / "uevent",
              "MAJOR=241\nMINOR=" + std::to_string(n) + "\nDEVNAME=" + name + "\n");
        fs::create_directory_symlink("../..", node / "device");
        fs::create_directory_symlink(fs::relative(node, root_ / "sys" / "class" / "hidraw"),
                                     root_ / "sys" / "class" / "hidraw" / name);
        Write(root_ / "dev" / name, "");
        return hid;
    }

    // A USB device with one HID interface that has node hidrawN.
    void AddUsbHidraw(int n, std::string hidId, const UsbDevice& usb = {}) {
        const fs::path device =
            root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1" / ("1-" + std::to_string(n));
        const fs::path interface = device / ("1-" + std::to_string(n) + ":1.0");
        fs::create_directories(interface);
        Write(device / "uevent", "MAJOR=189\nDEVTYPE=usb_device\nPRODUCT=10c4/ea80/100\n");
        Write(interface / "uevent", "DEVTYPE=usb_interface\nINTERFACE=3/0/0\n");
        if (usb.withStrings) {
            Write(device / "manufacturer", usb.manufacturer + "\n");
            Write(device / "product", usb.product + "\n");
            Write(device / "serial", usb.serial + "\n");
        }
        Write(device / "bcdDevice", usb.bcdDevice + "\n");
        std::string descriptor(18, '\0');
        descriptor[0] = 18;
        descriptor[1] = 1;
        for (int i = 0; i < 3; ++i) descriptor[14 + i] = char(usb.stringIndexes[i]);
        Write(device / "descriptors", descriptor);
        AddHidFolder(interface, n, std::move(hidId));
    }

    fs::path root_;
    SysfsRoots roots_;
};

// While it lives, the calling thread cannot read or write files past their
// modes, even as root (which the test machines often are): file modes then
// decide, as they do for a desktop user. Drops the two capabilities that
// override them from the thread's effective set and restores them after.
class WithoutFileOverride {
public:
    WithoutFileOverride() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        constexpr uint32_t kOverrides =
            (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        reduced[0].effective &= ~kOverrides;
        dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileOverride() {
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

}  // namespace ohmwise::platform::hid::testing_support
