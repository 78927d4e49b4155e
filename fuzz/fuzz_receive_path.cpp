// Any byte stream, cut into chunks by the input itself, through the receive
// queue and the frame tick: no crash, no read outside a buffer, and the queue
// stays within its limit plus one chunk.
#include <cstdint>
#include <cstdlib>

#include "link/MainCore.h"

constexpr int kMaxChunk = 96;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ohmwise::link::MainCore core;
    core.SetFrameHandler(2, [&] { (void)core.FAnalySL.Byte(4 + (size % 40)); });
    core.SetFrameHandler(72, [&] { (void)core.FAnalySL.Byte(5); });
    size_t pos = 0;
    while (pos < size) {
        // First byte of each step: chunk length (0 = just tick).
        const size_t want = data[pos++] % (kMaxChunk + 1);
        const size_t take = want < size - pos ? want : size - pos;
        core.CP21101ReceiveData(data + pos, static_cast<int32_t>(take));
        if (core.FReciveSL.Count() > ohmwise::link::MainCore::kQueueLimit + kMaxChunk) {
            std::abort();
        }
        pos += take;
        core.tmr1Timer();
    }
    for (int i = 0; i < 200 && !core.FReciveSL.Empty(); ++i) core.tmr1Timer();
    return 0;
}
