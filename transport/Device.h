#pragma once
// The USB HID-to-UART bridge as the console sees it: lists the matching HID
// interfaces, opens one, reads on a thread of its own and hands every chunk
// to the main thread, writes, and reports open, close, arrival and removal.
//
// The open, close and read sequences live here once; a chip backend (TCP2110,
// TBrisk) supplies only its steps: open the chip, configure its port, read
// one chunk, write, close the chip.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/DeviceLock.h"
#include "transport/HIDGlobal.h"
#include "transport/MainThreadSync.h"
#include "transport/USBPNPDetector.h"
#include "transport/uEnumerator.h"

namespace ohmwise::transport {

class TDevice;

// What one read step of a chip brought.
enum class TReadResult {
    Data,     // FReadBuff holds at least one byte
    Nothing,  // the read time-out passed without a byte
    Failed,   // the chip refused the read; try again after a pause
    Gone,     // the device is no longer there
};

// Reads while the device is open and hands each chunk over synchronously.
class TReadThread {
public:
    explicit TReadThread(TDevice* Device);
    ~TReadThread();  // terminates and waits
    TReadThread(const TReadThread&) = delete;
    TReadThread& operator=(const TReadThread&) = delete;

    TDevice* Device() const { return FDevice; }
    void Start();
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Waits for the thread's end on the main thread, serving hand-overs.
    void WaitFor();
    // Whether one of this thread's hand-overs is running on the main thread.
    bool HandingOver() { return sync_.InCall(); }
    // From inside this thread's own hand-over: stop it without waiting, and
    // free it once none of its hand-overs is on the main thread's stack.
    static void Retire(std::unique_ptr<TReadThread> thread);

private:
    void Execute();
    void SyncReadyRead();
    void SyncGone();
    // Waits a little before the next read, or until terminated.
    void Pause();

    TDevice* FDevice;
    std::atomic<bool> terminated_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;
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
    // Takes the cable's lock (DeviceLock.h), opens the chip, starts the read
    // thread, configures the port; only then is the device active and
    // OnOpened fired. A cable whose lock another program holds is not
    // opened (OpenRefusedInUse). A failed configuration undoes the open
    // without an event.
    bool Open(const THIDDeviceInfo& dev);
    // Whether the last Open failed because another program holds the cable.
    bool OpenRefusedInUse() const { return openRefusedInUse_; }
    // Stops the read thread, closes the chip, lets go of the lock, fires
    // OnClosed once.
    void Close();
    bool Write(const uint8_t* Data, int32_t Len);
    // Writes and then reads one reply into RecData (room for 1,024 bytes);
    // the count read, 0 on any failure, and 0 without writing on a device
    // that has no reply in step (RepliesInStep).
    uint32_t Query(const uint8_t* SendData, int32_t SendLen, void* RecData);
    // Whether the first bytes read after a write are the reply to it, as on
    // a cable. A meter on another machine has none: its frames are its
    // stream and the replies to every console that watches it, in one.
    virtual bool RepliesInStep() const { return true; }
    // The configure step: applies the UART speed and the time-outs to the
    // open chip.
    virtual bool SetPortConfig(uint32_t Baudrate, uint32_t ReadTimeout, uint32_t WriteTimeout) = 0;
    // One blocking read into FReadBuff; True when at least one byte arrived.
    bool ReadOnce();
    // For an owner that reads on its own thread (AutoRead off): one blocking
    // read, handled as the read thread handles its reads. A chunk goes to
    // OnReadyRead; a device that is gone is closed and reported removed.
    TReadResult ReadAndDeliver();
    virtual bool MatchVidPid(const THIDDeviceInfo& info) const;
    virtual bool AcceptDevice(const THIDDeviceInfo& info);
    virtual bool IsActiveDevice(const THIDDeviceInfo& info) const;

    bool Actived() const { return FActived.load(); }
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

    // Whether the main thread is inside a hand-over of this device's read
    // thread right now (OnReadyRead, or a removal that a read reported).
    bool Delivering() const { return delivering_ > 0; }

protected:
    // --- the chip's steps ---------------------------------------------------
    // Opens the chip behind the listed interface; False leaves nothing held.
    virtual bool OpenChip(const THIDDeviceInfo& dev) = 0;
    // Releases the chip; runs only once the read thread has ended.
    virtual void CloseChip() = 0;
    // Whether the chip is held open.
    virtual bool ChipOpen() const = 0;
    // One blocking read into FReadBuff (Len set on Data).
    virtual TReadResult ReadChip() = 0;
    virtual bool WriteChip(const uint8_t* Data, int32_t Len) = 0;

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
    std::unique_ptr<TUSBPNPDetector> FUSBPNPDetector;
    TEnumerator FEnumerator;
    THIDDeviceInfo FActiveDevice;
    TDataBuff FWriteBuff;
    TDataBuff FReadBuff;  // written by the read thread, read during hand-over
    std::unique_ptr<TReadThread> FReadThread;

private:
    friend class TReadThread;
    // Read step of the read thread: what the chip brought, or Failed while
    // the device is not (yet) active.
    TReadResult ReadStep();
    void StopReadThread();
    // A read said the device is gone: handled as its removal notice.
    void ReadReportedGone();
    // What a read brought, on the owner's thread: a chunk to OnReadyRead, a
    // device that is gone to ReadReportedGone.
    void Deliver(TReadResult result);

    int delivering_ = 0;
    bool closing_ = false;
    // Held from before the chip opens until after it closes.
    DeviceLock lock_;
    bool openRefusedInUse_ = false;
    // The path whose removal a failed read has already reported, so that the
    // notice that follows does not report it again.
    std::string goneReported_;
};

// Frees `object` from the event loop, once `busy` says that no call into it
// is on the main thread's stack any more. A plain queued call would also run
// inside a nested event loop (a modal dialog) opened from such a call.
void DisposeWhenIdle(std::shared_ptr<void> object, std::function<bool()> busy);

}  // namespace ohmwise::transport
