// Live readings from bytes to models: receive queue, frame tick, dispatch,
// the live decoder, the LCD and ribbon models, and a row of the record table
// and a point of the trend series per reading. Nothing listens to the models.
#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#include "decode/Decoders.h"
#include "link/LinkFrame.h"
#include "records/RecordTable.h"
#include "records/TrendSeries.h"
#include "session/MeterSession.h"

namespace {

void AppendSingle(std::vector<uint8_t>& out, float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

// A VDC reading in automatic range with a bar-graph value; `rich` adds the
// auxiliary reading and the relative time of automatic storing.
std::vector<uint8_t> LiveFrame(float value, bool rich) {
    const uint8_t statusA = rich ? 0x0B : 0x08;
    std::vector<uint8_t> payload{0x02, statusA, 0x01, 0x02, 0x02};
    AppendSingle(payload, value);
    payload.insert(payload.end(), {0x30, 0x00});
    if (rich) {
        AppendSingle(payload, 50.0f);
        payload.insert(payload.end(), {0x10, 18});
    }
    AppendSingle(payload, value);
    if (rich) payload.insert(payload.end(), {0x7D, 0x00});
    return ohmwise::link::BuildFrame(payload);
}

void BM_LiveDecode(benchmark::State& state) {
    const bool rich = state.range(0) != 0;
    const QLocale locale(QLocale::German, QLocale::Germany);
    ohmwise::records::RecordTable table(locale);
    ohmwise::records::TrendSeries series(locale);
    ohmwise::session::MeterSession session({
        .records = &table,
        .trend = &series,
        .skipRepeat = [] { return false; },
        .locale = {",", ":", "/"},
    });
    session.Ribbon().tabFunction.SetActive(true);

    // Readings that change from frame to frame, as a live stream does.
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 64; ++i)
        frames.push_back(LiveFrame(12.0f + 0.001f * static_cast<float>(i), rich));

    size_t next = 0;
    for (auto _ : state) {
        const auto& frame = frames[next];
        next = (next + 1) % frames.size();
        session.Pump().OnChunk(frame.data(), static_cast<int32_t>(frame.size()));
        session.Pump().tmr1Timer();
    }
    if (series.Count() != static_cast<int64_t>(state.iterations()) ||
        table.RowCount() != static_cast<int64_t>(state.iterations())) {
        state.SkipWithError("frames lost");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(rich ? "aux, bar, relative time" : "bar");
}
BENCHMARK(BM_LiveDecode)->Arg(0)->Arg(1);

}  // namespace
