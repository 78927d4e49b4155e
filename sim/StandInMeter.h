#pragma once
// A stand-in for the handheld meter at the far end of the cable: it answers
// every command the console sends, streams live readings, keeps stored
// records and runs automatic storing, all paced by the `now` that the bridge
// passes to Transmit. Commands take effect at the Transmit that follows their
// arrival, which is when the meter's answer can go out.
//
// Answers. Every well-formed command gets an acknowledgement, "OK" when done,
// "NO" when refused in the meter's present state, "ER" when malformed (a code
// the meter does not know, a wrong number of parameter bytes, a parameter
// value no state could accept). Queries and record reads send their data
// frame right after the "OK". Bytes that do not make a frame with a correct
// checksum get no answer at all.
//
// Refusals ("NO"), beyond those of MeterFrontEnd (function not on the dial,
// range or key not offered, modes that exclude one another):
// - reading, or deleting, a record number that does not exist (0 included);
// - deleting all with a confirmation word other than the meter's;
// - storing, deleting one or deleting all while automatic storing runs (the
//   memory belongs to that run until it ends; reading and counting work);
// - storing or starting automatic storing with the memory full.
// Malformed ("ER") values: stream or mode switches other than 00/01, a key
// parameter other than 5A, a range number above 8, a non-finite relative
// value, a pulse frequency outside 0-1 MHz or a duty outside 0-100 %, an
// automatic-storing interval or duration of 0, a clock word whose fields
// make no date and time.
//
// Automatic storing stores a reading every interval after its start, the
// last one at the end of the duration; a new start restarts the run. Live
// readings carry the seconds since the start while it runs. Stored records
// carry the date and time of the meter's clock (wall clock plus the offset
// the clock command set) at the moment each was stored; status flag 1 is
// left out of them, since it describes the meter rather than the reading.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/LinkFrame.h"
#include "link/MeterProtocol.h"
#include "sim/MeterDateTime.h"
#include "sim/MeterFrontEnd.h"
#include "sim/MeterLink.h"

namespace ohmwise::sim {

struct StandInMeterOptions {
    uint32_t baudRate = 9600;
    std::string model = "VT-6000";  // sent as at most 11 characters
    int32_t identity = 1001;
    size_t memoryCapacity = 1000;                 // records are numbered in 16 bits: at most 65535
    std::chrono::milliseconds streamPeriod{100};  // at least 1 ms
    size_t streamBurstLimit = 10;                 // readings one Transmit catches up at most
    uint64_t seed = 1;
    int dialPosition = 3;  // V DC; a position that does not exist gives 1
    uint16_t deleteAllWord = link::kDeleteAllWord;
    WallClock wallClock;  // empty: the machine's local time
};

// Memory state codes of the device-state reply.
enum class MemoryState : uint8_t { Free = 0, AutoSave = 1 };

class StandInMeter : public MeterLink {
public:
    explicit StandInMeter(StandInMeterOptions options = {});

    uint32_t BaudRate() const override { return options_.baudRate; }
    void Receive(std::span<const uint8_t> bytes) override;
    std::vector<uint8_t> Transmit(SimClock::time_point now) override;
    std::optional<SimClock::time_point> NextDue() const override;

    // The user turning the rotary switch; false for a position that does not
    // exist (the switch stays where it was).
    bool TurnDial(int position) { return frontEnd_.TurnDial(position); }

    int DialPosition() const { return frontEnd_.DialPosition(); }
    uint8_t FunctionCode() const { return frontEnd_.FunctionCode(); }
    bool Streaming() const { return streaming_; }
    bool AutoStoring() const { return autoStore_.running; }
    size_t RecordCount() const { return records_.size(); }

    // Puts readings into the meter's memory as if each had been stored now,
    // after those already there; those beyond the memory's capacity are
    // left out. For tests and demos: call it before the meter is plugged
    // in, or under the lock of the chip that drives it. Returns how many
    // were stored.
    size_t Preload(std::span<const Reading> readings);

private:
    using TimePoint = SimClock::time_point;
    using Params = std::span<const uint8_t>;

    struct Reply {
        Ack ack;
        std::vector<uint8_t> data;  // a frame payload that follows the acknowledgement
    };
    using Handler = Reply (StandInMeter::*)(Params, TimePoint);
    struct Command {
        uint8_t code;
        uint8_t minParams;
        uint8_t maxParams;
        bool key;  // the single parameter must be 5A
        Handler handler;
    };
    static const Command kCommands[];

    struct StoredRecord {
        uint32_t packedTime;
        Reading reading;
    };
    struct AutoStore {
        bool running = false;
        TimePoint start;
        TimePoint end;
        TimePoint next;
        std::chrono::seconds interval{0};
    };

    void Execute(std::span<const uint8_t> payload, TimePoint now);
    void Send(std::span<const uint8_t> payload);
    void StreamReadings(TimePoint now);
    void RunAutoStoring(TimePoint now);
    bool Store(uint32_t packedTime);
    LocalTime MeterTime() const;
    bool MemoryFull() const { return records_.size() >= capacity_; }
    // The record a 1-based number in the parameters names, or nullopt.
    std::optional<size_t> RecordIndex(Params params) const;

    Reply OnSelectFunction(Params params, TimePoint now);
    Reply OnSelectRange(Params params, TimePoint now);
    Reply OnHzKey(Params params, TimePoint now);
    Reply OnRelative(Params params, TimePoint now);
    Reply OnMaxMin(Params params, TimePoint now);
    Reply OnPeak(Params params, TimePoint now);
    Reply OnHoldKey(Params params, TimePoint now);
    Reply OnStream(Params params, TimePoint now);
    Reply OnStoreReading(Params params, TimePoint now);
    Reply OnStartAutoStore(Params params, TimePoint now);
    Reply OnStopAutoStore(Params params, TimePoint now);
    Reply OnReadRecord(Params params, TimePoint now);
    Reply OnDeleteRecord(Params params, TimePoint now);
    Reply OnDeleteAll(Params params, TimePoint now);
    Reply OnQueryCount(Params params, TimePoint now);
    Reply OnQueryMemory(Params params, TimePoint now);
    Reply OnPulseOutput(Params params, TimePoint now);
    Reply OnSetClock(Params params, TimePoint now);
    Reply OnQueryDevice(Params params, TimePoint now);

    StandInMeterOptions options_;
    size_t capacity_;
    std::chrono::milliseconds period_;
    link::FrameScanner scanner_;
    std::vector<uint8_t> out_;
    MeterFrontEnd frontEnd_;

    bool streaming_ = false;
    TimePoint nextReading_;
    AutoStore autoStore_;
    std::vector<StoredRecord> records_;
    std::chrono::seconds clockOffset_{0};
};

}  // namespace ohmwise::sim
