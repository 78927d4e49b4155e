/*
 * Plays the meter's side of the serial protocol. Receive just feeds the frame scanner; the work
 * happens in Transmit, which first stores the automatic readings that fell due, then executes the
 * waiting commands, then adds live readings, collecting the frames in out_. A command is looked up
 * in kCommands and its handler returns a Reply, which Execute turns into an acknowledgement and an
 * optional data frame. Two clocks are in play: the caller's `now` paces streaming and automatic
 * storing, while the wall clock plus clockOffset_ stamps the records. There is no locking, so
 * calls must be serialised.
 */
#include "sim/StandInMeter.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace ohmwise::sim {
namespace {

using namespace std::chrono;

// The highest record number that two bytes can carry. Capping the capacity here also keeps the
// count in OnQueryCount from being cut off.
constexpr size_t kMaxRecords = 0xFFFF;
constexpr size_t kModelBytes = 11;

// Does no bounds check: callers rely on the parameter counts in kCommands. The bytes 34 12 give
// 0x1234.
uint16_t ReadLe16(std::span<const uint8_t> bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

uint32_t ReadLe32(std::span<const uint8_t> bytes, size_t at) {
    return ReadLe16(bytes, at) | uint32_t(ReadLe16(bytes, at + 2)) << 16;
}

// Reinterprets the bits rather than converting the number: 00 00 80 3F is 1.0.
float ReadSingle(std::span<const uint8_t> bytes, size_t at) {
    return std::bit_cast<float>(ReadLe32(bytes, at));
}

// A switch parameter: 01 on, 00 off, anything else malformed.
std::optional<bool> Switch(std::span<const uint8_t> params) {
    // Needs at least one byte, which the table's minimum of 1 ensures.
    if (params[0] > 1) return std::nullopt;
    return params[0] == 1;
}

}  // namespace

// clang-format off
const StandInMeter::Command StandInMeter::kCommands[] = {
    // code                      params  key    handler
    {link::kCmdSelectFunction,   1, 1,   false, &StandInMeter::OnSelectFunction},
    {link::kCmdSelectRange,      1, 1,   false, &StandInMeter::OnSelectRange},
    {link::kCmdHzKey,            1, 1,   true,  &StandInMeter::OnHzKey},
    {link::kCmdRelative,         1, 5,   false, &StandInMeter::OnRelative},
    {link::kCmdMaxMin,           1, 1,   false, &StandInMeter::OnMaxMin},
    {link::kCmdPeak,             1, 1,   false, &StandInMeter::OnPeak},
    {link::kCmdHoldKey,          1, 1,   true,  &StandInMeter::OnHoldKey},
    {link::kCmdStream,           1, 1,   false, &StandInMeter::OnStream},
    {link::kCmdStoreReading,     1, 1,   true,  &StandInMeter::OnStoreReading},
    {link::kCmdStartAutoStore,   3, 3,   false, &StandInMeter::OnStartAutoStore},
    {link::kCmdStopAutoStore,    1, 1,   true,  &StandInMeter::OnStopAutoStore},
    {link::kCmdReadRecord,       2, 2,   false, &StandInMeter::OnReadRecord},
    {link::kCmdDeleteRecord,     2, 2,   false, &StandInMeter::OnDeleteRecord},
    {link::kCmdDeleteAll,        2, 2,   false, &StandInMeter::OnDeleteAll},
    {link::kCmdQueryCount,       1, 1,   true,  &StandInMeter::OnQueryCount},
    {link::kCmdQueryMemory,      1, 1,   true,  &StandInMeter::OnQueryMemory},
    {link::kCmdPulseOutput,      8, 8,   false, &StandInMeter::OnPulseOutput},
    {link::kCmdSetClock,         4, 4,   false, &StandInMeter::OnSetClock},
    {link::kCmdQueryDevice,      1, 1,   true,  &StandInMeter::OnQueryDevice},
};
// clang-format on

StandInMeter::StandInMeter(StandInMeterOptions options)
    : options_(std::move(options)),
      capacity_(std::min(options_.memoryCapacity, kMaxRecords)),
      period_(std::max(options_.streamPeriod, milliseconds{1})),
      frontEnd_(options_.dialPosition, options_.seed) {
    if (!options_.wallClock) options_.wallClock = SystemLocalTime;
    // With a limit of 0, StreamReadings would push the next reading into the future before sending
    // one, and the stream would stay silent.
    options_.streamBurstLimit = std::max<size_t>(options_.streamBurstLimit, 1);
}

void StandInMeter::Receive(std::span<const uint8_t> bytes) {
    scanner_.Feed(bytes);
}

std::vector<uint8_t> StandInMeter::Transmit(SimClock::time_point now) {
    // Comes before the commands, so readings due by now are stored before a stop or delete that
    // arrived since the last call takes effect. Streaming comes last, so replies precede live
    // readings and a stream switched on in this call sends its first one at once.
    RunAutoStoring(now);
    while (auto payload = scanner_.Next()) Execute(*payload, now);
    StreamReadings(now);
    return std::exchange(out_, {});
}

// A meter that does not stream sends only replies, which follow what it
// receives; automatic storing sends nothing.
std::optional<SimClock::time_point> StandInMeter::NextDue() const {
    // The far end of the clock says that nothing is due, unlike nullopt, which would mean that the
    // meter cannot tell.
    if (!streaming_) return SimClock::time_point::max();
    return nextReading_;
}

void StandInMeter::Execute(std::span<const uint8_t> payload, TimePoint now) {
    if (payload.empty()) return;
    const Params params = payload.subspan(1);
    const auto* command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                       [&](const Command& c) { return c.code == payload[0]; });
    // The order of the tests matters: the table entry is used only once it is known to exist, and
    // params[0] is read only after the length check. Handlers can therefore index up to their
    // minimum count without checking again.
    const bool wellFormed = command != std::end(kCommands) && params.size() >= command->minParams &&
                            params.size() <= command->maxParams &&
                            (!command->key || params[0] == link::kKeyParameter);
    const Reply reply = wellFormed ? (this->*command->handler)(params, now) : Reply{Ack::Error, {}};
    Send(AckPayload(reply.ack));
    if (!reply.data.empty()) Send(reply.data);
}

void StandInMeter::Send(std::span<const uint8_t> payload) {
    const std::vector<uint8_t> frame = link::BuildFrame(payload);
    out_.insert(out_.end(), frame.begin(), frame.end());
}

// A reading is due every period after the previous one. After a gap longer
// than the burst limit covers, the rest of the backlog is dropped and the
// pace starts again from `now`, as a meter would not have queued them.
void StandInMeter::StreamReadings(TimePoint now) {
    if (!streaming_) return;
    for (size_t sent = 0; nextReading_ <= now; ++sent) {
        // With a period of 100 ms and a limit of 10, a gap of 5 s sends ten readings and sets the
        // next one 100 ms after `now`. A gap of 350 ms stays below the limit, so the original
        // rhythm is kept.
        if (sent == options_.streamBurstLimit) {
            nextReading_ = now + period_;
            break;
        }
        std::optional<uint16_t> elapsed;
        if (autoStore_.running) {
            // Counts to the moment the reading was due, not to `now`. A reading that was due
            // before a run started in this same Transmit would come out negative and is sent as 0;
            // a long run stays at 65535 after 18 h 12 min 15 s.
            const auto seconds = floor<std::chrono::seconds>(nextReading_ - autoStore_.start);
            elapsed = uint16_t(std::clamp<int64_t>(seconds.count(), 0, 0xFFFF));
        }
        Send(LiveReadingPayload(frontEnd_.Sample(), elapsed));
        nextReading_ += period_;
    }
}

// Stores the readings that fell due up to `now`, each stamped with the meter
// time of its own moment.
void StandInMeter::RunAutoStoring(TimePoint now) {
    AutoStore& run = autoStore_;
    // The end itself is included: an interval of 10 s over one minute stores at 10, 20 and so on
    // up to 60 s, six records. If Transmit comes 25 s after the start, the readings of 10 s and 20
    // s are stamped 15 s and 5 s before the present meter time.
    while (run.running && run.next <= now && run.next <= run.end) {
        Store(PackDateTime(MeterTime() - floor<seconds>(now - run.next)));
        run.next += run.interval;
        if (MemoryFull()) run.running = false;
    }
    // The run lasts its full duration even when no further reading fits. With an interval of 90 s
    // and a duration of one minute it stores nothing, yet counts as running until 60 s have
    // passed.
    if (run.next > run.end && now >= run.end) run.running = false;
}

bool StandInMeter::Store(uint32_t packedTime) {
    if (MemoryFull()) return false;
    records_.push_back({packedTime, frontEnd_.Sample()});
    return true;
}

size_t StandInMeter::Preload(std::span<const Reading> readings) {
    // One stamp is taken for the whole batch, so the preloaded records share the same time.
    const uint32_t now = PackDateTime(MeterTime());
    size_t stored = 0;
    for (const Reading& reading : readings) {
        if (MemoryFull()) break;
        records_.push_back({now, reading});
        ++stored;
    }
    return stored;
}

LocalTime StandInMeter::MeterTime() const {
    return options_.wallClock() + clockOffset_;
}

std::optional<size_t> StandInMeter::RecordIndex(Params params) const {
    const uint16_t number = ReadLe16(params, 0);
    // Numbers start at 1: with three records, 3 gives index 2, while 0 and 4 give nullopt.
    if (number == 0 || number > records_.size()) return std::nullopt;
    return number - 1u;
}

StandInMeter::Reply StandInMeter::OnSelectFunction(Params params, TimePoint) {
    return {frontEnd_.SelectFunction(params[0]), {}};
}

StandInMeter::Reply StandInMeter::OnSelectRange(Params params, TimePoint) {
    return {frontEnd_.SelectRange(params[0]), {}};
}

StandInMeter::Reply StandInMeter::OnHzKey(Params, TimePoint) {
    return {frontEnd_.PressHzKey(), {}};
}

// 01 + reference value (single, LE) enters or re-references; 00 alone leaves.
StandInMeter::Reply StandInMeter::OnRelative(Params params, TimePoint) {
    // The table admits one to five bytes, but just two forms are valid: 01 with its four value
    // bytes, or 00 alone. The rest, such as 01 without a value, is an error.
    if (params[0] == 1 && params.size() == 5) {
        return {frontEnd_.EnterRelative(ReadSingle(params, 1)), {}};
    }
    if (params[0] == 0 && params.size() == 1) return {frontEnd_.LeaveRelative(), {}};
    return {Ack::Error, {}};
}

StandInMeter::Reply StandInMeter::OnMaxMin(Params params, TimePoint) {
    const auto on = Switch(params);
    return {on ? frontEnd_.MaxMin(*on) : Ack::Error, {}};
}

StandInMeter::Reply StandInMeter::OnPeak(Params params, TimePoint) {
    const auto on = Switch(params);
    return {on ? frontEnd_.Peak(*on) : Ack::Error, {}};
}

StandInMeter::Reply StandInMeter::OnHoldKey(Params, TimePoint) {
    return {frontEnd_.PressHold(), {}};
}

// Starting a running stream keeps its pace; the first reading of a new
// stream goes out with the acknowledgement.
StandInMeter::Reply StandInMeter::OnStream(Params params, TimePoint now) {
    const auto on = Switch(params);
    if (!on) return {Ack::Error, {}};
    // Without this, the due time left from an earlier stream would count as backlog and release a
    // burst of readings.
    if (*on && !streaming_) nextReading_ = now;
    streaming_ = *on;
    return {Ack::Ok, {}};
}

StandInMeter::Reply StandInMeter::OnStoreReading(Params, TimePoint) {
    if (autoStore_.running) return {Ack::Refused, {}};
    return {Store(PackDateTime(MeterTime())) ? Ack::Ok : Ack::Refused, {}};
}

// interval in seconds (1 byte), duration in minutes (LE16)
StandInMeter::Reply StandInMeter::OnStartAutoStore(Params params, TimePoint now) {
    const seconds interval{params[0]};
    const minutes duration{ReadLe16(params, 1)};
    // A zero interval would leave `next` standing still in RunAutoStoring and fill the memory in
    // one pass. As an example of valid input, 0A 3C 00 means every 10 s for 60 minutes.
    if (interval.count() == 0 || duration.count() == 0) return {Ack::Error, {}};
    if (MemoryFull()) return {Ack::Refused, {}};
    // Replaces the state of a run in progress. The first reading falls one interval after the
    // start, not at the start.
    autoStore_ = {true, now, now + duration, now + interval, interval};
    return {Ack::Ok, {}};
}

StandInMeter::Reply StandInMeter::OnStopAutoStore(Params, TimePoint) {
    autoStore_.running = false;
    return {Ack::Ok, {}};
}

StandInMeter::Reply StandInMeter::OnReadRecord(Params params, TimePoint) {
    const auto index = RecordIndex(params);
    if (!index) return {Ack::Refused, {}};
    const StoredRecord& record = records_[*index];
    return {Ack::Ok, StoredRecordPayload(record.reading, record.packedTime)};
}

StandInMeter::Reply StandInMeter::OnDeleteRecord(Params params, TimePoint) {
    const auto index = RecordIndex(params);
    if (!index || autoStore_.running) return {Ack::Refused, {}};
    // Later records move down by one: after deleting 2 of 3, the former record 3 answers to number
    // 2.
    records_.erase(records_.begin() + ptrdiff_t(*index));
    return {Ack::Ok, {}};
}

StandInMeter::Reply StandInMeter::OnDeleteAll(Params params, TimePoint) {
    if (ReadLe16(params, 0) != options_.deleteAllWord || autoStore_.running) {
        return {Ack::Refused, {}};
    }
    records_.clear();
    return {Ack::Ok, {}};
}

// 72 11, count (LE16)
StandInMeter::Reply StandInMeter::OnQueryCount(Params, TimePoint) {
    // The cast loses nothing, as capacity_ is at most 65535. A count of 300 goes out as 2C 01.
    const auto count = uint16_t(records_.size());
    return {Ack::Ok,
            {link::kReplyDeviceState, link::kCmdQueryCount, uint8_t(count & 0xFF),
             uint8_t(count >> 8)}};
}

// 72 12, state code
StandInMeter::Reply StandInMeter::OnQueryMemory(Params, TimePoint) {
    const MemoryState state = autoStore_.running ? MemoryState::AutoSave : MemoryState::Free;
    return {Ack::Ok, {link::kReplyDeviceState, link::kCmdQueryMemory, uint8_t(state)}};
}

// 72 16, model (11 bytes, 00-padded), identity (LE32)
StandInMeter::Reply StandInMeter::OnQueryDevice(Params, TimePoint) {
    std::vector<uint8_t> data{link::kReplyDeviceState, link::kCmdQueryDevice};
    const std::string& model = options_.model;
    // The field has a fixed width, so the identity behind it stays in place: a model of seven
    // characters is followed by four zeros, and a longer one is cut at eleven.
    for (size_t i = 0; i < kModelBytes; ++i) {
        data.push_back(i < model.size() ? uint8_t(model[i]) : 0);
    }
    const auto identity = uint32_t(options_.identity);
    // Sends the low byte first: 1001 becomes E9 03 00 00. The unsigned copy gives a negative
    // identity its two's complement bytes.
    for (unsigned shift = 0; shift < 32; shift += 8) data.push_back(uint8_t(identity >> shift));
    return {Ack::Ok, std::move(data)};
}

// frequency (single, LE), duty (single, LE)
StandInMeter::Reply StandInMeter::OnPulseOutput(Params params, TimePoint) {
    return {frontEnd_.SetPulseOutput(ReadSingle(params, 0), ReadSingle(params, 4)), {}};
}

// packed date and time (LE32), see MeterDateTime.h
StandInMeter::Reply StandInMeter::OnSetClock(Params params, TimePoint) {
    const auto time = UnpackDateTime(ReadLe32(params, 0));
    if (!time) return {Ack::Error, {}};
    // Keeps the difference rather than the time, so the meter's clock runs on with the wall clock.
    // Setting 12:05:00 when the wall clock shows 12:00:00 gives 300 s. A later setting replaces
    // the offset, and records already stored keep their stamps.
    clockOffset_ = *time - options_.wallClock();
    return {Ack::Ok, {}};
}

}  // namespace ohmwise::sim
