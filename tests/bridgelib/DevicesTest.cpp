#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "tests/bridgelib/BriskFixture.h"

namespace ohmwise::bridgelib::testing {
namespace {

// The default IDs make an interface that a search for the chip must pass over; a test that wants a
// lookalike passes the chip's own IDs instead.
hid::VirtualDeviceSpec ForeignSpec(std::string path, uint16_t vid = 0x04D8, uint16_t pid = 0x0033) {
    hid::VirtualDeviceSpec spec;
    spec.path = std::move(path);
    spec.vendorId = vid;
    spec.productId = pid;
    spec.reportDescriptor = RecordingDevice::Descriptor(64);
    return spec;
}

// Every path BriskGetDevicePath gives, up to its end-of-list failure.
std::vector<std::string> WalkPaths(int* lastErrno) {
    std::vector<std::string> paths;
    char buffer[1024];
    for (uint32_t index = 0;; ++index) {
        // The loop has no bound of its own and ends at the first failure. A path too long for the
        // buffer would end it too, but with errno 0 instead of the end-of-list code, so callers
        // check lastErrno to know the list is complete.
        if (!BriskGetDevicePath(index, buffer, sizeof buffer)) {
            *lastErrno = errno;
            return paths;
        }
        paths.emplace_back(buffer);
    }
}

// What one export returned and the errno it left.
struct Outcome {
    const char* name;
    BriskBool result;
    int error;
};

template <typename Call>
Outcome Called(const char* name, Call call) {
    errno = 0;
    const BriskBool result = call();
    return {name, result, errno};
}

void ExpectRefused(std::span<const Outcome> outcomes, int error) {
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.result, 0) << outcome.name;
        EXPECT_EQ(outcome.error, error) << outcome.name;
    }
}

using Devices = BriskTest;

TEST_F(Devices, LibraryIsReadyAfterLoading) {
    EXPECT_EQ(BriskDllInt(), 1);
    EXPECT_EQ(CountSlots().free, kSlotCount);
}

TEST_F(Devices, HidGuidIsTheHidInterfaceClass) {
    BriskGuid guid{};
    BriskGetHidGuid(&guid);
    EXPECT_EQ(guid.data1, 0x4D1E55B2u);
    EXPECT_EQ(guid.data2, 0xF16F);
    EXPECT_EQ(guid.data3, 0x11CF);
    const uint8_t data4[8] = {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30};
    EXPECT_EQ(std::memcmp(guid.data4, data4, 8), 0);
    BriskGetHidGuid(nullptr);  // ignored
}

TEST_F(Devices, PathWalkListsEveryInterfaceUpperCaseThenEndsWith259) {
    ASSERT_TRUE(bus_->Plug(ForeignSpec("vhid:other"), nullptr));
    int lastErrno = 0;
    const auto paths = WalkPaths(&lastErrno);
    EXPECT_EQ(paths, (std::vector<std::string>{"VHID:BRISK", "VHID:OTHER"}));
    EXPECT_EQ(lastErrno, BRISK_ERROR_NO_MORE_ITEMS);
}

TEST_F(Devices, PathWalkOnABusWithoutDevicesEndsAtIndexZero) {
    // With the fixture's chip pulled the bus is empty, so index 0 is already past the end.
    chip_->Unplug();
    char buffer[64];
    errno = 0;
    EXPECT_EQ(BriskGetDevicePath(0, buffer, sizeof buffer), 0);
    EXPECT_EQ(errno, BRISK_ERROR_NO_MORE_ITEMS);
}

TEST_F(Devices, PathThatDoesNotFitIsNotWrittenAtAll) {
    // 5 + 2000 = 2005 characters, so 2005 bytes are one too few and 2006 are just enough with the
    // terminator.
    const std::string longPath = "vhid:" + std::string(2000, 'x');
    chip_->Unplug();
    ASSERT_TRUE(bus_->Plug(ForeignSpec(longPath), nullptr));
    std::string expected = longPath;
    // The cast is needed because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char& c : expected) c = char(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        uint32_t size;
        bool fits;
    };
    const Case cases[] = {
        {1, false},
        {1024, false},
        {uint32_t(longPath.size()), false},  // no room for the terminator
        {uint32_t(longPath.size() + 1), true},
        {4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Exactly `size` bytes on the heap, so a write past them is caught.
        std::vector<char> buffer(c.size, '\x7F');
        // Starting from a nonzero errno proves that the call itself sets it to 0, even when it
        // returns 0. That is how a caller tells a buffer that is too small from the end of the
        // list.
        errno = EINTR;
        const BriskBool result = BriskGetDevicePath(0, buffer.data(), c.size);
        EXPECT_EQ(errno, 0);
        if (c.fits) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(std::string(buffer.data()), expected);
        } else {
            EXPECT_EQ(result, 0);
            // The filler does not occur in the path, so a full count of it means that not even a
            // cut-off beginning or a terminator was written.
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '\x7F'), ptrdiff_t(c.size));
        }
    }
}

TEST_F(Devices, LongPathOpensByPath) {
    // A path cut short on the way to the bus would match no interface, so a successful open shows
    // that all 2005 characters were compared.
    const std::string longPath = "vhid:" + std::string(2000, 'y');
    ASSERT_TRUE(bus_->Plug(ForeignSpec(longPath), nullptr));
    const BriskHandle handle = BriskOpenDevicePath(longPath.c_str());
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    EXPECT_EQ(BriskCloseDevice(handle), 1);
}

TEST_F(Devices, OpenDeviceFindsTheChipPastOtherInterfaces) {
    // The chip is pulled and plugged again last, so that it follows the other two both in plug
    // order and in sorted path order. The search has to step over a wrong ID and a failed open to
    // reach it.
    chip_->Unplug();
    ASSERT_TRUE(bus_->Plug(ForeignSpec("vhid:a-foreign"), nullptr));
    // An interface with the chip's IDs that somebody holds exclusively.
    auto held = bus_->Plug(
        ForeignSpec("vhid:b-held", VirtualBrisk::kVendorId, VirtualBrisk::kProductId), nullptr);
    ASSERT_TRUE(held);
    const int holder = bus_->Open("vhid:b-held", hid::OpenMode::Exclusive);
    ASSERT_GE(holder, 0);
    ASSERT_TRUE(chip_->Plug(*bus_));
    // Fetched again after the new plug, so that the handle counts below are those of the device
    // now on the bus.
    device_ = chip_->Device();

    errno = EINTR;
    const BriskHandle handle = Open();
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    // Success clears errno, whatever skipping the held interface left in it.
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(device_->OpenHandleCount(), 1u);
    EXPECT_EQ(held->OpenHandleCount(), 1u);  // only the holder
    bus_->Close(holder);
}

TEST_F(Devices, OpenDeviceWithUnknownIdsLeavesNothingOpen) {
    errno = 0;
    EXPECT_EQ(BriskOpenDevice(0x1209, 0x7A02), BRISK_INVALID_HANDLE);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(device_->OpenHandleCount(), 0u);
    EXPECT_EQ(CountSlots().active, 0u);
}

TEST_F(Devices, OpenDevicePathIgnoresCaseAndIds) {
    ASSERT_TRUE(bus_->Plug(ForeignSpec("vhid:other"), nullptr));
    // The path walk hands out upper-case paths, so these must open an interface that was plugged
    // under a lower-case one.
    for (const char* path : {"vhid:brisk", "VHID:BRISK", "VHID:OTHER"}) {
        SCOPED_TRACE(path);
        const BriskHandle handle = BriskOpenDevicePath(path);
        ASSERT_NE(handle, BRISK_INVALID_HANDLE);
        EXPECT_EQ(BriskCloseDevice(handle), 1);
    }
}

TEST_F(Devices, OpenDevicePathFailures) {
    struct Case {
        const char* path;
        int error;
    };
    // Only a null path is an invalid argument; an empty one is treated like any other path that
    // names no device.
    for (const Case& c : {Case{nullptr, EINVAL}, Case{"", ENOENT}, Case{"vhid:nowhere", ENOENT}}) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        errno = 0;
        EXPECT_EQ(BriskOpenDevicePath(c.path), BRISK_INVALID_HANDLE);
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(CountSlots().active, 0u);
}

TEST_F(Devices, AttributesAndReportLengths) {
    const BriskHandle handle = Open();
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    uint16_t vid = 0, pid = 0, version = 0, in = 0, out = 0;
    EXPECT_EQ(BriskGetAttributes(handle, &vid, &pid, &version), 1);
    EXPECT_EQ(vid, VirtualBrisk::kVendorId);
    EXPECT_EQ(pid, VirtualBrisk::kProductId);
    EXPECT_EQ(version, 0x0100);
    EXPECT_EQ(BriskGetBufferLen(handle, &in, &out), 1);
    // 64 data bytes, as in the descriptor, plus the report ID byte in front.
    EXPECT_EQ(in, 65);
    EXPECT_EQ(out, 65);

    // A null output is skipped, the others still written.
    pid = 0;
    EXPECT_EQ(BriskGetAttributes(handle, nullptr, &pid, nullptr), 1);
    EXPECT_EQ(pid, VirtualBrisk::kProductId);
    out = 0;
    EXPECT_EQ(BriskGetBufferLen(handle, nullptr, &out), 1);
    EXPECT_EQ(out, 65);
}

TEST_F(Devices, SecondCloseFails) {
    const BriskHandle handle = Open();
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    EXPECT_EQ(BriskCloseDevice(handle), 1);
    EXPECT_EQ(device_->OpenHandleCount(), 0u);
    errno = 0;
    // The first close already unregistered the handle, so the library no longer knows the number.
    EXPECT_EQ(BriskCloseDevice(handle), 0);
    EXPECT_EQ(errno, EBADF);
}

// Every export that needs a registered handle refuses one that is not, and
// leaves its device alone.
TEST_F(Devices, UnregisteredHandlesAreRefused) {
    const BriskHandle closed = Open();
    ASSERT_NE(closed, BRISK_INVALID_HANDLE);
    ASSERT_EQ(BriskCloseDevice(closed), 1);
    // A handle of the bus that the library never registered.
    const int foreign = bus_->Open("vhid:brisk");
    ASSERT_GE(foreign, 0);
    const size_t reportsBefore = Outputs().size();

    for (const BriskHandle handle : {closed, BriskHandle(foreign), BriskHandle(4242)}) {
        SCOPED_TRACE(handle);
        uint16_t a = 7, b = 7, c = 7;
        uint8_t buffer[64] = {};
        uint32_t count = 12;
        const Outcome calls[] = {
            Called("GetAttributes", [&] { return BriskGetAttributes(handle, &a, &b, &c); }),
            Called("GetBufferLen", [&] { return BriskGetBufferLen(handle, &a, &b); }),
            Called("SetTimeOut", [&] { return BriskSetTimeOut(handle, 10, 10); }),
            Called("ReadData",
                   [&] { return BriskReadData(handle, buffer, &count, BRISK_NO_EVENT); }),
            Called("WriteData", [&] { return BriskWriteData(handle, buffer, 4, BRISK_NO_EVENT); }),
            Called("InitThreadData", [&] { return BriskInitThreadData(handle); }),
            Called("ClearThreadData", [&] { return BriskClearThreadData(handle); }),
            Called("StopThread", [&] { return BriskStopThread(handle); }),
            Called("CloseDevice", [&] { return BriskCloseDevice(handle); }),
        };
        ExpectRefused(calls, EBADF);
        EXPECT_EQ(a, 7);
        EXPECT_EQ(count, 12u);

        errno = 0;
        EXPECT_EQ(BriskGetThreadDataLen(handle), 0u);
        EXPECT_EQ(errno, EBADF);
        count = 12;
        EXPECT_EQ(BriskReadThreadData(handle, buffer, &count), 0);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(Outputs().size(), reportsBefore);
    EXPECT_EQ(device_->OpenHandleCount(), 1u);  // the foreign handle only
    bus_->Close(foreign);
}

// A registered handle whose bus handle was closed behind the library's back:
// the bus can neither describe nor close it, the exports fail with the bus's
// reason and write no output, and the close still unregisters the handle.
TEST_F(Devices, BusFailuresOnARegisteredHandleReachErrno) {
    const BriskHandle handle = Open();
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    ASSERT_EQ(bus_->Close(handle), hid::HidError::None);
    uint16_t a = 7, b = 7, c = 7;
    const Outcome calls[] = {
        Called("GetAttributes", [&] { return BriskGetAttributes(handle, &a, &b, &c); }),
        Called("GetBufferLen", [&] { return BriskGetBufferLen(handle, &a, &b); }),
        Called("CloseDevice", [&] { return BriskCloseDevice(handle); }),
    };
    ExpectRefused(calls, EBADF);  // the bus's InvalidHandle
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(CountSlots().active, 0u);
}

TEST_F(Devices, FullPoolRefusesTheNextOpenAndClosesItsHandle) {
    std::vector<BriskHandle> handles;
    for (size_t i = 0; i < kSlotCount; ++i) {
        const BriskHandle handle = Open();
        ASSERT_NE(handle, BRISK_INVALID_HANDLE) << i;
        handles.push_back(handle);
    }
    errno = 0;
    EXPECT_EQ(BriskOpenDevice(VirtualBrisk::kVendorId, VirtualBrisk::kProductId),
              BRISK_INVALID_HANDLE);
    EXPECT_EQ(errno, EMFILE);
    errno = 0;
    EXPECT_EQ(BriskOpenDevicePath("vhid:brisk"), BRISK_INVALID_HANDLE);
    EXPECT_EQ(errno, EMFILE);
    // Both refused opens must have closed the bus handle they obtained; otherwise the count would
    // be above kSlotCount.
    EXPECT_EQ(device_->OpenHandleCount(), kSlotCount);

    // A slot given back is usable again.
    ASSERT_EQ(BriskCloseDevice(handles.back()), 1);
    EXPECT_NE(Open(), BRISK_INVALID_HANDLE);
}

TEST_F(Devices, TwoHundredOpenCloseCyclesReuseSlots) {
    // If a close failed to give its slot back, the pool would run dry after kSlotCount cycles and
    // the next open would fail.
    for (int cycle = 0; cycle < 200; ++cycle) {
        const BriskHandle handle =
            BriskOpenDevice(VirtualBrisk::kVendorId, VirtualBrisk::kProductId);
        ASSERT_NE(handle, BRISK_INVALID_HANDLE) << cycle;
        ASSERT_EQ(BriskCloseDevice(handle), 1) << cycle;
    }
    EXPECT_EQ(device_->OpenHandleCount(), 0u);
}

TEST_F(Devices, NullPathBufferIsRefused) {
    errno = 0;
    // The size is plausible on purpose, so the null pointer alone causes the refusal.
    EXPECT_EQ(BriskGetDevicePath(0, nullptr, 100), 0);
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
}  // namespace ohmwise::bridgelib::testing
