#pragma once
// The library on the process's bus with a virtual Brisk chip plugged in. The
// meter behind the chip sends exactly what a test scripts, one batch per
// Transmit, and the chip pumps only when read, so every report is known.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bridgelib/BriskDLL.h"
#include "bridgelib/Library.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/MeterLink.h"
#include "sim/chips/VirtualBrisk.h"

namespace ohmwise::bridgelib::testing {

namespace hid = platform::hid;
using sim::chips::VirtualBrisk;
using Bytes = std::vector<uint8_t>;

// Bytes first, first + 1, ... (wrapping at 256).
inline Bytes Sequence(size_t count, uint8_t first = 1) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(first + i);
    return bytes;
}

// A meter at the chip's factory rate that sends scripted batches and keeps
// what it received.
class ScriptedMeter : public sim::MeterLink {
public:
    uint32_t BaudRate() const override { return VirtualBrisk::kFactoryBaudRate; }
    void Receive(std::span<const uint8_t> bytes) override {
        std::lock_guard lock(mutex_);
        received_.insert(received_.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> Transmit(sim::SimClock::time_point) override {
        std::lock_guard lock(mutex_);
        if (batches_.empty()) return {};
        Bytes next = std::move(batches_.front());
        batches_.pop_front();
        return next;
    }

    // Sent by a later Transmit, one batch each.
    void Script(Bytes batch) {
        std::lock_guard lock(mutex_);
        batches_.push_back(std::move(batch));
    }
    Bytes Received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<Bytes> batches_;
    Bytes received_;
};

// A caller's manual-reset event.
class EventFd {
public:
    explicit EventFd(bool set = false) : fd_(::eventfd(set ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventFd() { ::close(fd_); }
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;

    int fd() const { return fd_; }
    bool IsSet() const {
        pollfd entry{fd_, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    }

private:
    int fd_;
};

// Waits for something that another thread brings about; the guard only
// keeps a broken build from hanging.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::seconds guard = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A generic HID device with `dataBytes` data bytes per report each way,
// keeping the output reports it gets.
class RecordingDevice : public hid::VirtualDeviceBehaviour {
public:
    static Bytes Descriptor(uint8_t dataBytes) {
        return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, dataBytes, 0x09,
                0x01, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02, 0x09, 0x03, 0xB1, 0x02,      0xC0};
    }
    hid::IoResult Output(std::span<const uint8_t> report) override {
        std::lock_guard lock(mutex_);
        outputs_.emplace_back(report.begin(), report.end());
        return hid::IoResult::Done(report.size());
    }
    std::vector<Bytes> Outputs() const {
        std::lock_guard lock(mutex_);
        return outputs_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Bytes> outputs_;
};

class BriskTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = std::make_shared<hid::VirtualHidBus>();
        previous_ = hid::InstallBus(bus_);
        meter_ = std::make_shared<ScriptedMeter>();
        VirtualBrisk::Options options;
        options.path = "vhid:brisk";
        options.pumpThread = false;
        options.outputFilter = [this](std::span<const uint8_t> report) { return Filter(report); };
        chip_ = std::make_unique<VirtualBrisk>(meter_, options);
        ASSERT_TRUE(chip_->Plug(*bus_));
        device_ = chip_->Device();
    }

    void TearDown() override {
        for (BriskHandle handle : opened_) BriskCloseDevice(handle);
        chip_.reset();
        hid::InstallBus(previous_);
        // Every test leaves the pool as it found it: no slot leaks.
        const PoolCounts counts = CountSlots();
        EXPECT_EQ(counts.active, 0u);
        EXPECT_EQ(counts.free, kSlotCount);
    }

    // Opens the chip; closed at the end of the test unless the test closed it.
    BriskHandle Open() {
        const BriskHandle handle =
            BriskOpenDevice(VirtualBrisk::kVendorId, VirtualBrisk::kProductId);
        if (handle != BRISK_INVALID_HANDLE) opened_.push_back(handle);
        return handle;
    }

    // Output reports that reached the chip, commands included.
    std::vector<Bytes> Outputs() const {
        std::lock_guard lock(outputsMutex_);
        return outputs_;
    }
    // The chip refuses the output report with this 0-based number.
    void RefuseOutput(size_t number) {
        std::lock_guard lock(outputsMutex_);
        refuse_ = number;
    }

    std::shared_ptr<hid::VirtualHidBus> bus_;
    std::shared_ptr<hid::HidBus> previous_;
    std::shared_ptr<ScriptedMeter> meter_;
    std::unique_ptr<VirtualBrisk> chip_;
    std::shared_ptr<hid::VirtualDevice> device_;
    std::vector<BriskHandle> opened_;

private:
    bool Filter(std::span<const uint8_t> report) {
        std::lock_guard lock(outputsMutex_);
        const size_t number = seen_++;
        if (refuse_ && *refuse_ == number) return false;
        outputs_.emplace_back(report.begin(), report.end());
        return true;
    }

    mutable std::mutex outputsMutex_;
    std::vector<Bytes> outputs_;
    size_t seen_ = 0;
    std::optional<size_t> refuse_;
};

}  // namespace ohmwise::bridgelib::testing
