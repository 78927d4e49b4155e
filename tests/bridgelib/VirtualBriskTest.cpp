// The virtual chip on its own, through the bus: what the library's tests
// rely on it to do.

#include <algorithm>
#include <set>

#include "tests/bridgelib/BriskFixture.h"

namespace ohmwise::bridgelib::testing {
namespace {

// Adds a handle of its own to what BriskTest sets up, so that a test can write hand-built reports
// and read the replies byte for byte. What reached the other end is then checked on meter_ and
// chip_ directly.
class Chip : public BriskTest {
protected:
    void SetUp() override {
        // The base goes first because bus_ is inherited from it, and TearDown closes the handle
        // before the base takes its turn.
        BriskTest::SetUp();
        raw_ = bus_->Open("vhid:brisk");
        // A negative handle means the open failed; the fatal assertion then keeps gtest from
        // running the test body.
        ASSERT_GE(raw_, 0);
    }
    void TearDown() override {
        bus_->Close(raw_);
        BriskTest::TearDown();
    }

    hid::IoResult Send(const Bytes& report) { return bus_->Write(raw_, report, kWait); }
    // Cuts the buffer to the count actually read, so comparing the result with a full report
    // checks the length too. A failed read gives an empty vector, which equals no report.
    Bytes ReadReport() {
        Bytes report(VirtualBrisk::kReportLength);
        const auto io = bus_->Read(raw_, report, kWait);
        if (!io.ok()) return {};
        report.resize(io.count);
        return report;
    }

    static constexpr std::chrono::milliseconds kWait{20};
    int raw_ = -1;
};

// Byte 1 holds the count, the payload starts at byte 2 and the rest stays zero: {1, 2, 3} becomes
// 0, 3, 1, 2, 3, 0 and so on. The copy checks no bounds, so the payload must be at least two bytes
// shorter than a report.
Bytes DataReport(const Bytes& bytes) {
    Bytes report(VirtualBrisk::kReportLength, 0);
    report[1] = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), report.begin() + 2);
    return report;
}

TEST_F(Chip, DescribesItselfAsABriskChip) {
    const auto& info = device_->Info();
    EXPECT_EQ(info.vendorId, 0x1209);
    EXPECT_EQ(info.productId, 0x7A01);
    EXPECT_EQ(info.inputReportLength, 65);
    EXPECT_EQ(info.outputReportLength, 65);
    EXPECT_EQ(info.featureReportLength, 65);
    EXPECT_FALSE(info.numberedReports);
}

TEST_F(Chip, FactoryBlockHoldsTheBaudRateMostSignificantFirst) {
    const auto block = VirtualBrisk::FactoryConfig(115200);
    // 115200 is 0x0001C200, stored in bytes 6 to 9 of the block.
    EXPECT_EQ(Bytes(block.begin() + 6, block.begin() + 10), (Bytes{0x00, 0x01, 0xC2, 0x00}));
    EXPECT_EQ(chip_->BaudRate(), 115200u);
}

TEST_F(Chip, ScrambleNeverLeavesAByteAsItWasAndLosesNone) {
    std::set<uint8_t> images;
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_NE(VirtualBrisk::Scramble(uint8_t(byte)), byte);
        images.insert(VirtualBrisk::Scramble(uint8_t(byte)));
    }
    // The set drops duplicates, so 256 images mean that no two bytes share one.
    EXPECT_EQ(images.size(), 256u);
}

TEST_F(Chip, DataReportsCarryBytesBothWaysAtTheMetersRate) {
    ASSERT_TRUE(Send(DataReport({1, 2, 3})).ok());
    EXPECT_EQ(meter_->Received(), (Bytes{1, 2, 3}));
    // Scripted only after the send, since a data report would already fetch the answer; here Pump
    // has to carry it.
    meter_->Script(Sequence(70));
    chip_->Pump();
    // 70 bytes: a full report of 63, then 7.
    Bytes first = DataReport(Sequence(63));
    EXPECT_EQ(ReadReport(), first);
    EXPECT_EQ(ReadReport(), DataReport(Sequence(7, 64)));
}

// The chip takes the meter's answer while it handles the data report, so a
// read already waiting gets it also without the pump thread.
TEST_F(Chip, DataReportTakesTheMetersAnswerAtOnce) {
    meter_->Script(Sequence(5));
    ASSERT_TRUE(Send(DataReport({1})).ok());
    // An empty transmission shows that the answer had left the meter before any read, and without
    // a call to Pump.
    EXPECT_TRUE(meter_->Transmit({}).empty());  // the chip asked first
    EXPECT_EQ(ReadReport(), DataReport(Sequence(5)));
}

// Byte 0 is the report ID 0, bytes 1..32 the part the last 0xA0 selected,
// the rest zero; a shorter buffer gets the beginning.
TEST_F(Chip, InputReportAnswersWithTheSelectedPart) {
    Bytes select(VirtualBrisk::kReportLength, 0);
    // Selects 0x20 bytes from offset 0x40, that is bytes 64 to 95 of the block, the third part.
    select[1] = 0xA0;
    select[2] = 0x40;
    select[3] = 0x20;
    ASSERT_TRUE(Send(select).ok());
    const auto config = chip_->Config();
    Bytes answer(VirtualBrisk::kReportLength, 0);
    std::copy_n(config.begin() + 0x40, 32, answer.begin() + 1);
    // An exact buffer, a longer one, and two shorter ones, the last with room for the report ID
    // alone.
    for (const size_t length : {VirtualBrisk::kReportLength, size_t(80), size_t(20), size_t(1)}) {
        SCOPED_TRACE(length);
        // The filler shows whether anything was written beyond the returned count.
        Bytes report(length, 0xEE);
        const auto io = bus_->GetInputReport(raw_, report);
        ASSERT_TRUE(io.ok());
        const size_t expected = std::min(length, answer.size());
        ASSERT_EQ(io.count, expected);
        EXPECT_EQ(Bytes(report.begin(), report.begin() + expected),
                  Bytes(answer.begin(), answer.begin() + expected));
        EXPECT_TRUE(std::all_of(report.begin() + expected, report.end(),
                                [](uint8_t b) { return b == 0xEE; }));
    }
}

TEST_F(Chip, AtAnotherRateBytesArriveGarbledBothWays) {
    // Part 0 written back with 9600 baud.
    auto config = chip_->Config();
    const uint8_t baud9600[] = {0x00, 0x00, 0x25, 0x80};
    std::copy(std::begin(baud9600), std::end(baud9600), config.begin() + 6);
    Bytes command(VirtualBrisk::kReportLength, 0);
    command[1] = 0xA1;
    command[3] = 0x20;
    // In a write command the 32 bytes follow the code, offset and length, hence from byte 4. The
    // offset in byte 2 stays 0 for the first part.
    std::copy_n(config.begin(), 32, command.begin() + 4);
    ASSERT_TRUE(Send(command).ok());
    ASSERT_EQ(chip_->BaudRate(), 9600u);

    ASSERT_TRUE(Send(DataReport({0x10, 0x20})).ok());
    // The same mapping applies in both directions, so the expected bytes can be computed with
    // Scramble.
    EXPECT_EQ(meter_->Received(),
              (Bytes{VirtualBrisk::Scramble(0x10), VirtualBrisk::Scramble(0x20)}));
    meter_->Script({0xAB, 0xCD});
    chip_->Pump();
    EXPECT_EQ(ReadReport(),
              DataReport({VirtualBrisk::Scramble(0xAB), VirtualBrisk::Scramble(0xCD)}));
}

TEST_F(Chip, MalformedReportsAreRefused) {
    auto command = [](uint8_t code, uint8_t offset, uint8_t length) {
        Bytes report(VirtualBrisk::kReportLength, 0);
        report[1] = code;
        report[2] = offset;
        report[3] = length;
        return report;
    };
    // Only ten bytes long, so at most eight could follow the count.
    Bytes shortData(10, 0);
    shortData[1] = 20;  // claims more than the report holds
    const Bytes cases[] = {
        command(0xA0, 0x10, 0x20),  // offset not at a part
        command(0xA1, 0x80, 0x20),  // offset past the block
        command(0xA0, 0x00, 0x10),  // wrong part length
        command(0x40, 0x00, 0x00),  // a count no report carries
        command(0xA4, 0x00, 0x20),  // no such command
        shortData,
    };
    // A refusal must also leave no trace: the block is compared with this copy afterwards, and the
    // meter must have received nothing.
    const auto before = chip_->Config();
    for (const Bytes& report : cases) EXPECT_FALSE(Send(report).ok()) << int(report[1]);
    EXPECT_EQ(chip_->Config(), before);
    EXPECT_TRUE(meter_->Received().empty());
}

TEST_F(Chip, BlockSurvivesUnplugging) {
    Bytes command(VirtualBrisk::kReportLength, 0);
    command[1] = 0xA1;
    // 0x60 is the last part, bytes 96 to 127, so the check below can run to the end of the block.
    command[2] = 0x60;
    command[3] = 0x20;
    std::fill_n(command.begin() + 4, 32, 0x77);
    ASSERT_TRUE(Send(command).ok());
    bus_->Close(raw_);
    chip_->Unplug();
    ASSERT_TRUE(chip_->Plug(*bus_));
    // The old handle was closed before unplugging; raw_ takes the new one, which TearDown then
    // closes.
    raw_ = bus_->Open("vhid:brisk");
    const auto config = chip_->Config();
    EXPECT_TRUE(
        std::all_of(config.begin() + 0x60, config.end(), [](uint8_t b) { return b == 0x77; }));
}

}  // namespace
}  // namespace ohmwise::bridgelib::testing
