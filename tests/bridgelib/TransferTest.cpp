#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <iterator>

#include "tests/bridgelib/BriskFixture.h"

namespace ohmwise::bridgelib::testing {
namespace {

// An input report of the chip's length with `count` in byte 1 and the
// bytes 1, 2, 3, ... in every data position.
Bytes InputReport(uint8_t count, size_t length = VirtualBrisk::kReportLength) {
    Bytes report(length, 0);
    report[1] = count;
    for (size_t i = 2; i < length; ++i) report[i] = uint8_t(i - 1);
    return report;
}

class Transfers : public BriskTest {
protected:
    void SetUp() override {
        BriskTest::SetUp();
        handle_ = Open();
        ASSERT_NE(handle_, BRISK_INVALID_HANDLE);
        ASSERT_EQ(BriskSetTimeOut(handle_, 20, 20), 1);
    }

    // One read into a buffer of exactly the chip's payload, on the heap.
    Bytes Read(BriskBool* result, int event = BRISK_NO_EVENT) {
        Bytes buffer(VirtualBrisk::kMaxDataPerReport);
        uint32_t count = 999;
        *result = BriskReadData(handle_, buffer.data(), &count, event);
        if (!*result) return {};
        EXPECT_LE(count, buffer.size());
        buffer.resize(count);
        return buffer;
    }

    BriskHandle handle_ = BRISK_INVALID_HANDLE;
};

TEST_F(Transfers, ReadDeliversTheBytesOfOneReport) {
    meter_->Script(Sequence(10));
    BriskBool result = 0;
    EXPECT_EQ(Read(&result), Sequence(10));
    EXPECT_EQ(result, 1);
}

TEST_F(Transfers, IdleReadReturnsNoBytesAfterTheTimeOut) {
    BriskBool result = 0;
    EXPECT_TRUE(Read(&result).empty());
    EXPECT_EQ(result, 1);
}

// The count byte decides how many bytes come out, but never more than the
// report holds: the caller's buffer has room for one report's payload only.
TEST_F(Transfers, CountByteIsCutToTheReport) {
    struct Case {
        uint8_t countByte;
        size_t reportLength;
        size_t delivered;
    };
    const Case cases[] = {
        {0, 65, 0},    {1, 65, 1},    {63, 65, 63}, {64, 65, 63},
        {200, 65, 63}, {255, 65, 63}, {40, 10, 8},  // a short report holds 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.countByte) << " in " << c.reportLength);
        ASSERT_TRUE(device_->QueueInput(InputReport(c.countByte, c.reportLength)));
        BriskBool result = 0;
        const Bytes bytes = Read(&result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(bytes, Sequence(c.delivered));
    }
}

TEST_F(Transfers, WriteSendsOneReportInTheDataLayout) {
    for (const size_t count : {size_t(0), size_t(1), size_t(31), size_t(63)}) {
        SCOPED_TRACE(count);
        const size_t before = Outputs().size();
        const Bytes source = Sequence(64, 0x40);  // never null, also for 0 bytes
        const Bytes data(source.begin(), source.begin() + count);
        EXPECT_EQ(BriskWriteData(handle_, source.data(), uint32_t(count), BRISK_NO_EVENT), 1);
        const auto outputs = Outputs();
        ASSERT_EQ(outputs.size(), before + 1);
        Bytes expected(VirtualBrisk::kReportLength, 0);
        expected[1] = uint8_t(count);
        std::copy(data.begin(), data.end(), expected.begin() + 2);
        EXPECT_EQ(outputs.back(), expected);
    }
    Bytes all;
    for (size_t count : {0, 1, 31, 63}) {
        const Bytes data = Sequence(count, 0x40);
        all.insert(all.end(), data.begin(), data.end());
    }
    EXPECT_EQ(meter_->Received(), all);
}

// Counts that one report cannot carry are refused before anything is sent;
// nothing is split into several reports.
TEST_F(Transfers, WriteRefusesCountsBeyondOneReport) {
    struct Case {
        uint32_t count;
        int error;
    };
    const Bytes data = Sequence(70);
    for (const Case& c : {Case{64, EMSGSIZE}, Case{65, EINVAL}, Case{70, EINVAL}}) {
        SCOPED_TRACE(c.count);
        errno = 0;
        EXPECT_EQ(BriskWriteData(handle_, data.data(), c.count, BRISK_NO_EVENT), 0);
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_TRUE(Outputs().empty());
    EXPECT_TRUE(meter_->Received().empty());
}

// 64 bytes fit a 66-byte report but are one too many for a 65-byte one.
TEST_F(Transfers, SixtyFourBytesNeedA66ByteReport) {
    struct Case {
        uint8_t dataBytes;  // per report, beyond the ID byte
        bool accepted;
    };
    const Bytes data = Sequence(64);
    for (const Case& c : {Case{64, false}, Case{65, true}}) {
        SCOPED_TRACE(int(c.dataBytes));
        auto recorder = std::make_shared<RecordingDevice>();
        hid::VirtualDeviceSpec spec;
        spec.path = "vhid:wide" + std::to_string(c.dataBytes);
        spec.reportDescriptor = RecordingDevice::Descriptor(c.dataBytes);
        ASSERT_TRUE(bus_->Plug(spec, recorder));
        const BriskHandle handle = BriskOpenDevicePath(spec.path.c_str());
        ASSERT_NE(handle, BRISK_INVALID_HANDLE);
        EXPECT_EQ(BriskWriteData(handle, data.data(), 64, BRISK_NO_EVENT), c.accepted ? 1 : 0);
        const auto outputs = recorder->Outputs();
        if (c.accepted) {
            ASSERT_EQ(outputs.size(), 1u);
            ASSERT_EQ(outputs[0].size(), 66u);
            EXPECT_EQ(outputs[0][1], 64);
            EXPECT_EQ(Bytes(outputs[0].begin() + 2, outputs[0].end()), data);
        } else {
            EXPECT_TRUE(outputs.empty());
        }
        EXPECT_EQ(BriskCloseDevice(handle), 1);
    }
}

TEST_F(Transfers, NullPointersAreRefused) {
    uint8_t buffer[64];
    uint32_t count = 5;
    const struct {
        const char* name;
        BriskBool result;
    } calls[] = {
        {"read, null buffer", BriskReadData(handle_, nullptr, &count, BRISK_NO_EVENT)},
        {"read, null count", BriskReadData(handle_, buffer, nullptr, BRISK_NO_EVENT)},
        {"write, null bytes", BriskWriteData(handle_, nullptr, 0, BRISK_NO_EVENT)},
        {"write, null bytes with a count", BriskWriteData(handle_, nullptr, 8, BRISK_NO_EVENT)},
    };
    for (const auto& call : calls) EXPECT_EQ(call.result, 0) << call.name;
    EXPECT_EQ(count, 5u);
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(Transfers, EventIsResetAtTheStartAndSetWhenAReportMoved) {
    EventFd event(true);
    BriskBool result = 0;
    Read(&result, event.fd());  // idle: nothing moved
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(event.IsSet());

    meter_->Script(Sequence(3));
    EXPECT_EQ(Read(&result, event.fd()), Sequence(3));
    EXPECT_TRUE(event.IsSet());

    EventFd writeEvent(false);
    const uint8_t byte = 0x55;
    EXPECT_EQ(BriskWriteData(handle_, &byte, 1, writeEvent.fd()), 1);
    EXPECT_TRUE(writeEvent.IsSet());
}

// A descriptor that is not an eventfd must be neither read nor written.
TEST_F(Transfers, DescriptorThatIsNotAnEventIsRefusedUntouched) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0);
    const uint8_t marker[3] = {1, 2, 3};
    ASSERT_EQ(::write(pipeEnds[1], marker, 3), 3);
    meter_->Script(Sequence(4));

    for (const int event : {pipeEnds[0], pipeEnds[1], -2, 987654}) {
        SCOPED_TRACE(event);
        uint8_t buffer[64];
        uint32_t count = 0;
        errno = 0;
        EXPECT_EQ(BriskReadData(handle_, buffer, &count, event), 0);
        EXPECT_EQ(errno, EBADF);
        EXPECT_EQ(BriskWriteData(handle_, buffer, 1, event), 0);
    }
    uint8_t left[8];
    EXPECT_EQ(::read(pipeEnds[0], left, sizeof left), 3);
    EXPECT_TRUE(Outputs().empty());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    BriskBool result = 0;
    EXPECT_EQ(Read(&result), Sequence(4));  // the scripted report was not taken
}

// The arguments are looked at first, then the event and the handle, then
// what the handle's reports carry: the first of them that is wrong names the
// errno, and a transfer refused before it starts leaves the event set.
TEST_F(Transfers, RefusalsNameTheFirstThingWrongAndLeaveTheEventAlone) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0);
    const int notAnEvent = pipeEnds[0];
    const BriskHandle closed = Open();
    ASSERT_NE(closed, BRISK_INVALID_HANDLE);
    ASSERT_EQ(BriskCloseDevice(closed), 1);
    EventFd event(true);
    const int set = event.fd();
    const Bytes data = Sequence(65);
    uint8_t buffer[64];
    uint32_t count = 0;
    const struct {
        const char* name;
        std::function<BriskBool()> transfer;
        int error;
    } cases[] = {
        {"read, null buffer, not an event",
         [&] { return BriskReadData(handle_, nullptr, &count, notAnEvent); }, EINVAL},
        {"write, 65 bytes, not an event",
         [&] { return BriskWriteData(handle_, data.data(), 65, notAnEvent); }, EINVAL},
        {"write, 64 bytes, not an event",
         [&] { return BriskWriteData(handle_, data.data(), 64, notAnEvent); }, EBADF},
        {"read, not an event, closed handle",
         [&] { return BriskReadData(closed, buffer, &count, notAnEvent); }, EBADF},
        {"read, closed handle", [&] { return BriskReadData(closed, buffer, &count, set); }, EBADF},
        {"write, closed handle", [&] { return BriskWriteData(closed, data.data(), 1, set); },
         EBADF},
        {"write, 64 bytes", [&] { return BriskWriteData(handle_, data.data(), 64, set); },
         EMSGSIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(c.transfer(), 0);
        EXPECT_EQ(errno, c.error);
        EXPECT_TRUE(event.IsSet());
    }
    EXPECT_TRUE(Outputs().empty());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(Transfers, GoneDeviceFailsReadsAndWrites) {
    chip_->Unplug();
    BriskBool result = 1;
    errno = 0;
    Read(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errno, ENODEV);
    const uint8_t byte = 1;
    errno = 0;
    EXPECT_EQ(BriskWriteData(handle_, &byte, 1, BRISK_NO_EVENT), 0);
    EXPECT_EQ(errno, ENODEV);
    // The handle stays registered until it is closed.
    EXPECT_EQ(BriskCloseDevice(handle_), 1);
}

// A chip whose endpoint no longer takes reports: the write gives up after
// the handle's write time-out and says so.
TEST_F(Transfers, StalledChipTimesTheWriteOut) {
    device_->StallWrites(true);
    const uint8_t byte = 1;
    errno = 0;
    EXPECT_EQ(BriskWriteData(handle_, &byte, 1, BRISK_NO_EVENT), 0);
    EXPECT_EQ(errno, ETIMEDOUT);
    device_->StallWrites(false);
    EXPECT_EQ(BriskWriteData(handle_, &byte, 1, BRISK_NO_EVENT), 1);
}

// The event is reset as the write starts and set only once the report is
// out, so a report the chip refuses leaves it reset.
TEST_F(Transfers, RefusedReportFailsTheWrite) {
    EventFd event(true);
    const int events[] = {BRISK_NO_EVENT, event.fd()};
    for (size_t number = 0; number < std::size(events); ++number) {
        SCOPED_TRACE(events[number]);
        RefuseOutput(number);
        const uint8_t byte = 1;
        errno = 0;
        EXPECT_EQ(BriskWriteData(handle_, &byte, 1, events[number]), 0);
        EXPECT_EQ(errno, EIO);
    }
    EXPECT_FALSE(event.IsSet());
}

}  // namespace
}  // namespace ohmwise::bridgelib::testing
