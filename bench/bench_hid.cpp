// The HID layer's own costs: parsing a descriptor at every enumeration and
// one report's round trip through the virtual bus, which every byte of the
// demo and the tests takes.

#include <benchmark/benchmark.h>

#include "platform/hid/ReportDescriptor.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/chips/VirtualCp2110.h"

namespace {

namespace hid = ohmwise::platform::hid;

void BM_ParseCp2110Descriptor(benchmark::State& state) {
    const auto descriptor = ohmwise::sim::chips::VirtualCp2110::ReportDescriptor();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hid::ParseReportDescriptor(descriptor));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * descriptor.size()));
}
BENCHMARK(BM_ParseCp2110Descriptor);

// Echoes every output report back as an input report.
class Loopback : public hid::VirtualDeviceBehaviour {
public:
    hid::IoResult Output(std::span<const uint8_t> report) override {
        device->QueueInput(report);
        return hid::IoResult::Done(report.size());
    }
    hid::VirtualDevice* device = nullptr;
};

void BM_VirtualWriteReadRoundTrip(benchmark::State& state) {
    hid::VirtualHidBus bus;
    hid::VirtualDeviceSpec spec;
    spec.reportDescriptor = ohmwise::sim::chips::VirtualCp2110::ReportDescriptor();
    auto loopback = std::make_shared<Loopback>();
    auto device = bus.Plug(spec, loopback);
    loopback->device = device.get();
    const int handle = bus.Open(device->Path());
    std::vector<uint8_t> out(64, 0x55), in(64);
    out[0] = 63;
    for (auto _ : state) {
        bus.Write(handle, out, std::chrono::milliseconds(100));
        benchmark::DoNotOptimize(bus.Read(handle, in, std::chrono::milliseconds(100)));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * 63));
}
BENCHMARK(BM_VirtualWriteReadRoundTrip);

}  // namespace
