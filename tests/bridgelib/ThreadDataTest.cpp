#include <atomic>
#include <cerrno>
#include <thread>

#include "tests/bridgelib/BriskFixture.h"

namespace ohmwise::bridgelib::testing {
namespace {

class ThreadData : public BriskTest {
protected:
    void SetUp() override {
        BriskTest::SetUp();
        handle_ = Open();
        ASSERT_NE(handle_, BRISK_INVALID_HANDLE);
        ASSERT_EQ(BriskSetTimeOut(handle_, 10, 10), 1);
    }

    // Starts the reader and waits until it has buffered `total` bytes.
    void BufferReports(const std::vector<size_t>& sizes, uint8_t first = 1) {
        size_t total = 0;
        for (size_t size : sizes) {
            meter_->Script(Sequence(size, uint8_t(first + total)));
            total += size;
        }
        ASSERT_EQ(BriskInitThreadData(handle_), 1);
        ASSERT_TRUE(WaitUntil([&] { return BriskGetThreadDataLen(handle_) == total; }));
        ExpectBufferConsistent();
    }

    // The buffered count always equals what the chunks hold.
    void ExpectBufferConsistent() {
        const auto snapshot = InspectSlot(handle_);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->bufferedCount, snapshot->chunkBytes);
    }

    // Takes up to `wanted` bytes into a buffer of exactly `wanted` bytes.
    Bytes Take(uint32_t wanted, uint32_t* count) {
        Bytes buffer(wanted, 0xEE);
        *count = wanted;
        EXPECT_EQ(BriskReadThreadData(handle_, buffer.data(), count), 1);
        return buffer;
    }

    BriskHandle handle_ = BRISK_INVALID_HANDLE;
};

TEST_F(ThreadData, BytesComeOutInArrivalOrderAcrossChunks) {
    BufferReports({10, 20, 5});
    EXPECT_EQ(BriskGetThreadDataLen(handle_), 35u);
    uint32_t count = 0;
    EXPECT_EQ(Take(12, &count), Sequence(12, 1));
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(Take(12, &count), Sequence(12, 13));
    EXPECT_EQ(count, 12u);
    // The last 11 bytes, and the rest of the caller's 12 set to zero.
    Bytes last = Sequence(11, 25);
    last.push_back(0);
    EXPECT_EQ(Take(12, &count), last);
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(BriskGetThreadDataLen(handle_), 0u);
    ExpectBufferConsistent();
}

TEST_F(ThreadData, SmallTakesWalkThroughOneChunk) {
    BufferReports({20});
    uint32_t count = 0;
    for (uint8_t first : {1, 5, 9}) {
        EXPECT_EQ(Take(4, &count), Sequence(4, first));
        EXPECT_EQ(count, 4u);
        ExpectBufferConsistent();
    }
    EXPECT_EQ(BriskGetThreadDataLen(handle_), 8u);
}

TEST_F(ThreadData, ClearEmptiesTheBufferAndTheReaderGoesOn) {
    BufferReports({10, 20});
    EXPECT_EQ(BriskClearThreadData(handle_), 1);
    EXPECT_EQ(BriskGetThreadDataLen(handle_), 0u);
    uint32_t count = 0;
    const Bytes untouched = Take(12, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(untouched, Bytes(12, 0xEE));
    ExpectBufferConsistent();

    meter_->Script(Sequence(7, 100));
    ASSERT_TRUE(WaitUntil([&] { return BriskGetThreadDataLen(handle_) == 7; }));
    EXPECT_EQ(Take(7, &count), Sequence(7, 100));
}

TEST_F(ThreadData, ReadOfZeroBytesIsRefused) {
    uint8_t buffer[4];
    uint32_t count = 0;
    errno = 0;
    EXPECT_EQ(BriskReadThreadData(handle_, buffer, &count), 0);
    EXPECT_EQ(errno, EINVAL);
    count = 4;
    EXPECT_EQ(BriskReadThreadData(handle_, nullptr, &count), 0);
    EXPECT_EQ(BriskReadThreadData(handle_, buffer, nullptr), 0);
    EXPECT_EQ(BriskReadThreadData(BRISK_INVALID_HANDLE, buffer, &count), 0);
    EXPECT_EQ(count, 4u);
}

TEST_F(ThreadData, StopEndsTheReaderAndEmptiesTheBuffer) {
    BufferReports({10});
    EXPECT_EQ(BriskStopThread(handle_), 1);
    EXPECT_EQ(BriskGetThreadDataLen(handle_), 0u);
    const auto snapshot = InspectSlot(handle_);
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->readerRunning);
    EXPECT_EQ(snapshot->references, 0);

    // Nothing reads any more: the next report stays for a direct read.
    meter_->Script(Sequence(3));
    uint8_t buffer[63];
    uint32_t count = 0;
    EXPECT_EQ(BriskReadData(handle_, buffer, &count, BRISK_NO_EVENT), 1);
    EXPECT_EQ(count, 3u);
}

TEST_F(ThreadData, StopWithoutReaderReturnsOne) {
    EXPECT_EQ(BriskStopThread(handle_), 1);
    EXPECT_EQ(BriskGetThreadDataLen(handle_), 0u);
}

TEST_F(ThreadData, SecondStartKeepsOneReader) {
    ASSERT_EQ(BriskInitThreadData(handle_), 1);
    ASSERT_EQ(BriskInitThreadData(handle_), 1);
    const auto snapshot = InspectSlot(handle_);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->readerRunning);
    EXPECT_EQ(snapshot->references, 1);  // one reader's
    EXPECT_EQ(BriskCloseDevice(handle_), 1);
}

TEST_F(ThreadData, CloseStopsARunningReader) {
    BufferReports({10});
    EXPECT_EQ(BriskCloseDevice(handle_), 1);
    EXPECT_EQ(device_->OpenHandleCount(), 0u);
    EXPECT_EQ(BriskGetThreadDataLen(handle_), 0u);
    EXPECT_EQ(HeapBytesInUse(), kSlotCount * sizeof(DeviceSlot));  // every chunk freed
}

TEST_F(ThreadData, PulledCableMakesTheReaderCloseTheHandle) {
    BufferReports({10});
    chip_->Unplug();
    // Unregistered and closed on the bus too.
    ASSERT_TRUE(
        WaitUntil([&] { return CountSlots().active == 0 && device_->OpenHandleCount() == 0; }));
    EXPECT_EQ(BriskSetTimeOut(handle_, 10, 10), 0);
    EXPECT_EQ(BriskGetThreadDataLen(handle_), 0u);
    EXPECT_EQ(BriskStopThread(handle_), 0);
    EXPECT_EQ(BriskCloseDevice(handle_), 0);
    EXPECT_EQ(HeapBytesInUse(), kSlotCount * sizeof(DeviceSlot));
}

// Restores the heap's growth when a test that capped it ends.
struct HeapCap {
    explicit HeapCap(size_t extraBytes) { SetHeapLimit(HeapBytesInUse() + extraBytes); }
    ~HeapCap() { SetHeapLimit(0); }
};

TEST_F(ThreadData, ExhaustedHeapEndsTheReaderButKeepsHandleAndBytes) {
    {
        HeapCap cap(2 * sizeof(DataChunk));
        BufferReports({10, 20});
        meter_->Script(Sequence(5, 31));  // no chunk left for these
        ASSERT_TRUE(WaitUntil([&] {
            const auto snapshot = InspectSlot(handle_);
            return snapshot && !snapshot->readerRunning;
        }));
    }
    const auto after = InspectSlot(handle_);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->references, 0);  // the reader gave its reference back
    EXPECT_EQ(BriskGetThreadDataLen(handle_), 30u);
    uint32_t count = 0;
    EXPECT_EQ(Take(30, &count), Sequence(30));
    uint16_t vid = 0;
    EXPECT_EQ(BriskGetAttributes(handle_, &vid, nullptr, nullptr), 1);
    // A new reader can start once memory is back.
    meter_->Script(Sequence(6, 50));
    ASSERT_EQ(BriskInitThreadData(handle_), 1);
    ASSERT_TRUE(WaitUntil([&] { return BriskGetThreadDataLen(handle_) == 6; }));
}

// Reports longer than a chunk (a device other than the chip) are split
// across chunks instead of overrunning one.
TEST_F(ThreadData, LongReportsSpanSeveralChunks) {
    auto recorder = std::make_shared<RecordingDevice>();
    hid::VirtualDeviceSpec spec;
    spec.path = "vhid:long-reports";
    spec.reportDescriptor = RecordingDevice::Descriptor(201);
    auto device = bus_->Plug(spec, recorder);
    ASSERT_TRUE(device);
    const BriskHandle handle = BriskOpenDevicePath("vhid:long-reports");
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    ASSERT_EQ(BriskSetTimeOut(handle, 10, 10), 1);
    Bytes report(202, 0);
    report[1] = 200;
    const Bytes bytes = Sequence(200, 3);
    std::copy(bytes.begin(), bytes.end(), report.begin() + 2);
    ASSERT_TRUE(device->QueueInput(report));

    ASSERT_EQ(BriskInitThreadData(handle), 1);
    ASSERT_TRUE(WaitUntil([&] { return BriskGetThreadDataLen(handle) == 200; }));
    const auto snapshot = InspectSlot(handle);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->chunkCount, 4u);  // 64 + 64 + 64 + 8
    Bytes taken(200);
    uint32_t count = 200;
    EXPECT_EQ(BriskReadThreadData(handle, taken.data(), &count), 1);
    EXPECT_EQ(taken, bytes);
    EXPECT_EQ(BriskCloseDevice(handle), 1);
}

}  // namespace
}  // namespace ohmwise::bridgelib::testing

namespace ohmwise::bridgelib::testing {
namespace {

// An interface without input reports: a reader could only fail at once and
// take the caller's handle with it.
TEST_F(ThreadData, AnInterfaceWithoutInputReportsGetsNoReader) {
    hid::VirtualDeviceSpec spec;
    spec.path = "vhid:output-only";
    // 64-byte output and feature reports, no input report.
    spec.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95,
                             0x40, 0x09, 0x01, 0x91, 0x02, 0x09, 0x01, 0xB1, 0x02, 0xC0};
    ASSERT_NE(bus_->Plug(spec, nullptr), nullptr);
    const BriskHandle handle = BriskOpenDevicePath("VHID:OUTPUT-ONLY");
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    errno = 0;
    EXPECT_EQ(BriskInitThreadData(handle), 0);
    EXPECT_EQ(errno, EOPNOTSUPP);
    const auto snapshot = InspectSlot(handle);
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->readerRunning);
    // The handle is still the caller's.
    EXPECT_EQ(BriskSetTimeOut(handle, 10, 10), 1);
    EXPECT_EQ(BriskCloseDevice(handle), 1);
}

// Stops and starts from two threads: a start that comes after a stop must
// leave a reader that runs, never one that sees the stop's flag and ends.
TEST_F(ThreadData, StopAndStartFromTwoThreadsLeaveOneRunningReader) {
    constexpr int kRounds = 300;
    std::atomic<bool> go{false};
    auto stopper = std::thread([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) EXPECT_EQ(BriskStopThread(handle_), 1);
    });
    auto starter = std::thread([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) EXPECT_EQ(BriskInitThreadData(handle_), 1);
    });
    go = true;
    stopper.join();
    starter.join();
    // The last word is a start: a reader runs and buffers what comes.
    ASSERT_EQ(BriskInitThreadData(handle_), 1);
    meter_->Script(Sequence(7, 1));
    ASSERT_TRUE(WaitUntil([&] { return BriskGetThreadDataLen(handle_) == 7; }));
    const auto snapshot = InspectSlot(handle_);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->readerRunning);
    EXPECT_EQ(snapshot->references, 1);  // exactly one reader
    EXPECT_EQ(BriskCloseDevice(handle_), 1);
}

}  // namespace
}  // namespace ohmwise::bridgelib::testing
