// The console window as a user meets it: from construction to the first
// painted window, and from a live reading leaving the meter to the LCD
// showing it (through the virtual cable, the read thread, the hand-over, the
// 10 ms frame tick and the decoder).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>

#include "app/uMain.h"
#include "bench/BenchSupport.h"
#include "link/LinkFrame.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/chips/VirtualCp2110.h"
#include "tests/app/AppTestSupport.h"

namespace {

using namespace ohmwise;
using bench::Clock;
using bench::Percentile;
using ohmwise::app::testing::ConsoleWindow;

void BM_StartToFirstWindow(benchmark::State& state) {
    bench::App();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        ConsoleWindow window;
        window.show();
        (void)window.grab();  // the first complete paint
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["first_window_p50_ms"] = Percentile(ms, 0.5);
    state.counters["first_window_max_ms"] = Percentile(ms, 1.0);
}
BENCHMARK(BM_StartToFirstWindow)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A VDC reading of `value` with automatic range, as the meter sends it.
std::vector<uint8_t> LiveFrame(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return link::BuildFrame({0x02, 0x00, 0x01, 0x02, 0x02, static_cast<uint8_t>(bits),
                             static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                             static_cast<uint8_t>(bits >> 24), 0x30, 0x00});
}

void BM_ReportToLcd(benchmark::State& state) {
    bench::App();
    auto bus = std::make_shared<platform::hid::VirtualHidBus>();
    auto previous = platform::hid::InstallBus(bus);
    auto meter = std::make_shared<bench::ScriptedMeter>();
    sim::chips::VirtualCp2110::Options options;
    options.path = "vhid:bench";
    options.pumpInterval = std::chrono::milliseconds(1);
    sim::chips::VirtualCp2110 chip(meter, options);
    chip.Plug(*bus);
    platform::dialogs::ScriptedDialogs dialogs;
    {
        ConsoleWindow window;
        window.show();
        window.actConnExecute();
        if (!window.DeviceSelector1().Actived()) {
            state.SkipWithError("no cable");
        } else {
            std::vector<double> totalMs, afterHandoverMs;
            Clock::time_point handedOver;
            auto* device = window.DeviceSelector1().Device();
            auto deliver = device->OnReadyRead;
            device->OnReadyRead = [&](const uint8_t* data, int32_t length) {
                handedOver = Clock::now();
                deliver(data, length);
            };
            float value = 1.0f;
            for (auto _ : state) {
                const auto version = window.Lcd().Changes().Version();
                meter->Send(LiveFrame(value += 0.125f));
                while (window.Lcd().Changes().Version() == version) {
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                }
                const auto shown = Clock::now();
                totalMs.push_back(std::chrono::duration<double, std::milli>(shown - meter->SentAt()).count());
                afterHandoverMs.push_back(std::chrono::duration<double, std::milli>(shown - handedOver).count());
            }
            state.counters["total_p50_ms"] = Percentile(totalMs, 0.5);
            state.counters["total_p99_ms"] = Percentile(totalMs, 0.99);
            state.counters["after_handover_p50_ms"] = Percentile(afterHandoverMs, 0.5);
            state.counters["after_handover_p99_ms"] = Percentile(afterHandoverMs, 0.99);
            window.actDisConnExecute();
        }
    }
    chip.Unplug();
    platform::hid::InstallBus(previous);
}
// The reading is shorter than the 1,024 bytes a read asks for, so each one
// waits out the 100 ms read time-out before it is handed over.
BENCHMARK(BM_ReportToLcd)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
