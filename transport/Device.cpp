#include "transport/Device.h"

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace ohmwise::transport {

namespace {
// How long the read thread waits after a read that could not be made: the
// device not yet configured, a refused read, a device that is gone.
constexpr auto kIdleReadPause = std::chrono::milliseconds(10);
// How often a disposal waits for a call into the object to unwind.
constexpr int kDisposeRetryMs = 10;
}  // namespace

void DisposeWhenIdle(std::shared_ptr<void> object, std::function<bool()> busy) {
    QTimer::singleShot(
        0, QCoreApplication::instance(), [object = std::move(object), busy]() mutable {
            if (busy && busy()) {
                QTimer::singleShot(kDisposeRetryMs, QCoreApplication::instance(),
                                   [object = std::move(object), busy]() mutable {
                                       DisposeWhenIdle(std::move(object), std::move(busy));
                                   });
                return;
            }
            object.reset();
        });
}

// --- TReadThread -------------------------------------------------------------

TReadThread::TReadThread(TDevice* Device) : FDevice(Device) {}

TReadThread::~TReadThread() {
    Terminate();
    WaitFor();
}

void TReadThread::Start() {
    sync_.WorkerStarting();
    thread_ = std::thread([this] { Execute(); });
}

void TReadThread::Terminate() {
    {
        std::lock_guard lock(pauseMutex_);
        terminated_.store(true);
    }
    pauseWake_.notify_all();
}

void TReadThread::WaitFor() {
    if (!thread_.joinable()) return;
    sync_.WaitForWorker();
    thread_.join();
}

void TReadThread::Retire(std::unique_ptr<TReadThread> thread) {
    thread->Terminate();
    thread->sync_.ReleaseCurrentCall();
    // The hand-over still running on the main thread belongs to this object:
    // it may only go once that call has unwound, also when a nested event
    // loop runs inside the call.
    std::shared_ptr<TReadThread> shared(std::move(thread));
    TReadThread* raw = shared.get();
    DisposeWhenIdle(std::move(shared), [raw] { return raw->HandingOver(); });
}

void TReadThread::Pause() {
    std::unique_lock lock(pauseMutex_);
    pauseWake_.wait_for(lock, kIdleReadPause, [this] { return terminated_.load(); });
}

void TReadThread::Execute() {
    // The pace is the chip's read time-out; a read that cannot be made waits
    // a little instead, so a device not yet configured or gone costs no CPU.
    bool goneReported = false;
    while (!Terminated()) {
        switch (FDevice->ReadStep()) {
            case TReadResult::Data:
                if (!Terminated()) sync_.Synchronize([this] { SyncReadyRead(); });
                break;
            case TReadResult::Nothing:
                break;
            case TReadResult::Gone:
                if (!goneReported && !Terminated()) {
                    goneReported = true;
                    sync_.Synchronize([this] { SyncGone(); });
                }
                Pause();
                break;
            case TReadResult::Failed:
                Pause();
                break;
        }
    }
    sync_.WorkerEnded();
}

void TReadThread::SyncReadyRead() {
    // A hand-over served after Terminate (by the wait in the destructor)
    // must not reach a device that may be gone by then.
    if (Terminated()) return;
    FDevice->Deliver(TReadResult::Data);
}

void TReadThread::SyncGone() {
    if (Terminated()) return;
    FDevice->Deliver(TReadResult::Gone);
}

// --- TDevice -------------------------------------------------------------------

TDevice::TDevice(uint16_t Vid, uint16_t Pid)
    : FGUIDS{GUID_DEVINTERFACE_HID}, FVID(Vid), FPID(Pid), FEnumerator(FGUIDS) {
    FUSBPNPDetector = std::make_unique<TUSBPNPDetector>(FGUIDS);
    FUSBPNPDetector->OnArrived = [this](const THIDDeviceInfo& info) { DeviceArrived(info); };
    FUSBPNPDetector->OnRemoved = [this](const THIDDeviceInfo& info) { DeviceRemoved(info); };
    FActiveDevice = {};
    // Init is called by each backend's constructor: a virtual call made here
    // would not reach the backend yet.
}

TDevice::~TDevice() {
    FReadThread.reset();
    FUSBPNPDetector.reset();
}

std::vector<THIDDeviceInfo> TDevice::GetDevices() {
    std::vector<THIDDeviceInfo> result;
    for (THIDDeviceInfo& info : TEnumerator::GetDevices(FGUIDS)) {
        if (AcceptDevice(info)) result.push_back(std::move(info));
    }
    return result;
}

bool TDevice::Open(const THIDDeviceInfo& dev) {
    if (FActived || closing_) return false;
    openRefusedInUse_ = false;
    std::string why;
    switch (lock_.Take(dev, &why)) {
        case TLockResult::Held:
            break;
        case TLockResult::InUse:
            openRefusedInUse_ = true;
            return false;
        case TLockResult::Unavailable:
            // The lock only keeps other programs off; without it the cable
            // still works.
            std::fprintf(stderr, "%s: %s; the cable %s is opened without its lock\n",
                         program_invocation_short_name, why.c_str(), dev.DevicePath.c_str());
            break;
    }
    if (!OpenChip(dev)) {
        lock_.Release();
        return false;
    }
    goneReported_.clear();
    FActiveDevice = dev;
    // The read thread runs from here on but reads nothing until the port is
    // configured and the device marked active.
    if (FAutoRead) {
        FReadThread = std::make_unique<TReadThread>(this);
        FReadThread->Start();
    }
    if (!SetPortConfig(FBaudrate, FReadTimeout, FWriteTimeout)) {
        StopReadThread();
        FActiveDevice = {};
        CloseChip();
        lock_.Release();
        return false;
    }
    FActived = true;
    DoOpened();
    return true;
}

void TDevice::StopReadThread() {
    if (!FReadThread) return;
    if (FReadThread->HandingOver()) {
        // Closed from inside one of its own hand-overs: the read thread waits
        // for that very call, so it cannot be waited for here.
        TReadThread::Retire(std::move(FReadThread));
        return;
    }
    FReadThread->Terminate();
    FReadThread->WaitFor();
    FReadThread.reset();
}

void TDevice::Close() {
    // A close reached from a hand-over that an outer close serves while it
    // waits for the read thread is the outer close's business.
    if (!Actived() || closing_) return;
    closing_ = true;
    StopReadThread();
    FActiveDevice = {};
    // The chip goes only once the read thread has ended.
    CloseChip();
    lock_.Release();
    FActived = false;
    closing_ = false;
    DoClosed();
}

TReadResult TDevice::ReadStep() {
    if (!ChipOpen() || !Actived()) return TReadResult::Failed;
    return ReadChip();
}

bool TDevice::ReadOnce() {
    return ReadStep() == TReadResult::Data;
}

TReadResult TDevice::ReadAndDeliver() {
    const TReadResult result = ReadStep();
    Deliver(result);
    return result;
}

void TDevice::Deliver(TReadResult result) {
    if (result != TReadResult::Data && result != TReadResult::Gone) return;
    ++delivering_;
    if (result == TReadResult::Data) {
        DoReadyRead(FReadBuff.Data.data(), static_cast<int32_t>(FReadBuff.Len));
    } else {
        ReadReportedGone();
    }
    --delivering_;
}

bool TDevice::Write(const uint8_t* Data, int32_t Len) {
    if (!Actived() || !ChipOpen() || Len < 0 || (Data == nullptr && Len > 0)) return false;
    return WriteChip(Data, Len);
}

uint32_t TDevice::Query(const uint8_t* SendData, int32_t SendLen, void* RecData) {
    if (!Actived() || RecData == nullptr || !RepliesInStep()) return 0;
    if (!Write(SendData, SendLen)) return 0;
    if (!ReadOnce()) return 0;
    std::memcpy(RecData, FReadBuff.Data.data(), FReadBuff.Len);
    return FReadBuff.Len;
}

bool TDevice::MatchVidPid(const THIDDeviceInfo& info) const {
    return info.VendorID == FVID && info.ProductID == FPID;
}

bool TDevice::AcceptDevice(const THIDDeviceInfo& info) {
    return MatchVidPid(info);
}

bool TDevice::IsActiveDevice(const THIDDeviceInfo& info) const {
    return info.DevicePath == FActiveDevice.DevicePath;
}

void TDevice::DoOpened() {
    if (OnOpened) OnOpened(this);
}

void TDevice::DoClosed() {
    if (OnClosed) OnClosed(this);
}

void TDevice::DoReadyRead(const uint8_t* Data, int32_t Length) {
    if (OnReadyRead) OnReadyRead(Data, Length);
}

void TDevice::DoArrived(const THIDDeviceInfo& info) {
    if (OnArrived) OnArrived(info);
}

void TDevice::DoRemoved(const THIDDeviceInfo& info) {
    if (OnRemoved) OnRemoved(info);
}

void TDevice::DeviceArrived(const THIDDeviceInfo& info) {
    if (AcceptDevice(info)) DoArrived(info);
}

void TDevice::DeviceRemoved(const THIDDeviceInfo& info) {
    if (!MatchVidPid(info)) return;
    if (!goneReported_.empty() && info.DevicePath == goneReported_) {
        goneReported_.clear();  // a failed read has reported this one already
        return;
    }
    if (Actived() && IsActiveDevice(info)) Close();
    DoRemoved(info);
}

void TDevice::ReadReportedGone() {
    // Without a working notice source this is how an unplug is noticed; with
    // one, whichever comes first reports it and the other is dropped.
    if (!Actived()) return;
    const THIDDeviceInfo gone = FActiveDevice;
    goneReported_ = gone.DevicePath;
    Close();
    DoRemoved(gone);
}

}  // namespace ohmwise::transport
