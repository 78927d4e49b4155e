// Bytes to dispatched live-reading frames through the pump, the assembler
// and the dispatcher, as the main thread runs them: one chunk in, one tick out.
#include <benchmark/benchmark.h>

#include "link/LinkFrame.h"
#include "tests/session/ReceiveFixture.h"

namespace {

void BM_ReceivePath(benchmark::State& state) {
    ohmwise::link::testing::ReceiveRig core;
    int64_t decoded = 0;
    core.SetHandler(2, [&] { ++decoded; });
    // A live reading of a typical size: code 02 and a dozen field bytes.
    const auto frame = ohmwise::link::BuildFrame(
        {0x02, 0x05, 0x00, 0x40, 0x4A, 0xC7, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x12, 0x05, 0x01});
    const auto len = static_cast<int32_t>(frame.size());
    for (auto _ : state) {
        core.Receive(frame.data(), len);
        core.pump.tmr1Timer();
    }
    if (decoded != static_cast<int64_t>(state.iterations())) state.SkipWithError("frames lost");
    state.SetItemsProcessed(decoded);
}
BENCHMARK(BM_ReceivePath);

}  // namespace
