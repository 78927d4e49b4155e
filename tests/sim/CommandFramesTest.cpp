// Every command frame the console sends, typed byte for byte from the
// protocol description, and what the meter answers to it.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

#include "tests/sim/MeterFixture.h"

namespace ohmwise::sim::testing {
namespace {

// Checks a simulated meter from the outside: bytes go in, and the tests compare the frames that
// come back. The catalogue is first matched against the frame builder, so later tests can mix
// typed frames with built ones. Three outcomes are kept apart: a well-formed command the meter
// cannot carry out gets kNo, a malformed payload gets kEr, and bytes that form no valid frame get
// nothing. The fixture's meter holds the state, so tests replace it when one case must not affect
// the next.
struct NamedFrame {
    const char* name;
    Bytes frame;
};

// Each frame is AB CD, a length (LE16), the payload and a checksum (LE16). The length counts the
// payload plus the two checksum bytes, and the checksum sums the length and payload bytes without
// AB CD. For "relative 1.5", the payload 04 01 00 00 C0 3F has six bytes, so the length is 08, and
// 08 + 04 + 01 + C0 + 3F = 010C goes out as 0C 01. Values are little-endian too: 00 00 C0 3F is
// the float 1.5, and 40 9C is 40000.
const NamedFrame kCatalogue[] = {
    {"start stream", {0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x0F, 0x00}},
    {"pause stream", {0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x00, 0x0E, 0x00}},
    {"hold", {0xAB, 0xCD, 0x04, 0x00, 0x07, 0x5A, 0x65, 0x00}},
    {"Hz%", {0xAB, 0xCD, 0x04, 0x00, 0x03, 0x5A, 0x61, 0x00}},
    {"peak enter", {0xAB, 0xCD, 0x04, 0x00, 0x06, 0x01, 0x0B, 0x00}},
    {"peak leave", {0xAB, 0xCD, 0x04, 0x00, 0x06, 0x00, 0x0A, 0x00}},
    {"max/min enter", {0xAB, 0xCD, 0x04, 0x00, 0x05, 0x01, 0x0A, 0x00}},
    {"max/min leave", {0xAB, 0xCD, 0x04, 0x00, 0x05, 0x00, 0x09, 0x00}},
    {"auto range", {0xAB, 0xCD, 0x04, 0x00, 0x02, 0x00, 0x06, 0x00}},
    {"quit relative", {0xAB, 0xCD, 0x04, 0x00, 0x04, 0x00, 0x08, 0x00}},
    {"save current", {0xAB, 0xCD, 0x04, 0x00, 0x0B, 0x5A, 0x69, 0x00}},
    {"close auto save", {0xAB, 0xCD, 0x04, 0x00, 0x0D, 0x5A, 0x6B, 0x00}},
    {"query count", {0xAB, 0xCD, 0x04, 0x00, 0x11, 0x5A, 0x6F, 0x00}},
    {"memory state", {0xAB, 0xCD, 0x04, 0x00, 0x12, 0x5A, 0x70, 0x00}},
    {"device info", {0xAB, 0xCD, 0x04, 0x00, 0x16, 0x5A, 0x74, 0x00}},
    {"relative 1.5", {0xAB, 0xCD, 0x08, 0x00, 0x04, 0x01, 0x00, 0x00, 0xC0, 0x3F, 0x0C, 0x01}},
    {"relative -2.5", {0xAB, 0xCD, 0x08, 0x00, 0x04, 0x01, 0x00, 0x00, 0x20, 0xC0, 0xED, 0x00}},
    {"pulse 1000 Hz 50 %",
     {0xAB, 0xCD, 0x0B, 0x00, 0x14, 0x00, 0x00, 0x7A, 0x44, 0x00, 0x00, 0x48, 0x42, 0x67, 0x01}},
    {"clock 2024-03-15 13:45:30",
     {0xAB, 0xCD, 0x07, 0x00, 0x15, 0xD8, 0xBC, 0xD6, 0x7A, 0x00, 0x03}},
    {"auto save 10 s 60 min", {0xAB, 0xCD, 0x06, 0x00, 0x0C, 0x0A, 0x3C, 0x00, 0x58, 0x00}},
    {"auto save 240 s 40000 min", {0xAB, 0xCD, 0x06, 0x00, 0x0C, 0xF0, 0x40, 0x9C, 0xDE, 0x01}},
    {"range 1", {0xAB, 0xCD, 0x04, 0x00, 0x02, 0x01, 0x07, 0x00}},
    {"range 2", {0xAB, 0xCD, 0x04, 0x00, 0x02, 0x02, 0x08, 0x00}},
    {"range 3", {0xAB, 0xCD, 0x04, 0x00, 0x02, 0x03, 0x09, 0x00}},
    {"range 4", {0xAB, 0xCD, 0x04, 0x00, 0x02, 0x04, 0x0A, 0x00}},
    {"range 5", {0xAB, 0xCD, 0x04, 0x00, 0x02, 0x05, 0x0B, 0x00}},
    {"range 6", {0xAB, 0xCD, 0x04, 0x00, 0x02, 0x06, 0x0C, 0x00}},
    {"range 7", {0xAB, 0xCD, 0x04, 0x00, 0x02, 0x07, 0x0D, 0x00}},
    {"range 8", {0xAB, 0xCD, 0x04, 0x00, 0x02, 0x08, 0x0E, 0x00}},
    {"read record 1", {0xAB, 0xCD, 0x05, 0x00, 0x0E, 0x01, 0x00, 0x14, 0x00}},
    {"read record 12", {0xAB, 0xCD, 0x05, 0x00, 0x0E, 0x0C, 0x00, 0x1F, 0x00}},
    {"read record 300", {0xAB, 0xCD, 0x05, 0x00, 0x0E, 0x2C, 0x01, 0x40, 0x00}},
    {"delete record 5", {0xAB, 0xCD, 0x05, 0x00, 0x0F, 0x05, 0x00, 0x19, 0x00}},
    {"delete record 0", {0xAB, 0xCD, 0x05, 0x00, 0x0F, 0x00, 0x00, 0x14, 0x00}},
};

// Names are compared exactly, by content rather than by pointer, and the first match wins. An
// unknown name throws, so a mistyped case fails instead of sending nothing. The reference points
// into the static catalogue and stays valid throughout the tests.
const Bytes& Frame(const char* name) {
    for (const auto& entry : kCatalogue) {
        if (std::string_view(entry.name) == name) return entry.frame;
    }
    throw std::invalid_argument(name);
}

// The word 5AA5 goes low byte first; 05 + 10 + A5 + 5A = 0114.
const Bytes kDeleteAll{0xAB, 0xCD, 0x05, 0x00, 0x10, 0xA5, 0x5A, 0x14, 0x01};

TEST(CommandFrames, CatalogueFramesAreWhatOurFrameBuilderMakes) {
    for (const auto& entry : kCatalogue) {
        // Drops AB CD and the length in front and the checksum behind, so the builder has to work
        // out all six bytes again.
        const Bytes payload(entry.frame.begin() + 4, entry.frame.end() - 2);
        EXPECT_EQ(link::BuildFrame(payload), entry.frame) << entry.name;
    }
    EXPECT_EQ(link::BuildFrame({0x10, 0xA5, 0x5A}), kDeleteAll);
}

using Commands = MeterTest;

// Runs catalogue commands on a chosen dial position, because the same frame can be accepted or
// refused depending on the function: "range 5" gets kNo on dial 3 but kOk once capacitance is
// selected on dial 5.
TEST_F(Commands, CatalogueCommandsGetTheirAnswers) {
    // Queries answer "OK" and then their device-state frame, typed here in
    // full: 72 11 count (LE16), 72 12 state.
    const Bytes countZero{0xAB, 0xCD, 0x06, 0x00, 0x72, 0x11, 0x00, 0x00, 0x89, 0x00};
    // The checksum equals the one above by coincidence: 06 + 72 + 11 and 05 + 72 + 12 both give
    // 89.
    const Bytes memoryFree{0xAB, 0xCD, 0x05, 0x00, 0x72, 0x12, 0x00, 0x89, 0x00};
    const Bytes selectCapacitance = link::BuildFrame({0x01, 0x0B});
    const struct {
        const char* command;
        int dial;
        // Frames sent before the command under test; each must itself be answered with a single
        // kOk.
        std::vector<Bytes> setup;
        Frames answer;  // an empty frame stands for any live reading
    } cases[] = {
        {"start stream", 3, {}, {kOk, {}}},
        {"pause stream", 3, {}, {kOk}},
        {"hold", 3, {}, {kOk}},
        {"Hz%", 6, {}, {kOk}},
        {"Hz%", 3, {}, {kNo}},  // the key works in the frequency function only
        {"peak enter", 3, {}, {kOk}},
        {"peak leave", 3, {}, {kOk}},
        {"max/min enter", 3, {}, {kOk}},
        {"max/min leave", 3, {}, {kOk}},
        {"auto range", 3, {}, {kOk}},
        {"quit relative", 3, {}, {kOk}},
        {"save current", 3, {}, {kOk}},
        {"close auto save", 3, {}, {kOk}},
        {"query count", 3, {}, {kOk, countZero}},
        {"memory state", 3, {}, {kOk, memoryFree}},
        {"relative 1.5", 3, {}, {kOk}},
        {"relative -2.5", 3, {}, {kOk}},
        {"pulse 1000 Hz 50 %", 9, {}, {kOk}},
        {"clock 2024-03-15 13:45:30", 3, {}, {kOk}},
        {"auto save 10 s 60 min", 3, {}, {kOk}},
        {"auto save 240 s 40000 min", 3, {}, {kOk}},
        // V DC has four ranges, capacitance eight.
        {"range 1", 3, {}, {kOk}},
        {"range 4", 3, {}, {kOk}},
        {"range 5", 3, {}, {kNo}},
        {"range 8", 3, {}, {kNo}},
        {"range 8", 5, {selectCapacitance}, {kOk}},
        {"range 5", 5, {selectCapacitance}, {kOk}},
        // An empty memory has no record to read or delete; record 0 never exists.
        {"read record 1", 3, {}, {kNo}},
        {"read record 12", 3, {}, {kNo}},
        {"read record 300", 3, {}, {kNo}},
        {"delete record 5", 3, {}, {kNo}},
        {"delete record 0", 3, {kSaveCurrent}, {kNo}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " on dial " + std::to_string(c.dial));
        // A new meter for each case, so a hold, a range or a saved record from one row cannot
        // change the answer of the next.
        meter = MakeMeterOnDial(c.dial);
        for (const Bytes& frame : c.setup) EXPECT_EQ(Send(frame), Frames{kOk});
        const Frames answer = Send(Frame(c.command));
        // The sizes must match before the loop indexes both lists, hence ASSERT. A mismatch ends
        // the whole test, leaving the remaining rows unchecked.
        ASSERT_EQ(answer.size(), c.answer.size());
        for (size_t i = 0; i < answer.size(); ++i) {
            if (c.answer[i].empty()) {
                // Index 4 is the first payload byte, after AB CD and the length. Only this code is
                // checked, since the rest of a live reading is not fixed here.
                EXPECT_EQ(answer[i].at(4), 0x02);
            } else {
                EXPECT_EQ(answer[i], c.answer[i]);
            }
        }
    }
}

// Saves a record first so that the count shows whether a delete took effect: refused words must
// leave it at 1, the right one must bring it to 0.
TEST_F(Commands, DeleteAllNeedsTheMetersWord) {
    Send(kSaveCurrent);
    EXPECT_EQ(Send(link::BuildFrame({0x10, 0x5A, 0xA5})), Frames{kNo});  // bytes swapped
    EXPECT_EQ(Send(link::BuildFrame({0x10, 0x00, 0x00})), Frames{kNo});
    EXPECT_EQ(meter->RecordCount(), 1u);
    EXPECT_EQ(Send(kDeleteAll), Frames{kOk});
    EXPECT_EQ(meter->RecordCount(), 0u);

    // A meter with another word refuses the default one.
    meter = MakeMeter([](StandInMeterOptions& o) { o.deleteAllWord = 0x1234; });
    Send(kSaveCurrent);
    EXPECT_EQ(Send(kDeleteAll), Frames{kNo});
    EXPECT_EQ(meter->RecordCount(), 1u);
    // 0x1234 travels low byte first, as 34 12.
    EXPECT_EQ(Send(link::BuildFrame({0x10, 0x34, 0x12})), Frames{kOk});
    EXPECT_EQ(meter->RecordCount(), 0u);
}

// The framing is valid here and only the payload is wrong, which is why an answer is expected at
// all. All rows go to the same meter, so the reading at the end covers their combined effect.
TEST_F(Commands, MalformedCommandsGetEr) {
    // The clock rows depend on the bit packing. From the top bit down, the little-endian word
    // holds second (6 bits), minute (6), hour (5), day (5), month (4) and year since 2000 (6). D8
    // BC D6 7A is 7AD6BCD8, or 30, 45, 13, 15, 3, 24. The bad rows alter only the date: 58 BF
    // gives month 13, and 98 F8 gives day 30 of month 2.
    const struct {
        const char* what;
        Bytes payload;
    } cases[] = {
        {"code 08, never used", {0x08, 0x5A}},
        {"code 09, never used", {0x09, 0x5A}},
        {"code 13, never used", {0x13, 0x5A}},
        {"code 00", {0x00}},
        {"a reply code", {0x72, 0x11}},
        {"key without parameter", {0x11}},
        {"key with a second byte", {0x11, 0x5A, 0x00}},
        {"key parameter not 5A", {0x07, 0x00}},
        {"stream switch 02", {0x0A, 0x02}},
        {"max/min switch FF", {0x05, 0xFF}},
        {"peak switch 02", {0x06, 0x02}},
        {"relative without value", {0x04, 0x01}},
        {"relative leave with a value", {0x04, 0x00, 0x00, 0x00, 0xC0, 0x3F}},
        {"relative sub-command 02", {0x04, 0x02, 0x00, 0x00, 0xC0, 0x3F}},
        {"relative NaN", {0x04, 0x01, 0x00, 0x00, 0xC0, 0x7F}},
        {"relative infinity", {0x04, 0x01, 0x00, 0x00, 0x80, 0x7F}},
        {"function 10 (no such function)", {0x01, 0x10}},
        {"function 1F", {0x01, 0x1F}},
        {"function 00", {0x01, 0x00}},
        {"function without code", {0x01}},
        {"range 9", {0x02, 0x09}},
        {"read with one byte", {0x0E, 0x01}},
        {"delete with three bytes", {0x0F, 0x01, 0x00, 0x00}},
        {"delete all with one byte", {0x10, 0xA5}},
        {"auto save interval 0", {0x0C, 0x00, 0x3C, 0x00}},
        {"auto save duration 0", {0x0C, 0x0A, 0x00, 0x00}},
        {"auto save short", {0x0C, 0x0A, 0x3C}},
        {"pulse frequency 0", {0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x42}},
        {"pulse frequency negative", {0x14, 0x00, 0x00, 0x7A, 0xC4, 0x00, 0x00, 0x48, 0x42}},
        {"pulse duty 150", {0x14, 0x00, 0x00, 0x7A, 0x44, 0x00, 0x00, 0x16, 0x43}},
        {"pulse duty 0", {0x14, 0x00, 0x00, 0x7A, 0x44, 0x00, 0x00, 0x00, 0x00}},
        {"pulse short", {0x14, 0x00, 0x00, 0x7A, 0x44}},
        {"clock month 13", {0x15, 0x58, 0xBF, 0xD6, 0x7A}},
        {"clock 30 February", {0x15, 0x98, 0xF8, 0xD6, 0x7A}},
        {"clock short", {0x15, 0xD8, 0xBC, 0xD6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendPayload(c.payload), Frames{kEr}) << c.what;
    }
    // None of them changed anything a reading shows.
    const Decoded reading = Start();
    EXPECT_EQ(reading.measure, 0x02);
    EXPECT_EQ(reading.statusA & 0xF0, 0);
    EXPECT_TRUE(reading.Flag(8));
}

// Each kind of noise is followed by a good frame, which must still be answered. The hard cases end
// in something that looks like a start: a lone AB just before the real AB CD, a length of FFFF
// that would swallow what follows, or a bare AB CD after which the next frame's own AB CD would be
// read as the length CDAB.
TEST_F(Commands, LinkNoiseGetsNoAnswerAndDoesNotBlockTheNextFrame) {
    const struct {
        const char* what;
        Bytes noise;
    } cases[] = {
        {"stray bytes", {0x12, 0x34, 0xCD, 0x00, 0xAB}},
        {"wrong checksum", {0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x10, 0x00}},
        {"checksum high byte wrong", {0xAB, 0xCD, 0x04, 0x00, 0x0A, 0x01, 0x0F, 0x01}},
        {"no payload", {0xAB, 0xCD, 0x02, 0x00, 0x02, 0x00}},
        {"absurd length", {0xAB, 0xCD, 0xFF, 0xFF, 0x00}},
        {"header only", {0xAB, 0xCD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with an empty receive buffer, so leftovers from the previous noise play no part.
        meter = MakeMeter();
        meter->Receive(c.noise);
        EXPECT_TRUE(meter->Transmit(now).empty());
        EXPECT_EQ(Send(kHold), Frames{kOk});
        // Both checksum rows carry the start-stream payload, so a meter that ignored either
        // checksum byte would be streaming now.
        EXPECT_FALSE(meter->Streaming());
    }
}

TEST_F(Commands, FrameSplitAcrossReceivesIsAnsweredOnceWhole) {
    // Stops one byte short of the end. Transmitting after each byte shows that a partial frame is
    // kept across calls and draws no early answer.
    for (size_t i = 0; i + 1 < kStartStream.size(); ++i) {
        meter->Receive(std::span(&kStartStream[i], 1));
        EXPECT_TRUE(meter->Transmit(now).empty()) << "after byte " << i;
    }
    meter->Receive(std::span(&kStartStream.back(), 1));
    const Frames answer = SplitFrames(meter->Transmit(now));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0], kOk);
    EXPECT_EQ(answer[1].at(4), 0x02);

    // Three uneven chunks between two transmissions.
    const Bytes frame = kQueryCount;
    // The first cut falls between AB and CD, the second inside the payload. The stream started
    // above was not paused, but the time has not moved, so exactly two frames are expected, with
    // no further reading among them.
    meter->Receive(std::span(frame).first(1));
    meter->Receive(std::span(frame).subspan(1, 4));
    EXPECT_TRUE(meter->Transmit(now).empty());
    meter->Receive(std::span(frame).subspan(5));
    const Frames count = SplitFrames(meter->Transmit(now));
    ASSERT_EQ(count.size(), 2u);
    EXPECT_EQ(count[0], kOk);
    EXPECT_EQ(count[1].at(4), 0x72);
}

// One receive can hold several frames. Four answers come from three commands because the count
// query yields both kOk and its data frame, and the refused middle frame must not stop the one
// behind it.
TEST_F(Commands, FramesInOneChunkAreAnsweredInOrder) {
    Bytes chunk = {0x00, 0x11};  // noise ahead of them
    for (const Bytes* f : {&kHold, &kEr, &kQueryCount})
        chunk.insert(chunk.end(), f->begin(), f->end());
    const Frames answer = Send(chunk);
    // Hold: OK. The echoed "ER" frame is command 01 with two parameters: ER.
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_EQ(answer[0], kOk);
    EXPECT_EQ(answer[1], kEr);
    EXPECT_EQ(answer[2], kOk);
    EXPECT_EQ(answer[3].at(4), 0x72);
}

// A meter that was never told to stream stays silent even as time passes. The baud rate is 9600
// unless the options say otherwise.
TEST_F(Commands, NothingIsSentUnasked) {
    EXPECT_TRUE(Advance(10s).empty());
    EXPECT_EQ(meter->BaudRate(), 9600u);
    EXPECT_EQ(MakeMeter([](StandInMeterOptions& o) { o.baudRate = 19200; })->BaudRate(), 19200u);
}

}  // namespace
}  // namespace ohmwise::sim::testing
