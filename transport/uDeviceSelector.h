#pragma once
// The one object through which the console reaches a meter cable: lists the
// cables of both bridge chips and the meters other machines publish (when
// a remote backend is installed, transport/RemoteDevices.h), lets the user
// choose when there is a choice, creates the matching backend and forwards
// writes to it.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid/BridgeIds.h"
#include "transport/Device.h"
#include "transport/HIDGlobal.h"

namespace ohmwise::transport {

class TDeviceSelector;

// How the selection dialog starts: whether the chip choice can be changed
// and which kind is chosen (0 "Brisk", 1 "CP2110", 2 the remote meters,
// offered only when `Remote`).
struct TDeviceChoice {
    bool ModelEnabled = false;
    int ModelIndex = 0;
    bool Remote = false;
};

// The kind at a place of the dialog's list, and the place of a kind.
TDeviceModel ChoiceModel(int ModelIndex);
int ChoiceIndex(TDeviceModel model);

// Shows the selection dialog modally; the chosen path after OK, nothing
// after Cancel. The widget layer provides it; without one nothing is chosen.
using TSelectDialogRunner = std::function<std::optional<std::string>(TDeviceSelector& selector,
                                                                     const TDeviceChoice& choice)>;

// Creates the backend of one chip with the given IDs (tests put fakes in).
using TBackendFactory =
    std::function<std::unique_ptr<TDevice>(TDeviceModel model, uint16_t vid, uint16_t pid)>;

class TDeviceSelector : public QObject {
    Q_OBJECT
public:
    // Without a factory the selector makes TBrisk and TCP2110 backends.
    explicit TDeviceSelector(QObject* AOwner = nullptr, TBackendFactory factory = {});
    ~TDeviceSelector() override;

    static constexpr const char* Version = "1.02";

    std::vector<THIDDeviceInfo> GetDevices(TDeviceModel DeviceModel);
    std::vector<THIDDeviceInfo> GetDevices();
    bool Open();
    bool Open(const THIDDeviceInfo& DevInfo);
    void Close();
    bool Write(const uint8_t* Data, int32_t Len);
    uint32_t Query(const uint8_t* SendData, int32_t SendLen, void* RecData);

    bool Actived() const;
    THIDDeviceInfo ActiveDevice() const;
    // The cable that the last Open did not open because another program
    // holds it (DeviceLock.h); blank when that was not why. An Open that
    // listed no cable names one here too when a cable with a chip's IDs is
    // plugged in but held: a CP2110 held by another program is kept out
    // of the listing by its exclusive open.
    const THIDDeviceInfo& CableHeldElsewhere() const { return heldElsewhere_; }
    TDevice* Device() const { return FDevice.get(); }

    void SetSelectDialogRunner(TSelectDialogRunner runner) { selectDialog_ = std::move(runner); }

    TNotifyEvent OnClosed;
    TDeviceInfoEvent OnRemoved;
    TNotifyEvent OnOpened;
    TReadDataEvent OnReadyRead;
    TDeviceInfoEvent OnArrived;

    uint16_t FBriskPID;
    uint16_t FBriskVID;
    uint16_t FCP2110PID = platform::hid::kCp2110ProductId;
    uint16_t FCP2110VID = platform::hid::kCp2110VendorId;
    uint32_t FBaudrate = 9600;
    uint32_t FReadTimeout = 100;
    uint32_t FWriteTimeout = 100;
    bool FAutoRead = true;

private:
    // The cable to open: the only one, or the dialog's choice; blank when
    // there is none (`listed` says whether any was listed).
    THIDDeviceInfo SelectDevice(bool* listed);
    THIDDeviceInfo HeldUnlistedCable() const;
    std::unique_ptr<TDevice> CreateBackend(TDeviceModel model) const;
    void ReleaseBackend();

    std::unique_ptr<TDevice> FDevice;
    TBackendFactory factory_;
    TSelectDialogRunner selectDialog_;
    THIDDeviceInfo heldElsewhere_;
};

// The Brisk chip's IDs until a setting says otherwise.
inline constexpr uint16_t kDefaultBriskVID = platform::hid::kDefaultBriskVendorId;
inline constexpr uint16_t kDefaultBriskPID = platform::hid::kDefaultBriskProductId;

}  // namespace ohmwise::transport
