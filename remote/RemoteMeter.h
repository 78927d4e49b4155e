#pragma once
// A meter that another machine publishes, as a cable to the session: the
// backend of TDeviceModel::DMRemote over a RemoteLink.
//
//   GetDevices  the meters announced online under the subscription
//   OpenChip    watches the meter; its frames payloads fill a queue
//   ReadChip    waits on that queue at most the read time-out and hands
//               the bytes on as a chunk, to the same assembler as a
//               cable's bytes; the meter offline (unplugged, its publisher
//               or the broker away) is Gone, so the session sees it removed
//   WriteChip   publishes the command frame to TOPIC/commands, when the
//               publisher takes commands
//
// The meter list changing is what hot-plug is for a cable: a meter that
// comes online is an arrival, one that goes offline or is no longer
// announced a removal.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "remote/FrameQueue.h"
#include "remote/RemoteLink.h"
#include "transport/Device.h"
#include "transport/ThreadWaker.h"

namespace ohmwise::remote {

class TRemoteMeter : public transport::TDevice {
    Q_OBJECT
public:
    explicit TRemoteMeter(std::shared_ptr<RemoteLink> link);
    ~TRemoteMeter() override;

    std::vector<transport::THIDDeviceInfo> GetDevices() override;
    bool Init() override { return true; }
    // No UART here: only the read time-out counts.
    bool SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) override;
    bool MatchVidPid(const transport::THIDDeviceInfo& info) const override;
    bool RepliesInStep() const override { return false; }

    // Bytes of the watched meter lost because the reads fell behind.
    uint64_t DroppedBytes() const { return queue_ ? queue_->DroppedBytes() : 0; }

protected:
    bool OpenChip(const transport::THIDDeviceInfo& dev) override;
    void CloseChip() override;
    bool ChipOpen() const override { return queue_ != nullptr; }
    transport::TReadResult ReadChip() override;
    bool WriteChip(const uint8_t* Data, int32_t Len) override;

private:
    std::vector<transport::THIDDeviceInfo> OnlineMeters() const;
    // Main thread, after the link said the list changed.
    void MetersChanged();

    std::shared_ptr<RemoteLink> link_;
    // Set while the meter is watched; the watch's handlers hold it too.
    std::shared_ptr<FrameQueue> queue_;
    std::string topic_;
    bool commands_ = false;
    std::chrono::milliseconds readTimeout_{100};
    std::vector<transport::THIDDeviceInfo> listed_;
    transport::ThreadWaker waker_{[this] { MetersChanged(); }};
    uint64_t listening_ = 0;
};

}  // namespace ohmwise::remote
