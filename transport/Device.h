#pragma once
// The USB HID-to-UART bridge as the console sees it: lists the matching HID
// interfaces, opens one, reads on a thread of its own and hands every chunk
// to the main thread, writes, and reports open, close, arrival and removal.
// The chip-specific work is the backends' (TCP2110, TBrisk).

#include <QObject>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "transport/HIDGlobal.h"
#include "transport/MainThreadSync.h"
#include "transport/USBPNPDetector.h"
#include "transport/uEnumerator.h"

namespace ohmwise::transport {

class TDevice;

// Reads while the device is open and hands each chunk over synchronously.
class TReadThread {
public:
    explicit TReadThread(TDevice* Device);
    ~TReadThread();  // terminates and waits
    TReadThread(const TReadThread&) = delete;
    TReadThread& operator=(const TReadThread&) = delete;

    TDevice* Device() const { return FDevice; }
    void Start();
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    // Waits for the thread's end on the main thread, serving hand-overs.
    void WaitFor();
    // From inside this thread's own hand-over: stop it without waiting, and
    // finish it once the main thread is back in its event loop.
    static void Retire(std::unique_ptr<TReadThread> thread);

private:
    void Execute();
    void SyncReadyRead();

    TDevice* FDevice;
    std::atomic<bool> terminated_{false};
    MainThreadSync sync_;
    std::thread thread_;
};

class TDevice : public QObject {
    Q_OBJECT
public:
    TDevice(uint16_t Vid, uint16_t Pid);
    ~TDevice() override;

    virtual std::vector<THIDDeviceInfo> GetDevices();
    virtual bool Init() = 0;
    virtual bool Open(const THIDDeviceInfo& dev);
    virtual void Close();
    virtual bool Write(const uint8_t* Data, int32_t Len) = 0;
    // Writes and then reads one reply into RecData (room for 1,024 bytes);
    // the count read, 0 on any failure.
    virtual uint32_t Query(const uint8_t* SendData, int32_t SendLen, void* RecData) = 0;
    virtual bool SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) = 0;
    // One blocking read into FReadBuff on the read thread; True when at
    // least one byte arrived.
    virtual bool ReadOnce() = 0;
    virtual bool MatchVidPid(const THIDDeviceInfo& info) const;
    virtual bool AcceptDevice(const THIDDeviceInfo& info);
    virtual bool IsActiveDevice(const THIDDeviceInfo& info) const;

    bool Actived() const { return FActived.load(); }
    bool IsRunning() const { return FIsRunning; }
    const THIDDeviceInfo& ActiveDevice() const { return FActiveDevice; }
    bool AutoRead() const { return FAutoRead; }
    void SetAutoRead(bool value) { FAutoRead = value; }
    uint32_t Baudrate() const { return FBaudrate; }
    void SetBaudrate(uint32_t value) { FBaudrate = value; }
    uint32_t ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(uint32_t value) { FReadTimeout = value; }
    uint32_t WriteTimeout() const { return FWriteTimeout; }
    void SetWriteTimeout(uint32_t value) { FWriteTimeout = value; }
    uint16_t VID() const { return FVID; }
    uint16_t PID() const { return FPID; }

    TNotifyEvent OnOpened;
    TNotifyEvent OnClosed;
    TReadDataEvent OnReadyRead;
    TDeviceInfoEvent OnArrived;
    TDeviceInfoEvent OnRemoved;

    // Whether the main thread is inside this device's OnReadyRead right now.
    bool Delivering() const { return delivering_; }

protected:
    void DoOpened();
    void DoClosed();
    void DoReadyRead(const uint8_t* Data, int32_t Length);
    void DoArrived(const THIDDeviceInfo& info);
    void DoRemoved(const THIDDeviceInfo& info);
    void DeviceArrived(const THIDDeviceInfo& info);
    void DeviceRemoved(const THIDDeviceInfo& info);

    uint32_t FBaudrate = 0;
    uint32_t FReadTimeout = 0;
    uint32_t FWriteTimeout = 0;
    bool FAutoRead = true;
    std::vector<std::string> FGUIDS;
    uint16_t FVID;
    uint16_t FPID;
    std::atomic<bool> FActived{false};
    bool FIsRunning = false;
    std::unique_ptr<TUSBPNPDetector> FUSBPNPDetector;
    TEnumerator FEnumerator;
    THIDDeviceInfo FActiveDevice;
    TDataBuff FWriteBuff;
    TDataBuff FReadBuff;  // written by the read thread, read during hand-over
    bool FIsStop = false;
    std::unique_ptr<TReadThread> FReadThread;

private:
    friend class TReadThread;
    bool delivering_ = false;
};

}  // namespace ohmwise::transport
