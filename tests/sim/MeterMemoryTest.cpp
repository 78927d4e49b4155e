// Stored records, automatic storing, the meter's clock and its identity.

#include <gtest/gtest.h>

#include "tests/sim/MeterFixture.h"

namespace ohmwise::sim::testing {
namespace {

const Bytes kReadRecord1{0xAB, 0xCD, 0x05, 0x00, 0x0E, 0x01, 0x00, 0x14, 0x00};
const Bytes kReadRecord300{0xAB, 0xCD, 0x05, 0x00, 0x0E, 0x2C, 0x01, 0x40, 0x00};
const Bytes kDeleteRecord5{0xAB, 0xCD, 0x05, 0x00, 0x0F, 0x05, 0x00, 0x19, 0x00};
// The sum needs its second byte here: 05 + 10 + A5 + 5A = 114 hex, sent as 14 01.
const Bytes kDeleteAll{0xAB, 0xCD, 0x05, 0x00, 0x10, 0xA5, 0x5A, 0x14, 0x01};
const Bytes kSetClock{0xAB, 0xCD, 0x07, 0x00, 0x15, 0xD8, 0xBC, 0xD6, 0x7A, 0x00, 0x03};
const Bytes kAutoSave10s60min{0xAB, 0xCD, 0x06, 0x00, 0x0C, 0x0A, 0x3C, 0x00, 0x58, 0x00};

// Year - 2000 in bits 0-5, month 6-9, day 10-14, hour 15-19, minute 20-25,
// second 26-31.
uint32_t Packed(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
    // Shifts bind tighter than |, so each field lands in its own bits. Nothing is masked: an
    // oversized value would spill into the next field. For 2024-03-15 the low byte is 24 + (3 <<
    // 6) = 216, or D8.
    return y | mo << 6 | d << 10 | h << 15 | mi << 20 | s << 26;
}

// The number goes out low byte first: 300 is 012C hex and becomes 2C 01. BuildFrame adds the rest
// of the frame.
Bytes ReadRecord(uint16_t number) {
    return link::BuildFrame({0x0E, uint8_t(number & 0xFF), uint8_t(number >> 8)});
}
Bytes DeleteRecord(uint16_t number) {
    return link::BuildFrame({0x0F, uint8_t(number & 0xFF), uint8_t(number >> 8)});
}

// Drops the four leading bytes (AB CD and the length) and the two of the checksum. The frame must
// hold at least six bytes, or the iterators cross.
Bytes PayloadOf(const Bytes& frame) {
    return Bytes(frame.begin() + 4, frame.end() - 2);
}

class MemoryTest : public MeterTest {
protected:
    // The record the meter sends for `number`, after its "OK".
    Decoded Record(uint16_t number) {
        const Frames frames = Send(ReadRecord(number));
        EXPECT_EQ(frames.size(), 2u);
        // A failed EXPECT does not stop the helper. With no frame at all, at(0) throws and ends
        // the test; with one frame, the next line returns an empty record instead of reading past
        // the end.
        EXPECT_EQ(frames.at(0), kOk);
        return frames.size() < 2 ? Decoded{} : Decode(frames[1]);
    }
    // The payload of the device-state reply to `query`, after its "OK".
    Bytes State(const Bytes& query) {
        const Frames frames = Send(query);
        EXPECT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames.at(0), kOk);
        return frames.size() < 2 ? Bytes{} : PayloadOf(frames[1]);
    }
    void Store(size_t times = 1) {
        // A failed ASSERT leaves only this helper, not the calling test, which runs on with fewer
        // records than it asked for.
        for (size_t i = 0; i < times; ++i) ASSERT_EQ(Send(kSaveCurrent), Frames{kOk});
    }
};

TEST_F(MemoryTest, AStoredRecordHoldsTheReadingShown) {
    Start();
    Send(kHold);  // so that storing takes exactly the value shown
    const Decoded shown = Next();
    Store();
    // Compared as a whole frame, so header, length and checksum are covered too; later tests look
    // only at the payload through State.
    EXPECT_EQ(Send(kQueryCount),
              (Frames{kOk, {0xAB, 0xCD, 0x06, 0x00, 0x72, 0x11, 0x01, 0x00, 0x8A, 0x00}}));

    const Frames frames = Send(kReadRecord1);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], kOk);
    const Decoded record = Decode(frames[1]);
    EXPECT_EQ(record.code, 0x03);
    // The meter's clock starts at 2023-10-01 08:30:00, the base for the other expected times.
    EXPECT_EQ(record.packedTime, Packed(23, 10, 1, 8, 30, 0));
    EXPECT_EQ(record.statusA, shown.statusA);
    EXPECT_EQ(record.statusB, shown.statusB);
    EXPECT_TRUE(record.Flag(7));
    EXPECT_EQ(record.measure, 0x02);
    EXPECT_EQ(record.range, shown.range);
    EXPECT_EQ(record.main, shown.main);
    EXPECT_EQ(record.mainFormat, shown.mainFormat);
    EXPECT_EQ(record.mainUnit, 0);
    EXPECT_EQ(record.bar, shown.bar);
}

TEST_F(MemoryTest, RecordsWithAuxiliaryAndBarFieldsUseTheShiftedLayout) {
    meter = MakeMeterOnDial(2);
    Store();
    const Frames frames = Send(kReadRecord1);
    ASSERT_EQ(frames.size(), 2u);
    // Offsets count from the start of the frame, AB being byte 0. The size is asserted before the
    // fixed offsets below are read.
    const Bytes& frame = frames[1];
    // aux at 19-24, bar at 25-28, checksum at 29-30
    ASSERT_EQ(frame.size(), 31u);
    EXPECT_EQ(frame[9] & 0x09, 0x09);
    EXPECT_EQ(frame[11], 0x03);
    EXPECT_EQ(frame[24], 18);
    EXPECT_NEAR(SingleAt(frame, 19), 50, 1);
    // The bar repeats the main value, which starts at byte 13, so the two floats must match
    // exactly.
    EXPECT_EQ(SingleAt(frame, 25), SingleAt(frame, 13));
}

TEST_F(MemoryTest, CountsAndReadsUpTo300Records) {
    // More than 255 records make both bytes of the number matter: with the low byte alone, 300
    // would be read as 44.
    Store(300);
    EXPECT_EQ(State(kQueryCount), (Bytes{0x72, 0x11, 0x2C, 0x01}));
    const Frames frames = Send(kReadRecord300);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], kOk);
    EXPECT_EQ(frames[1].at(4), 0x03);
    EXPECT_EQ(Send(ReadRecord(301)), Frames{kNo});
    // Records count from 1, so 0 is refused just like 301, the first number past the end.
    EXPECT_EQ(Send(ReadRecord(0)), Frames{kNo});
}

TEST_F(MemoryTest, DeletingOneRecordMovesTheLaterOnesUp) {
    // Three dial positions give three measure codes, which tell afterwards which record moved
    // where.
    Store();  // V DC
    meter->TurnDial(2);
    Store();  // V~
    meter->TurnDial(5);
    Store();  // Ω
    EXPECT_EQ(Send(kDeleteRecord5), Frames{kNo});
    EXPECT_EQ(Send(DeleteRecord(2)), Frames{kOk});
    EXPECT_EQ(State(kQueryCount), (Bytes{0x72, 0x11, 0x02, 0x00}));
    EXPECT_EQ(Record(1).measure, 0x02);
    // The former record 3 now answers as number 2, and number 3 no longer exists.
    EXPECT_EQ(Record(2).measure, 0x0A);
    EXPECT_EQ(Send(ReadRecord(3)), Frames{kNo});
}

TEST_F(MemoryTest, AFullMemoryRefusesMore) {
    meter = MakeMeter([](StandInMeterOptions& o) { o.memoryCapacity = 2; });
    Store(2);
    EXPECT_EQ(Send(kSaveCurrent), Frames{kNo});
    // A run is refused at its start when the memory is full, not only when its first record falls
    // due.
    EXPECT_EQ(Send(kAutoSave10s60min), Frames{kNo});
    EXPECT_EQ(meter->RecordCount(), 2u);
    EXPECT_EQ(Send(kDeleteAll), Frames{kOk});
    EXPECT_EQ(Send(kSaveCurrent), Frames{kOk});
}

TEST_F(MemoryTest, PreloadedReadingsAreStoredInOrderUpToTheCapacity) {
    meter = MakeMeter([](StandInMeterOptions& o) { o.memoryCapacity = 3; });
    Store();
    std::vector<Reading> readings(4);
    for (size_t i = 0; i < readings.size(); ++i) {
        readings[i].measureCode = 0x02;
        readings[i].rangeCode = 1;
        // Quarters are exact in binary, so the floats can be compared for equality after the round
        // trip.
        readings[i].main = {float(i + 1) / 4, 3, ValueState::Number, 0};
        readings[i].status = kFlagAutoStoring;  // not the reading's: left out
    }
    // One of three places is taken, so two of the four readings fit. Record 2 holds the first
    // (0.25) and record 3 the second (0.5), hence number - 1 below.
    EXPECT_EQ(meter->Preload(readings), 2u);
    EXPECT_EQ(State(kQueryCount), (Bytes{0x72, 0x11, 0x03, 0x00}));
    for (uint16_t number : {2, 3}) {
        const Decoded record = Record(number);
        EXPECT_EQ(record.main, float(number - 1) / 4) << number;
        EXPECT_EQ(record.packedTime, Packed(23, 10, 1, 8, 30, 0)) << number;
        EXPECT_FALSE(record.Flag(1)) << number;
    }
    EXPECT_EQ(Send(ReadRecord(4)), Frames{kNo});
}

TEST_F(MemoryTest, AutomaticStoringRunsOnTheMetersClock) {
    EXPECT_EQ(Send(kAutoSave10s60min), Frames{kOk});
    EXPECT_EQ(State(kMemoryState), (Bytes{0x72, 0x12, 0x01}));  // "Auto Save"
    EXPECT_TRUE(Advance(9999ms).empty());
    EXPECT_EQ(meter->RecordCount(), 0u);
    // The first record falls due one full interval after the start, at exactly 10,000 ms, not at
    // the start itself.
    Advance(1ms);
    EXPECT_EQ(meter->RecordCount(), 1u);
    // A long gap stores what fell due, each record with its own time.
    Advance(25s);
    // The clock now stands at 35 s: records fell due at 10, 20 and 30 s.
    ASSERT_EQ(meter->RecordCount(), 3u);
    for (uint16_t n = 1; n <= 3; ++n) {
        const Decoded record = Record(n);
        EXPECT_EQ(record.packedTime, Packed(23, 10, 1, 8, 30, 10u * n));
        EXPECT_FALSE(record.Flag(1));  // the meter's state, not the reading's
    }

    // The memory belongs to the run: no storing or deleting meanwhile.
    EXPECT_EQ(Send(kSaveCurrent), Frames{kNo});
    EXPECT_EQ(Send(DeleteRecord(1)), Frames{kNo});
    EXPECT_EQ(Send(kDeleteAll), Frames{kNo});
    EXPECT_EQ(meter->RecordCount(), 3u);

    EXPECT_EQ(Send(kCloseAutoSave), Frames{kOk});
    EXPECT_EQ(State(kMemoryState), (Bytes{0x72, 0x12, 0x00}));  // "Free"
    Advance(60s);
    EXPECT_EQ(meter->RecordCount(), 3u);
    // Once the run is closed, the deletion that was refused above is accepted.
    EXPECT_EQ(Send(DeleteRecord(1)), Frames{kOk});
}

TEST_F(MemoryTest, AutomaticStoringEndsAfterItsDuration) {
    EXPECT_EQ(SendPayload({0x0C, 0x01, 0x01, 0x00}), Frames{kOk});  // every second for a minute
    // Stops one second short of the minute, to show that the run is still active at 59 s.
    for (int i = 0; i < 59; ++i) Advance(1s);
    EXPECT_TRUE(meter->AutoStoring());
    Advance(1s);
    // The record due at the very end, at 60 s, is still stored before the run ends.
    EXPECT_EQ(meter->RecordCount(), 60u);
    EXPECT_FALSE(meter->AutoStoring());
    EXPECT_EQ(State(kMemoryState), (Bytes{0x72, 0x12, 0x00}));
    Advance(10s);
    EXPECT_EQ(meter->RecordCount(), 60u);
    EXPECT_FALSE(Start().Flag(1));
}

TEST_F(MemoryTest, AutomaticStoringStopsWhenTheMemoryFills) {
    meter = MakeMeter([](StandInMeterOptions& o) { o.memoryCapacity = 5; });
    SendPayload({0x0C, 0x01, 0x3C, 0x00});
    // Ten records would fall due, but only five fit. The run then ends by itself, without a close
    // command.
    Advance(10s);
    EXPECT_EQ(meter->RecordCount(), 5u);
    EXPECT_FALSE(meter->AutoStoring());
}

TEST_F(MemoryTest, StartingAgainRestartsTheRun) {
    Send(kAutoSave10s60min);
    Advance(8s);
    // Unlike a manual save, a new start is accepted during a run. It replaces the interval and
    // counts from now: 8 s + 5 s = 13 s.
    EXPECT_EQ(SendPayload({0x0C, 0x05, 0x01, 0x00}), Frames{kOk});  // every 5 s now
    Advance(4s);
    EXPECT_EQ(meter->RecordCount(), 0u);  // 12 s after the first start, 4 s after this
    Advance(1s);
    EXPECT_EQ(meter->RecordCount(), 1u);
    EXPECT_EQ(Record(1).packedTime, Packed(23, 10, 1, 8, 30, 13));
}

TEST_F(MemoryTest, SettingTheClockStampsLaterRecords) {
    EXPECT_EQ(Send(kSetClock), Frames{kOk});
    Store();
    Advance(5s);
    Store();
    // The same number that kSetClock carries low byte first, as D8 BC D6 7A.
    EXPECT_EQ(Record(1).packedTime, 0x7AD6BCD8u);  // 2024-03-15 13:45:30
    // The clock runs on from the time it was set to: five seconds later it reads 13:45:35.
    EXPECT_EQ(Record(2).packedTime, Packed(24, 3, 15, 13, 45, 35));
}

TEST_F(MemoryTest, DeviceInfoSendsModelAndIdentity) {
    // The model fills eleven bytes, padded with zeros, followed by the identity as four bytes, low
    // byte first: E9 03 is 03E9 hex, or 1001.
    EXPECT_EQ(State(kDeviceInfo), (Bytes{0x72, 0x16, 'V', 'T', '-', '6', '0', '0', '0', 0, 0, 0, 0,
                                         0xE9, 0x03, 0x00, 0x00}));
    const struct {
        std::string model;
        int32_t identity;
        Bytes payload;
    } cases[] = {
        // Eleven characters at most, without a terminating 00 when all are used.
        {"ABCDEFGHIJKLMN",
         7,
         {0x72, 0x16, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 0x07, 0, 0, 0}},
        {"", -2, {0x72, 0x16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        meter = MakeMeter([&](StandInMeterOptions& o) {
            o.model = c.model;
            o.identity = c.identity;
        });
        EXPECT_EQ(State(kDeviceInfo), c.payload) << c.model;
    }
}

}  // namespace
}  // namespace ohmwise::sim::testing
