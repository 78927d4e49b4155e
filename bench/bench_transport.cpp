// From a report arriving on the (virtual) bus to OnReadyRead on the main
// thread, through the CP2110 backend's read thread and the synchronous
// hand-over. Reports the latency distribution, and separately the hand-over
// alone: from the chip's read returning on the read thread to the handler running.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "bench/BenchSupport.h"
#include "sim/MeterLink.h"
#include "sim/chips/VirtualCp2110.h"
#include "transport/CP2110.h"

namespace {

namespace hid = ohmwise::platform::hid;
using ohmwise::bench::App;
using ohmwise::bench::Clock;
using ohmwise::bench::Percentile;
using ohmwise::bench::ScriptedMeter;

// Stamps the moment a read hands its chunk to the synchroniser.
class StampedCp2110 : public ohmwise::transport::TCP2110 {
public:
    using TCP2110::TCP2110;
    ohmwise::transport::TReadResult ReadChip() override {
        const auto got = TCP2110::ReadChip();
        if (got == ohmwise::transport::TReadResult::Data) {
            readDone.store(Clock::now().time_since_epoch().count());
        }
        return got;
    }
    std::atomic<Clock::rep> readDone{0};
};

void BM_ChunkHandover(benchmark::State& state) {
    App();
    const size_t chunk = static_cast<size_t>(state.range(0));
    auto bus = std::make_shared<hid::VirtualHidBus>();
    auto previous = hid::InstallBus(bus);
    auto meter = std::make_shared<ScriptedMeter>();
    ohmwise::sim::chips::VirtualCp2110::Options options;
    options.path = "vhid:bench";
    options.pumpInterval = std::chrono::milliseconds(1);
    ohmwise::sim::chips::VirtualCp2110 chip(meter, options);
    chip.Plug(*bus);

    {
        StampedCp2110 device(0x10C4, 0xEA80);
        device.SetBaudrate(9600);
        device.SetReadTimeout(100);
        device.SetWriteTimeout(100);
        size_t received = 0;
        Clock::time_point handled;
        QEventLoop loop;
        device.OnReadyRead = [&](const uint8_t*, int32_t len) {
            handled = Clock::now();
            received += static_cast<size_t>(len);
            if (received >= chunk) loop.quit();
        };
        const auto list = device.GetDevices();
        if (list.empty() || !device.Open(list.front())) {
            state.SkipWithError("no cable");
        } else {
            std::vector<double> totalMs, handoverMs;
            for (auto _ : state) {
                received = 0;
                meter->Send(std::vector<uint8_t>(chunk, 0x55));
                loop.exec();
                const auto readDone = Clock::time_point(Clock::duration(device.readDone.load()));
                totalMs.push_back(std::chrono::duration<double, std::milli>(handled - meter->SentAt()).count());
                handoverMs.push_back(std::chrono::duration<double, std::milli>(handled - readDone).count());
            }
            state.counters["total_p50_ms"] = Percentile(totalMs, 0.50);
            state.counters["total_p99_ms"] = Percentile(totalMs, 0.99);
            state.counters["handover_p50_ms"] = Percentile(handoverMs, 0.50);
            state.counters["handover_p99_ms"] = Percentile(handoverMs, 0.99);
            state.counters["handover_max_ms"] = Percentile(handoverMs, 1.0);
            device.Close();
        }
    }
    chip.Unplug();
    hid::InstallBus(previous);
}
// A short chunk waits out the 100 ms read time-out (the read asks for 1,024
// bytes); a full 1,024-byte chunk returns at once.
BENCHMARK(BM_ChunkHandover)->Arg(20)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChunkHandover)->Arg(1024)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
