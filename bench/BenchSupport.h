#pragma once
// Shared pieces of the benchmarks that need a Qt application or a meter the
// benchmark controls byte by byte.

#include <QCoreApplication>
#ifdef OHMWISE_BENCH_GUI
#include <QApplication>
#endif
#include <algorithm>
#include <chrono>
#include <mutex>
#include <span>
#include <vector>

#include "sim/MeterLink.h"

namespace ohmwise::bench {

using Clock = std::chrono::steady_clock;

#ifdef OHMWISE_BENCH_GUI
using BenchApplication = QApplication;
#else
using BenchApplication = QCoreApplication;
#endif

// The application object of the benchmark process, created on first use,
// offscreen so no display is needed.
inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "ohmwise_bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() != nullptr) return *QCoreApplication::instance();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static BenchApplication* app = new BenchApplication(argc, argv);
    return *app;
}

// A meter that sends exactly what the benchmark hands it, and notes when
// the chip took it.
class ScriptedMeter : public sim::MeterLink {
public:
    uint32_t BaudRate() const override { return 9600; }
    void Receive(std::span<const uint8_t>) override {}
    std::vector<uint8_t> Transmit(sim::SimClock::time_point) override {
        std::lock_guard lock(mutex_);
        std::vector<uint8_t> out;
        out.swap(pending_);
        if (!out.empty()) sentAt_ = Clock::now();
        return out;
    }
    void Send(std::vector<uint8_t> bytes) {
        std::lock_guard lock(mutex_);
        pending_ = std::move(bytes);
    }
    Clock::time_point SentAt() {
        std::lock_guard lock(mutex_);
        return sentAt_;
    }

private:
    std::mutex mutex_;
    std::vector<uint8_t> pending_;
    Clock::time_point sentAt_;
};

inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace ohmwise::bench
