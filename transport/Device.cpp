#include "transport/Device.h"

#include <QCoreApplication>

namespace ohmwise::transport {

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

void TReadThread::WaitFor() {
    if (!thread_.joinable()) return;
    sync_.WaitForWorker();
    thread_.join();
}

void TReadThread::Retire(std::unique_ptr<TReadThread> thread) {
    thread->Terminate();
    thread->sync_.ReleaseCurrentCall();
    // The hand-over still running on the main thread belongs to this object;
    // it may only go once that call has unwound.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [raw = thread.release()] { delete raw; },
        Qt::QueuedConnection);
}

void TReadThread::Execute() {
    // No pause of its own: ReadOnce blocks up to the read time-out.
    while (!Terminated()) {
        if (FDevice->ReadOnce() && !Terminated()) sync_.Synchronize([this] { SyncReadyRead(); });
    }
    sync_.WorkerEnded();
}

void TReadThread::SyncReadyRead() {
    FDevice->DoReadyRead(FDevice->FReadBuff.Data.data(),
                         static_cast<int32_t>(FDevice->FReadBuff.Len));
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
    if (FActived) return false;
    FActiveDevice = dev;
    if (FAutoRead) {
        FReadThread = std::make_unique<TReadThread>(this);
        FReadThread->Start();
    }
    return true;
}

void TDevice::Close() {
    if (FReadThread) {
        if (delivering_) {
            // Closed by its own OnReadyRead handler: the read thread waits
            // for that very handler, so it cannot be waited for here.
            TReadThread::Retire(std::move(FReadThread));
        } else {
            FReadThread->Terminate();
            FReadThread->WaitFor();
            FReadThread.reset();
        }
    }
    FActiveDevice = {};
}

bool TDevice::MatchVidPid(const THIDDeviceInfo& info) const {
    return info.VendorID == FVID && info.ProductID == FPID;
}

bool TDevice::AcceptDevice(const THIDDeviceInfo& info) { return MatchVidPid(info); }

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
    if (!OnReadyRead) return;
    // The handler may close this device; whoever frees it must then defer
    // that until the handler has returned (see Delivering()).
    delivering_ = true;
    OnReadyRead(Data, Length);
    delivering_ = false;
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
    if (Actived() && IsActiveDevice(info)) Close();
    DoRemoved(info);
}

}  // namespace ohmwise::transport
