/*
 * Checks the calls that read, write, default and reset the chip's configuration block, by looking
 * at both ends: what the caller gets back and which reports reached the virtual chip. Each test
 * starts from a freshly plugged chip and an open handle, and compares the recorded reports with
 * ones built by hand. Opening the handle must send no report, since the tests count reports from
 * zero. Failures are provoked by having the chip refuse one report by number.
 */
#include <cerrno>
#include <cstring>

#include "tests/bridgelib/BriskFixture.h"

namespace ohmwise::bridgelib::testing {
namespace {

// Where each 32-byte part starts; the last one ends at 0x60 + 0x20 = 0x80.
constexpr uint8_t kOffsets[] = {0x00, 0x20, 0x40, 0x60};

// A command report as the chip must see it: 65 bytes, zero where unused.
Bytes CommandReport(uint8_t command, uint8_t offset, const uint8_t* part = nullptr) {
    Bytes report(VirtualBrisk::kReportLength, 0);
    report[1] = command;
    report[2] = offset;
    // Present in every command, even those that carry no part. A part fills bytes 4 to 35, which
    // leaves the last 29 at zero.
    report[3] = 0x20;
    if (part) std::memcpy(report.data() + 4, part, 32);
    return report;
}

BriskConfigBlock Filled(uint8_t value) {
    BriskConfigBlock block;
    std::memset(block.bytes, value, sizeof block.bytes);
    return block;
}

BriskConfigBlock FromChip(const VirtualBrisk::ConfigBlock& config) {
    BriskConfigBlock block;
    std::memcpy(block.bytes, config.data(), config.size());
    return block;
}

bool Same(const BriskConfigBlock& a, const BriskConfigBlock& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

class ChipConfig : public BriskTest {
protected:
    void SetUp() override {
        // The base plugs the chip in, so it has to run before the open. Its TearDown also closes
        // the handle.
        BriskTest::SetUp();
        handle_ = Open();
        ASSERT_NE(handle_, BRISK_INVALID_HANDLE);
    }
    BriskHandle handle_ = BRISK_INVALID_HANDLE;
};

TEST_F(ChipConfig, ReadAsksForTheFourPartsInOrder) {
    // A filler pattern, so that a byte the read failed to fill would show up in the comparison.
    BriskConfigBlock block = Filled(0xEE);
    ASSERT_EQ(BriskGetCFG(handle_, &block), 1);
    EXPECT_TRUE(Same(block, FromChip(chip_->Config())));
    std::vector<Bytes> expected;
    for (uint8_t offset : kOffsets) expected.push_back(CommandReport(0xA0, offset));
    EXPECT_EQ(Outputs(), expected);
}

TEST_F(ChipConfig, WritingBackUnchangedSendsThePartsRead) {
    BriskConfigBlock block;
    ASSERT_EQ(BriskGetCFG(handle_, &block), 1);
    const auto before = chip_->Config();
    // The read's own reports come first in the record; the write's four are found behind them.
    const size_t reads = Outputs().size();
    ASSERT_EQ(BriskSetCFG(handle_, block), 1);
    const auto outputs = Outputs();
    ASSERT_EQ(outputs.size(), reads + 4);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(outputs[reads + i], CommandReport(0xA1, kOffsets[i], block.bytes + kOffsets[i]))
            << i;
    }
    EXPECT_EQ(chip_->Config(), before);
}

// The baud rate sits in bytes 6..9, most significant byte first, and the
// chip runs at what the block says.
TEST_F(ChipConfig, BaudRateIsStoredMostSignificantByteFirst) {
    struct Case {
        uint32_t baud;
        uint8_t bytes[4];
    };
    for (const Case& c :
         {Case{9600, {0x00, 0x00, 0x25, 0x80}}, Case{115200, {0x00, 0x01, 0xC2, 0x00}}}) {
        SCOPED_TRACE(c.baud);
        BriskConfigBlock block;
        ASSERT_EQ(BriskGetCFG(handle_, &block), 1);
        // For 115200 = 0x0001C200, i = 2 shifts by 8 and stores 0xC2 in byte 8.
        for (int i = 0; i < 4; ++i) block.bytes[6 + i] = uint8_t(c.baud >> (24 - 8 * i));
        ASSERT_EQ(BriskSetCFG(handle_, block), 1);
        EXPECT_EQ(chip_->BaudRate(), c.baud);
        BriskConfigBlock reread;
        ASSERT_EQ(BriskGetCFG(handle_, &reread), 1);
        EXPECT_EQ(std::memcmp(reread.bytes + 6, c.bytes, 4), 0);
        EXPECT_TRUE(Same(reread, block));
    }
}

TEST_F(ChipConfig, RefusedArgumentsSendNothing) {
    BriskConfigBlock block = Filled(0xEE);
    errno = 0;
    EXPECT_EQ(BriskGetCFG(BRISK_INVALID_HANDLE, &block), 0);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(BriskGetCFG(handle_, nullptr), 0);
    EXPECT_EQ(BriskSetCFG(BRISK_INVALID_HANDLE, block), 0);
    EXPECT_EQ(BriskSetDEF(BRISK_INVALID_HANDLE), 0);
    EXPECT_EQ(BriskReset(BRISK_INVALID_HANDLE), 0);
    EXPECT_TRUE(Same(block, Filled(0xEE)));
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(ChipConfig, FailedReadLeavesTheCallersBlockAlone) {
    // Numbering starts at 0 and the open sent nothing, so 2 is the part at 0x40. A refused report
    // is not recorded, hence two outputs below, not three.
    RefuseOutput(2);  // the third part's request
    BriskConfigBlock block = Filled(0xEE);
    EXPECT_EQ(BriskGetCFG(handle_, &block), 0);
    EXPECT_TRUE(Same(block, Filled(0xEE)));
    EXPECT_EQ(Outputs().size(), 2u);  // nothing after the failure
}

TEST_F(ChipConfig, FailedWriteKeepsThePartsSentSoFar) {
    const auto factory = chip_->Config();
    RefuseOutput(2);
    EXPECT_EQ(BriskSetCFG(handle_, Filled(0x11)), 0);
    const auto config = chip_->Config();
    for (size_t i = 0; i < VirtualBrisk::kConfigSize; ++i) {
        // Parts 0x00 and 0x20 arrived, so bytes 0 to 0x3F are new and the rest is still factory
        // content.
        EXPECT_EQ(config[i], i < 0x40 ? 0x11 : factory[i]) << i;
    }
    EXPECT_EQ(Outputs().size(), 2u);
}

TEST_F(ChipConfig, DefaultsRestoreTheFactoryBlock) {
    const auto factory = chip_->Config();
    ASSERT_EQ(BriskSetCFG(handle_, Filled(0x22)), 1);
    // Without a real change first, the restore below would prove nothing.
    ASSERT_NE(chip_->Config(), factory);
    EXPECT_EQ(BriskSetDEF(handle_), 1);
    EXPECT_EQ(chip_->Config(), factory);
    EXPECT_EQ(Outputs().back(), CommandReport(0xA2, 0));

    // Nothing was refused so far, so the count of recorded reports is the number of the next one:
    // four writes and one default command make it 5.
    RefuseOutput(Outputs().size());
    EXPECT_EQ(BriskSetDEF(handle_), 0);
}

TEST_F(ChipConfig, ResetSucceedsWhetherOrNotTheCommandWentOut) {
    EXPECT_EQ(BriskReset(handle_), 1);
    EXPECT_EQ(Outputs().back(), CommandReport(0xA3, 0));
    RefuseOutput(Outputs().size());
    EXPECT_EQ(BriskReset(handle_), 1);
    // With the device gone the call still reports success, and it must leave errno untouched.
    chip_->Unplug();
    errno = 0;
    EXPECT_EQ(BriskReset(handle_), 1);
    EXPECT_EQ(errno, 0);
}

// The configuration calls take any open handle of the bus: they do not
// consult the library's registry.
TEST_F(ChipConfig, WorksOnAHandleTheLibraryDidNotOpen) {
    const int raw = bus_->Open("vhid:brisk");
    ASSERT_GE(raw, 0);
    BriskConfigBlock block;
    EXPECT_EQ(BriskGetCFG(raw, &block), 1);
    EXPECT_TRUE(Same(block, FromChip(chip_->Config())));
    // The fixture closes only handles from its own Open, so this one is closed here.
    bus_->Close(raw);
}

}  // namespace
}  // namespace ohmwise::bridgelib::testing
