/*
 * Drives a simulated USB-to-UART chip through a virtual HID bus, as a host program would, with a
 * fake meter on the serial side. Most tests run without the chip's pump thread and on a hand-set
 * clock, so bytes move only when a test writes or reads a report. A data report goes through the
 * bus to the chip and on to the meter, and the answer comes back as input reports whose first byte
 * is both report ID and data length. The chip must be plugged in, opened and have its UART
 * enabled, with its baud rate equal to the meter's, before bytes pass unchanged. The last fixture
 * keeps the pump thread and real time to check its wake-ups.
 */
#include <gtest/gtest.h>

#include <future>

#include "sim/chips/VirtualCp2110.h"
#include "tests/platform/cp2110/FakeMeters.h"

namespace ohmwise::sim::chips {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
namespace hid = platform::hid;
namespace cp = platform::cp2110;

// The chip as the bus shows it, driven report by report.
class VirtualCp2110Test : public testing::Test {
protected:
    void SetUp() override { Start(std::make_shared<fake::EchoMeter>()); }

    void Start(std::shared_ptr<MeterLink> meter, VirtualCp2110::Options options = {}) {
        options.pumpThread = false;  // the reads pump; no timing involved
        // The chip reads now_ through this on each clock call, so time stands still until a test
        // changes now_.
        options.clock = [this] { return now_; };
        chip_ = std::make_unique<VirtualCp2110>(meter, options);
        meter_ = meter;
        ASSERT_TRUE(chip_->Plug(bus_));
        handle_ = bus_.Open(chip_->Device()->Path());
        ASSERT_GE(handle_, 0);
    }

    // The unchecked cast holds only while Start was given an EchoMeter, as SetUp does; a test that
    // starts another meter must not call this.
    fake::EchoMeter& echo() { return static_cast<fake::EchoMeter&>(*meter_); }

    // The request carries the report ID in byte 0, so length must be at least 1. The result is cut
    // to the count the bus returned, which lets callers compare whole reports.
    Bytes Feature(uint8_t id, size_t length) {
        Bytes report(length);
        report[0] = id;
        const auto result = bus_.GetFeature(handle_, report);
        EXPECT_TRUE(result.ok()) << int(id);
        report.resize(result.count);
        return report;
    }
    hid::HidError SetFeature(Bytes report) { return bus_.SetFeature(handle_, report).error; }

    // Splits data into output reports of a length byte plus up to 63 data bytes; 100 bytes become
    // reports of 63 and 37. Empty data sends nothing.
    void SendData(const Bytes& data) {
        for (size_t at = 0; at < data.size(); at += 63) {
            const size_t n = std::min<size_t>(63, data.size() - at);
            Bytes report = {uint8_t(n)};
            report.insert(report.end(), data.begin() + at, data.begin() + at + n);
            ASSERT_TRUE(bus_.Write(handle_, report, 100ms).ok());
        }
    }

    // Every input report queued now.
    std::vector<Bytes> Reports() {
        // With a zero timeout, the first read that fails ends the loop. An error such as a lost
        // device therefore looks the same here as an empty queue.
        std::vector<Bytes> reports;
        for (;;) {
            Bytes report(64);
            const auto result = bus_.Read(handle_, report, 0ms);
            if (!result.ok()) return reports;
            report.resize(result.count);
            reports.push_back(report);
        }
    }

    // Drops each report's length byte and joins the rest. This empties the queue, so a second call
    // returns only what came in since.
    Bytes ReceivedData() {
        Bytes data;
        for (const Bytes& r : Reports()) data.insert(data.end(), r.begin() + 1, r.end());
        return data;
    }

    // Members are destroyed in reverse order, so chip_ goes first, while the bus it is plugged
    // into and the now_ its clock reads still exist.
    hid::VirtualHidBus bus_;
    SimClock::time_point now_{};
    std::shared_ptr<MeterLink> meter_;
    std::unique_ptr<VirtualCp2110> chip_;
    int handle_ = -1;
};

TEST_F(VirtualCp2110Test, LooksLikeACp2110OnTheBus) {
    const auto list = bus_.Enumerate();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].vendorId, 0x10C4);
    EXPECT_EQ(list[0].productId, 0xEA80);
    EXPECT_EQ(list[0].inputReportLength, 64);
    EXPECT_EQ(list[0].outputReportLength, 64);
    EXPECT_EQ(list[0].featureReportLength, 64);
    EXPECT_TRUE(list[0].numberedReports);
    EXPECT_EQ(Feature(cp::kVersionReport, 3), (Bytes{0x46, 0x0A, 0x01}));
}

TEST_F(VirtualCp2110Test, PowersUpDisabledAt115200) {
    EXPECT_EQ(Feature(cp::kUartEnableReport, 2), (Bytes{0x41, 0x00}));
    // 115200 = 0x0001C200, big-endian; no parity, no flow control, 8 data bits, short stop.
    EXPECT_EQ(Feature(cp::kUartConfigReport, 9),
              (Bytes{0x50, 0x00, 0x01, 0xC2, 0x00, 0x00, 0x00, 0x03, 0x00}));
}

TEST_F(VirtualCp2110Test, DisabledUartPassesNothing) {
    // SendData asserts that the write itself succeeds: a disabled UART accepts the report, but its
    // bytes neither reach the meter nor come back.
    SendData({1, 2, 3});
    EXPECT_TRUE(echo().Received().empty());
    EXPECT_TRUE(Reports().empty());
}

TEST_F(VirtualCp2110Test, WrongBaudRateGarblesBothWays) {
    ASSERT_EQ(SetFeature({0x41, 0x01}), hid::HidError::None);
    // No configuration report was sent, so the chip is still at its power-up 115200 baud, which is
    // not the meter's rate. The bytes are scrambled once on the way out and again when the echo
    // returns.
    SendData({0xAB, 0xCD, 0x04});
    const Bytes once = {VirtualCp2110::Scramble(0xAB), VirtualCp2110::Scramble(0xCD),
                        VirtualCp2110::Scramble(0x04)};
    EXPECT_EQ(echo().Received(), once);
    Bytes twice;
    for (uint8_t b : once) twice.push_back(VirtualCp2110::Scramble(b));
    EXPECT_EQ(ReceivedData(), twice);
}

TEST_F(VirtualCp2110Test, MatchingBaudRatePassesBytesInReportsOfAtMost63) {
    ASSERT_EQ(SetFeature({0x41, 0x01}), hid::HidError::None);
    ASSERT_EQ(SetFeature({0x50, 0x00, 0x00, 0x25, 0x80, 0x00, 0x00, 0x03, 0x00}),
              hid::HidError::None);  // 9600
    Bytes data(100);
    // Each value equals its position, so lost or reordered bytes show up. The second report must
    // start with 63, the first value that did not fit in the first report.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    SendData(data);
    EXPECT_EQ(echo().Received(), data);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].size(), 64u);
    EXPECT_EQ(reports[0][0], 63);
    EXPECT_EQ(reports[1].size(), 38u);
    EXPECT_EQ(reports[1][0], 37);
    EXPECT_EQ(reports[1][1], 63);
}

// The chip takes the meter's answer while it handles the data report, so a
// read already waiting gets it also without the pump thread.
TEST_F(VirtualCp2110Test, DataReportTakesTheMetersAnswerAtOnce) {
    ASSERT_EQ(SetFeature({0x41, 0x01}), hid::HidError::None);
    ASSERT_EQ(SetFeature({0x50, 0x00, 0x00, 0x25, 0x80, 0x00, 0x00, 0x03, 0x00}),
              hid::HidError::None);  // 9600
    SendData({7, 8, 9});
    // This check must come before ReceivedData: without a pump thread the reads also fetch from
    // the meter, and would hide a chip that had not done so during the write.
    EXPECT_TRUE(echo().Transmit(now_).empty());  // the chip asked first
    EXPECT_EQ(ReceivedData(), (Bytes{7, 8, 9}));
}

// A feature request gets the report's bytes as far as the buffer holds them,
// and no more than the report has.
TEST_F(VirtualCp2110Test, FeatureAnswersFitTheBuffer) {
    const Bytes version = {cp::kVersionReport, cp::kPartCp2110, 0x01};
    // Covers a buffer shorter than, equal to and longer than the 3-byte report; the expected sizes
    // are 1, 2, 3 and 3.
    for (const size_t length : {size_t(1), size_t(2), size_t(3), size_t(10)}) {
        SCOPED_TRACE(length);
        const size_t expected = std::min(length, version.size());
        EXPECT_EQ(Feature(cp::kVersionReport, length),
                  Bytes(version.begin(), version.begin() + expected));
    }
}

TEST_F(VirtualCp2110Test, RefusesConfigurationsOutsideItsLimits) {
    // The parity and stop-bit rows use 9600 baud, a rate the chip accepts in other tests, so a
    // refusal there comes from the field being tested.
    const std::vector<Bytes> bad = {
        {0x50, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x03, 0x00},  // 100 baud
        {0x50, 0x00, 0x0F, 0x42, 0x41, 0x00, 0x00, 0x03, 0x00},  // 1,000,001 baud
        {0x50, 0x00, 0x07, 0xA1, 0x21, 0x00, 0x00, 0x01, 0x00},  // 500,001 with 6 data bits
        {0x50, 0x00, 0x00, 0x25, 0x80, 0x05, 0x00, 0x03, 0x00},  // parity 5
        {0x50, 0x00, 0x00, 0x25, 0x80, 0x00, 0x00, 0x03, 0x02},  // stop bits 2
        {0x50, 0x00, 0x00, 0x25},                                // short report
    };
    for (const Bytes& report : bad) {
        EXPECT_NE(SetFeature(report), hid::HidError::None);
    }
    // A refused report must change nothing, so the power-up rate still stands after all the
    // attempts.
    EXPECT_EQ(chip_->Config().baudRate, 115200u);
}

TEST_F(VirtualCp2110Test, UnplugAndReplugIsAFreshPowerOn) {
    ASSERT_EQ(SetFeature({0x41, 0x01}), hid::HidError::None);
    chip_->Unplug();
    Bytes report(64);
    EXPECT_EQ(bus_.Read(handle_, report, 0ms).error, hid::HidError::Gone);
    EXPECT_TRUE(bus_.Enumerate().empty());
    ASSERT_TRUE(chip_->Plug(bus_));
    // Plugging in an already plugged chip is refused, and the device count below shows that it
    // adds no second entry.
    EXPECT_FALSE(chip_->Plug(bus_));
    // The UART was on before the unplug, so finding it off proves that the state was reset.
    // handle_ still belongs to the earlier connection.
    EXPECT_FALSE(chip_->UartEnabled());
    EXPECT_EQ(bus_.Enumerate().size(), 1u);
}

TEST(VirtualCp2110Pacing, MeterOutputFollowsTheChipsClock) {
    hid::VirtualHidBus bus;
    SimClock::time_point now{};
    // Starting at 9600 baud saves the configuration report. The clock refers to the local now,
    // which is declared before the chip and so outlives it.
    VirtualCp2110 chip(
        std::make_shared<fake::TickerMeter>(),
        {.initialBaudRate = 9600, .pumpThread = false, .clock = [&] { return now; }});
    ASSERT_TRUE(chip.Plug(bus));
    const int handle = bus.Open(chip.Device()->Path());
    const Bytes enable = {0x41, 0x01};
    ASSERT_TRUE(bus.SetFeature(handle, enable).ok());

    Bytes report(64);
    EXPECT_EQ(bus.Read(handle, report, 0ms).error, hid::HidError::TimedOut);  // starts the clock
    now += 35ms;
    auto result = bus.Read(handle, report, 0ms);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(std::string(report.begin() + 1, report.begin() + result.count), "012");
    // One report brings the seven digits left over, continuing from 3 with none lost or repeated.
    now += 1s;
    result = bus.Read(handle, report, 0ms);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(std::string(report.begin() + 1, report.begin() + result.count), "3456789");
}

// Sends a 't' every 200 ms from its first Transmit on, and says when the
// next one is due (at once before it has started).
class DueMeter : public MeterLink {
public:
    uint32_t BaudRate() const override { return 9600; }
    void Receive(std::span<const uint8_t>) override {}
    std::vector<uint8_t> Transmit(SimClock::time_point now) override {
        if (!due_) {
            // The first call only sets the schedule, so the first 't' is due a full 200 ms later.
            due_ = now + kPeriod;
            return {};
        }
        if (now < *due_) return {};
        *due_ = now + kPeriod;
        return {'t'};
    }
    std::optional<SimClock::time_point> NextDue() const override {
        // Before the start this gives the clock's epoch, a time already past, so the pump calls
        // Transmit at once and the schedule begins.
        return due_.value_or(SimClock::time_point{});
    }

private:
    static constexpr auto kPeriod = 200ms;
    std::optional<SimClock::time_point> due_;
};

// The pump's own turn is an hour here: only the meter's schedule can wake
// it while the host waits in a read.
class VirtualCp2110Pump : public testing::Test {
protected:
    void Start(std::shared_ptr<MeterLink> meter) {
        // The pump thread and clock keep their defaults, so this fixture runs in real time. The
        // baud rate matches DueMeter's, which keeps the 't' unscrambled.
        chip_ = std::make_unique<VirtualCp2110>(
            std::move(meter), VirtualCp2110::Options{.initialBaudRate = 9600, .pumpInterval = 1h});
        ASSERT_TRUE(chip_->Plug(bus_));
        handle_ = bus_.Open(chip_->Device()->Path());
        ASSERT_GE(handle_, 0);
        ASSERT_TRUE(bus_.SetFeature(handle_, Bytes{0x41, 0x01}).ok());  // UART on
    }
    std::future<Bytes> ReadOnce() {
        return std::async(std::launch::async, [this] {
            Bytes report(64);
            // Five seconds is far more than the meter's 200 ms and far less than the pump's hour,
            // so a missed wake-up ends as an empty result instead of a hang.
            const auto result = bus_.Read(handle_, report, 5s);
            report.resize(result.ok() ? result.count : 0);
            return report;
        });
    }

    hid::VirtualHidBus bus_;
    std::unique_ptr<VirtualCp2110> chip_;
    int handle_ = -1;
};

TEST_F(VirtualCp2110Pump, WakesWhenTheMetersNextReadingIsDue) {
    Start(std::make_shared<DueMeter>());
    EXPECT_EQ(ReadOnce().get(), (Bytes{1, 't'}));
}

}  // namespace
}  // namespace ohmwise::sim::chips
