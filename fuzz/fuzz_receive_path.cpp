// Any byte stream, cut into chunks by the input itself, through a meter
// session's pump, assembler, dispatcher and decoders: no crash, no read
// outside a buffer, and the queue stays within its limit plus one chunk.
#include <cstdint>
#include <cstdlib>

#include "session/MeterSession.h"

constexpr int kMaxChunk = 96;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ohmwise::session::MeterSession session;
    ohmwise::session::ReceivePump& pump = session.Pump();
    const ohmwise::link::FrameAssembler& assembler = session.Assembler();
    size_t pos = 0;
    while (pos < size) {
        // First byte of each step: chunk length (0 = just tick).
        const size_t want = data[pos++] % (kMaxChunk + 1);
        const size_t take = want < size - pos ? want : size - pos;
        pump.OnChunk(data + pos, static_cast<int32_t>(take));
        if (assembler.FReciveSL.Count() > ohmwise::link::FrameAssembler::kQueueLimit + kMaxChunk) {
            std::abort();
        }
        pos += take;
        pump.tmr1Timer();
    }
    for (int i = 0; i < 200 && !assembler.FReciveSL.Empty(); ++i) pump.tmr1Timer();
    return 0;
}
