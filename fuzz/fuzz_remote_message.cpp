// Messages from the network as a console and a logger take them: topics and
// payloads cut from the input, through the table of remote meters (one
// meter watched), the info parser and the command check; the frames the
// table hands on go through a meter session's receive path as a cable's
// bytes do. No crash, no read outside a buffer, and:
//   - events only for the watched meter, frames within their limit, at most
//     the table's limit of meters;
//   - an info that parses is written back the same;
//   - a command that is taken is exactly one frame the link's own scanner
//     cuts whole, with nothing left over;
//   - the receive queue stays within its limit plus one chunk.
//
// Input: records, until it ends, of
//   byte 0          topic length T
//   bytes 1..T      topic
//   bytes T+1..T+2  payload length P (LE16)
//   then P bytes    payload (what is left when the input is shorter)
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/RemoteCommands.h"
#include "link/LinkFrame.h"
#include "publish/MeterInfo.h"
#include "publish/RemoteMeterTable.h"
#include "session/MeterSession.h"

namespace {

using ohmwise::publish::RemoteEvent;
using ohmwise::publish::RemoteMeterTable;

constexpr const char* kWatched = "lab/dmm1";
// A cable hands its bytes on in HID reports of at most 63 bytes.
constexpr size_t kChunk = 63;

std::string_view Take(const uint8_t* data, size_t size, size_t* pos, size_t want) {
    const size_t take = std::min(want, size - *pos);
    const std::string_view taken(reinterpret_cast<const char*>(data + *pos), take);
    *pos += take;
    return taken;
}

void CheckInfo(std::string_view payload) {
    const auto info = ohmwise::publish::ParseMeterInfo(payload, nullptr);
    if (!info) return;
    const auto again =
        ohmwise::publish::ParseMeterInfo(ohmwise::publish::MeterInfoJson(*info), nullptr);
    if (!again || !(*again == *info)) std::abort();
}

void CheckCommand(std::string_view payload) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(payload.data()),
                                         payload.size());
    std::string why;
    if (!ohmwise::control::AcceptableCommand(bytes, &why)) {
        if (why.empty()) std::abort();
        return;
    }
    ohmwise::link::FrameScanner scanner;
    scanner.Feed(bytes);
    size_t slid = 0;
    if (!scanner.Next(&slid) || slid != 0 || scanner.Pending() != 0) std::abort();
}

void Receive(ohmwise::session::MeterSession& session, std::string_view frames) {
    if (frames.size() > RemoteMeterTable::kFramesLimit) std::abort();
    ohmwise::session::ReceivePump& pump = session.Pump();
    const ohmwise::link::FrameAssembler& assembler = session.Assembler();
    const auto* bytes = reinterpret_cast<const uint8_t*>(frames.data());
    for (size_t at = 0; at < frames.size(); at += kChunk) {
        const size_t length = std::min(kChunk, frames.size() - at);
        pump.OnChunk(bytes + at, static_cast<int32_t>(length));
        if (assembler.FReciveSL.Count() >
            ohmwise::link::FrameAssembler::kQueueLimit + static_cast<int>(kChunk)) {
            std::abort();
        }
        pump.tmr1Timer();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RemoteMeterTable table("lab/#");
    if (table.Watch(kWatched) != false) std::abort();
    ohmwise::session::MeterSession session;
    size_t pos = 0;
    while (pos < size) {
        const size_t topicLength = data[pos++];
        const std::string_view topic = Take(data, size, &pos, topicLength);
        size_t payloadLength = 0;
        if (size - pos >= 2) {
            payloadLength = data[pos] | static_cast<size_t>(data[pos + 1]) << 8;
            pos += 2;
        }
        const std::string_view payload = Take(data, size, &pos, payloadLength);
        for (const RemoteEvent& event : table.Receive(topic, payload)) {
            if (event.kind != RemoteEvent::Kind::MetersChanged && event.topic != kWatched) {
                std::abort();
            }
            if (event.kind == RemoteEvent::Kind::Frames) Receive(session, event.frames);
        }
        if (table.Meters().size() > RemoteMeterTable::kMeterLimit) std::abort();
        CheckInfo(payload);
        CheckCommand(payload);
    }
    table.Lost();
    if (!table.Meters().empty() || table.Online(kWatched)) std::abort();
    const ohmwise::link::FrameAssembler& assembler = session.Assembler();
    for (int i = 0; i < 200 && !assembler.FReciveSL.Empty(); ++i) session.Pump().tmr1Timer();
    return 0;
}
