/*
 * Presents meters announced over a RemoteLink as devices. OpenChip watches a topic and lets the
 * link's handlers fill a FrameQueue, which ReadChip drains; CloseChip ends the watch. List changes
 * arrive separately: the link's listener wakes waker_, and MetersChanged compares the new list
 * with listed_ to report arrivals and removals.
 */
#include "remote/RemoteMeter.h"

#include <algorithm>

#include "remote/FramesPayload.h"
#include "transport/RemoteDevices.h"

namespace ohmwise::remote {

namespace {

using transport::THIDDeviceInfo;
using transport::TReadResult;

// Compares DevicePath alone, so a meter whose other details change is neither an arrival nor a
// removal.
bool Listed(const std::vector<THIDDeviceInfo>& list, const THIDDeviceInfo& info) {
    return std::any_of(list.begin(), list.end(), [&](const THIDDeviceInfo& other) {
        return other.DevicePath == info.DevicePath;
    });
}

}  // namespace

TRemoteMeter::TRemoteMeter(std::shared_ptr<RemoteLink> link)
    : TDevice(0, 0), link_(std::move(link)) {
    // The HID bus's notices are about cables; this backend's come from the
    // meter list.
    FUSBPNPDetector.reset();
    listed_ = OnlineMeters();
    // Runs on the link's thread, so it only wakes; the comparison itself is left to MetersChanged
    // on the main thread.
    listening_ = link_->ListenToMeters([this] { waker_.Wake(); });
    Init();
}

TRemoteMeter::~TRemoteMeter() {
    // Called here because a base destructor no longer reaches this class's CloseChip.
    Close();
    // Must come before the members go, since the listener uses waker_.
    link_->StopListening(listening_);
}

std::vector<THIDDeviceInfo> TRemoteMeter::OnlineMeters() const {
    std::vector<THIDDeviceInfo> list;
    const std::string broker = link_->BrokerName();
    for (const AnnouncedMeter& meter : link_->Meters()) {
        if (!meter.online) continue;
        list.push_back(transport::RemoteDeviceInfo({.broker = broker,
                                                    .topic = meter.topic,
                                                    .serial = meter.serial,
                                                    .cable = meter.cable,
                                                    .program = meter.program,
                                                    .version = meter.version,
                                                    .commands = meter.commands}));
    }
    return list;
}

std::vector<THIDDeviceInfo> TRemoteMeter::GetDevices() {
    return OnlineMeters();
}

bool TRemoteMeter::MatchVidPid(const THIDDeviceInfo& info) const {
    return transport::IsRemote(info);
}

bool TRemoteMeter::SetPortConfig(uint32_t, uint32_t ReadTimeout, uint32_t) {
    readTimeout_ = std::chrono::milliseconds(ReadTimeout);
    return ChipOpen();
}

bool TRemoteMeter::OpenChip(const THIDDeviceInfo& dev) {
    if (!transport::IsRemote(dev)) return false;
    const transport::TRemoteMeterInfo meter = transport::RemoteMeterOf(dev);
    // The handlers share the queue and do not capture this object. It becomes queue_ only once the
    // watch has succeeded, so ChipOpen stays false after a failed open.
    auto queue = std::make_shared<FrameQueue>(true);
    const std::optional<bool> online = link_->Watch(
        meter.topic,
        {.frames = [queue](std::span<const uint8_t> frames) { queue->Push(UsableFrames(frames)); },
         .availability = [queue](bool now) { queue->SetOnline(now); }});
    // Null means no watch was made, so there is nothing to undo; an offline meter has one, which
    // must be ended.
    if (!online) return false;
    if (!*online) {
        // Offline is unplugged: there is nothing to open.
        link_->Unwatch(meter.topic);
        return false;
    }
    queue_ = std::move(queue);
    topic_ = meter.topic;
    commands_ = meter.commands;
    return true;
}

void TRemoteMeter::CloseChip() {
    if (!queue_) return;
    // Unwatch comes first: it needs topic_, and once it returns no handler pushes into the queue.
    link_->Unwatch(topic_);
    queue_.reset();
    topic_.clear();
    commands_ = false;
}

TReadResult TRemoteMeter::ReadChip() {
    size_t count = 0;
    // Takes no more than FReadBuff.Data holds; the rest waits for the next read.
    switch (queue_->Take(FReadBuff.Data, &count, readTimeout_)) {
        case FrameQueue::Taken::Bytes:
            FReadBuff.Len = static_cast<uint32_t>(count);
            return TReadResult::Data;
        case FrameQueue::Taken::Nothing:
            return TReadResult::Nothing;
        case FrameQueue::Taken::Offline:
            return TReadResult::Gone;
    }
    return TReadResult::Failed;
}

bool TRemoteMeter::WriteChip(const uint8_t* Data, int32_t Len) {
    // A publisher that takes no commands would drop them: none is sent.
    if (!commands_ || Len <= 0) return false;
    return link_->SendCommand(topic_, {Data, static_cast<size_t>(Len)});
}

void TRemoteMeter::MetersChanged() {
    // listed_ is updated before any notice goes out, and the loops use local copies, so a nested
    // call that replaces listed_ cannot disturb them. With A and B before and B and C now, A is
    // removed, C arrives and B causes no notice.
    const std::vector<THIDDeviceInfo> before = std::exchange(listed_, OnlineMeters());
    const std::vector<THIDDeviceInfo> now = listed_;
    for (const THIDDeviceInfo& info : before) {
        if (Listed(now, info)) continue;
        // The watched meter's removal is its read's to report, once the
        // frames that came before it are handed on.
        if (queue_ && Actived() && IsActiveDevice(info)) {
            // Marks the queue offline and leaves the notice to ReadChip: with bytes still waiting
            // it returns Data until they are gone, then Gone.
            queue_->SetOnline(false);
            continue;
        }
        DeviceRemoved(info);
    }
    for (const THIDDeviceInfo& info : now) {
        if (!Listed(before, info)) DeviceArrived(info);
    }
}

}  // namespace ohmwise::remote
