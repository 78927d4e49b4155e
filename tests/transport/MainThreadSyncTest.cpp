#include "transport/MainThreadSync.h"

#include <gtest/gtest.h>

#include "tests/transport/TransportFixture.h"

namespace ohmwise::transport::testing {
namespace {

TEST(MainThreadSync, CallsRunOnTheOwnerThreadWhileTheWorkerWaits) {
    MainThreadSync sync;
    std::atomic<bool> stop{false};
    int calls = 0;  // touched on the main thread only
    bool allOnMain = true;
    const auto mainThread = QThread::currentThread();
    sync.WorkerStarting();
    std::thread worker([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            sync.Synchronize([&] {
                ++calls;
                allOnMain = allOnMain && QThread::currentThread() == mainThread;
            });
        }
        sync.WorkerEnded();
    });
    ASSERT_TRUE(WaitUntil([&] { return calls == 200; }));
    sync.WaitForWorker();
    worker.join();
    EXPECT_TRUE(allOnMain);
}

TEST(MainThreadSync, WaitingForAWorkerThatDeliversNonStopDoesNotDeadlock) {
    // The main thread stops serving the event loop and waits; the worker is
    // in the middle of a hand-over. Without serving that hand-over from the
    // wait, both threads would block for good.
    for (int round = 0; round < 50; ++round) {
        MainThreadSync sync;
        std::atomic<bool> stop{false};
        std::atomic<int> started{0};
        int served = 0;
        sync.WorkerStarting();
        std::thread worker([&] {
            while (!stop) {
                ++started;
                sync.Synchronize([&] { ++served; });
            }
            sync.WorkerEnded();
        });
        // Serve a few hand-overs through the event loop, then wait for the
        // worker while it is (likely) blocked in the next one.
        WaitUntil([&] { return served >= round % 5; });
        while (started <= served) std::this_thread::yield();
        stop = true;
        sync.WaitForWorker();
        worker.join();
        EXPECT_EQ(served, started.load());  // every hand-over ran, none was lost
    }
}

}  // namespace
}  // namespace ohmwise::transport::testing
