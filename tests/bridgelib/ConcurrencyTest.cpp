#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/bridgelib/BriskFixture.h"

namespace ohmwise::bridgelib::testing {
namespace {

using Concurrency = BriskTest;

// Fails the test by ending the process when a round outlasts its guard: a
// close that never returns cannot be failed any other way. The guard is far
// beyond the round's few time-outs, so it measures no time, it only stops a
// hang.
class RoundWatchdog {
public:
    RoundWatchdog(const char* what, int round, std::chrono::seconds guard)
        : thread_([this, what, round, guard] { Watch(what, round, guard); }) {}
    ~RoundWatchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    RoundWatchdog(const RoundWatchdog&) = delete;
    RoundWatchdog& operator=(const RoundWatchdog&) = delete;

private:
    void Watch(const char* what, int round, std::chrono::seconds guard) {
        std::unique_lock lock(mutex_);
        if (ended_.wait_for(lock, guard, [this] { return done_; })) return;
        std::fprintf(stderr, "FAILED: round %d of %s did not end within %lld s\n", round, what,
                     static_cast<long long>(guard.count()));
        std::abort();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// Threads start, stop and read the background reader while the handle is
// closed. A start that got its reference before the close began must not
// start a reader after the close has stopped the old one: the close would
// wait for that reader's reference for ever. Every round ends, every call
// that loses the race fails with EBADF, and nothing stays open or running.
TEST_F(Concurrency, CloseEndsWhileReaderStartsAndStopsRace) {
    constexpr int kRounds = 200;
    constexpr int kUsers = 3;
    for (int round = 0; round < kRounds; ++round) {
        const RoundWatchdog watchdog("CloseEndsWhileReaderStartsAndStopsRace", round,
                                     std::chrono::seconds(30));
        const BriskHandle handle =
            BriskOpenDevice(VirtualBrisk::kVendorId, VirtualBrisk::kProductId);
        ASSERT_NE(handle, BRISK_INVALID_HANDLE);
        ASSERT_EQ(BriskSetTimeOut(handle, 2, 2), 1);
        std::atomic<int> calls{0};
        std::vector<int> lastErrors(kUsers, 0);
        std::vector<std::thread> users;
        for (int user = 0; user < kUsers; ++user) {
            users.emplace_back([&, user] {
                uint8_t buffer[16];
                for (int i = user;; ++i) {
                    uint32_t count = sizeof buffer;
                    const BriskBool ok = i % 3 == 0   ? BriskInitThreadData(handle)
                                         : i % 3 == 1 ? BriskStopThread(handle)
                                                      : BriskReadThreadData(handle, buffer, &count);
                    if (!ok) {
                        lastErrors[user] = errno;
                        return;
                    }
                    ++calls;
                }
            });
        }
        // The close comes at a different point of the users' calls each round.
        EXPECT_TRUE(WaitUntil([&] { return calls.load() >= kUsers + round % 7; }));
        EXPECT_EQ(BriskCloseDevice(handle), 1) << "round " << round;
        for (std::thread& user : users) user.join();
        for (int error : lastErrors) EXPECT_EQ(error, EBADF) << "round " << round;
        EXPECT_FALSE(InspectSlot(handle)) << "round " << round;
        EXPECT_EQ(CountSlots().active, 0u) << "round " << round;
        EXPECT_EQ(device_->OpenHandleCount(), 0u) << "round " << round;
    }
}

// The read has its reference before it resets the event, so once the event
// is seen reset the read is in progress. Had the close not waited for it,
// the bus would have ended the read with an invalid handle (result 0).
TEST_F(Concurrency, CloseWaitsForAReadInProgress) {
    const BriskHandle handle = Open();
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    ASSERT_EQ(BriskSetTimeOut(handle, 200, 200), 1);
    EventFd event(true);
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buffer[63];
        uint32_t count = 99;
        const BriskBool result = BriskReadData(handle, buffer, &count, event.fd());
        return std::make_pair(result, count);
    });
    ASSERT_TRUE(WaitUntil([&] { return !event.IsSet(); }));
    EXPECT_EQ(BriskCloseDevice(handle), 1);
    const auto [result, count] = reader.get();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 0u);  // the read ran into its time-out
    EXPECT_EQ(device_->OpenHandleCount(), 0u);
}

// A thread reads in a loop while another closes: every read either works or
// finds the handle gone, and the close leaves nothing open.
TEST_F(Concurrency, ReadLoopRacingClose) {
    const BriskHandle handle = Open();
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    ASSERT_EQ(BriskSetTimeOut(handle, 5, 5), 1);
    for (int i = 0; i < 20; ++i) meter_->Script(Sequence(8));
    std::atomic<int> reads{0};
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buffer[63];
        uint32_t count = 0;
        while (BriskReadData(handle, buffer, &count, BRISK_NO_EVENT)) ++reads;
        return errno;
    });
    ASSERT_TRUE(WaitUntil([&] { return reads.load() >= 3; }));
    EXPECT_EQ(BriskCloseDevice(handle), 1);
    EXPECT_EQ(reader.get(), EBADF);
    EXPECT_EQ(device_->OpenHandleCount(), 0u);
}

TEST_F(Concurrency, ReadAndWriteInFlightTogether) {
    const BriskHandle handle = Open();
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    ASSERT_EQ(BriskSetTimeOut(handle, 5, 100), 1);
    constexpr int kWrites = 50;
    std::atomic<bool> writing{true};
    auto reader = std::async(std::launch::async, [&] {
        EventFd event;
        uint8_t buffer[63];
        uint32_t count = 0;
        int failures = 0;
        while (writing) {
            if (!BriskReadData(handle, buffer, &count, event.fd())) ++failures;
        }
        return failures;
    });
    EventFd event;
    Bytes sent;
    for (int i = 0; i < kWrites; ++i) {
        const Bytes piece = Sequence(5, uint8_t(i * 5));
        EXPECT_EQ(BriskWriteData(handle, piece.data(), 5, event.fd()), 1);
        sent.insert(sent.end(), piece.begin(), piece.end());
    }
    writing = false;
    EXPECT_EQ(reader.get(), 0);
    EXPECT_EQ(meter_->Received(), sent);
}

TEST_F(Concurrency, OpenAndCloseFromTwoThreads) {
    auto cycles = [] {
        int failures = 0;
        for (int i = 0; i < 100; ++i) {
            const BriskHandle handle =
                BriskOpenDevice(VirtualBrisk::kVendorId, VirtualBrisk::kProductId);
            if (handle == BRISK_INVALID_HANDLE || !BriskCloseDevice(handle)) ++failures;
        }
        return failures;
    };
    auto other = std::async(std::launch::async, cycles);
    EXPECT_EQ(cycles(), 0);
    EXPECT_EQ(other.get(), 0);
    EXPECT_EQ(device_->OpenHandleCount(), 0u);
}

// The reader appends while the caller takes: every byte comes out once, in
// order.
TEST_F(Concurrency, CallerTakesWhileTheReaderBuffers) {
    const BriskHandle handle = Open();
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    ASSERT_EQ(BriskSetTimeOut(handle, 5, 5), 1);
    constexpr size_t kReports = 60, kPerReport = 7;
    for (size_t i = 0; i < kReports; ++i)
        meter_->Script(Sequence(kPerReport, uint8_t(i * kPerReport)));
    ASSERT_EQ(BriskInitThreadData(handle), 1);

    Bytes taken;
    ASSERT_TRUE(WaitUntil([&] {
        uint8_t buffer[10];
        uint32_t count = sizeof buffer;
        EXPECT_EQ(BriskReadThreadData(handle, buffer, &count), 1);
        taken.insert(taken.end(), buffer, buffer + count);
        return taken.size() >= kReports * kPerReport;
    }));
    EXPECT_EQ(taken, Sequence(kReports * kPerReport, 0));
    EXPECT_EQ(BriskCloseDevice(handle), 1);
}

// Closing from one thread while others use the handle's buffer: the calls
// that lose the race get 0, none crashes or touches a freed slot.
TEST_F(Concurrency, BufferCallsRacingClose) {
    const BriskHandle handle = Open();
    ASSERT_NE(handle, BRISK_INVALID_HANDLE);
    ASSERT_EQ(BriskSetTimeOut(handle, 5, 5), 1);
    for (int i = 0; i < 50; ++i) meter_->Script(Sequence(9));
    ASSERT_EQ(BriskInitThreadData(handle), 1);
    std::atomic<int> calls{0};
    auto user = std::async(std::launch::async, [&] {
        uint8_t buffer[16];
        for (;;) {
            uint32_t count = sizeof buffer;
            if (!BriskReadThreadData(handle, buffer, &count)) return count;
            BriskGetThreadDataLen(handle);
            BriskClearThreadData(handle);
            ++calls;
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return calls.load() >= 5; }));
    EXPECT_EQ(BriskCloseDevice(handle), 1);
    EXPECT_EQ(user.get(), 0u);  // the failing take set the count to 0
    EXPECT_EQ(device_->OpenHandleCount(), 0u);
}

}  // namespace
}  // namespace ohmwise::bridgelib::testing
