// What one timed wake-up costs this machine in CPU time: the floor under
// every figure of a program that sleeps between readings. Sleeps a number
// of times, alone, then as a hand-over that wakes a second thread, and
// prints the CPU time of the process per round.
//   ohmwise_wake_cost [ROUNDS]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr auto kSleep = std::chrono::milliseconds(20);

double CpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    double start = CpuMicroseconds();
    for (int i = 0; i < rounds; ++i) std::this_thread::sleep_for(kSleep);
    const double alone = (CpuMicroseconds() - start) / rounds;

    std::mutex mutex;
    std::condition_variable handed;
    int given = 0;
    int taken = 0;
    start = CpuMicroseconds();
    std::thread taker([&] {
        std::unique_lock lock(mutex);
        while (taken < rounds) {
            handed.wait(lock, [&] { return given > taken; });
            ++taken;
        }
    });
    for (int i = 0; i < rounds; ++i) {
        std::this_thread::sleep_for(kSleep);
        {
            const std::lock_guard lock(mutex);
            ++given;
        }
        handed.notify_one();
    }
    taker.join();
    const double handOver = (CpuMicroseconds() - start) / rounds;

    std::printf(
        "one timed wake-up: %.1f us of CPU; a wake-up that wakes a second thread: %.1f us\n", alone,
        handOver);
    return 0;
}
