/*
 * Finds the device to open and owns its backend while it is open. Opening without a record lists
 * each kind through a temporary backend, takes a lone device at once and leaves a choice among
 * several to the dialog callback; the chosen record then goes to the other Open, which replaces
 * the current backend. If nothing is listed, or the backend refuses a cable as in use,
 * heldElsewhere_ keeps the cable that another holder has. Reads, writes and status calls go
 * through to FDevice, and without one they answer false, zero or an empty record.
 */
#include "transport/uDeviceSelector.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/hid/NodeAccess.h"
#include "platform/hid/ProcessBus.h"
#include "transport/Brisk.h"
#include "transport/CP2110.h"
#include "transport/DeviceLock.h"
#include "transport/RemoteDevices.h"

namespace ohmwise::transport {

namespace {

template <typename Backend>
std::unique_ptr<TDevice> Make(uint16_t vid, uint16_t pid) {
    return std::make_unique<Backend>(vid, pid);
}

// The chips the console speaks to, each with the selector's IDs for it.
struct BackendRow {
    TDeviceModel model;
    // Pointers to members rather than values, so CreateBackend reads the IDs the selector has at
    // the time of the call.
    uint16_t TDeviceSelector::*vid;
    uint16_t TDeviceSelector::*pid;
    std::unique_ptr<TDevice> (*make)(uint16_t vid, uint16_t pid);
};

// DMVISA has no row, so CreateBackend returns null for it and its list stays empty.
const BackendRow kBackends[] = {
    {TDeviceModel::DMBrisk, &TDeviceSelector::FBriskVID, &TDeviceSelector::FBriskPID,
     &Make<TBrisk>},
    {TDeviceModel::DMCP2110, &TDeviceSelector::FCP2110VID, &TDeviceSelector::FCP2110PID,
     &Make<TCP2110>},
};

// The kinds in the order the selection dialog lists them.
constexpr std::array kChoiceModels{TDeviceModel::DMBrisk, TDeviceModel::DMCP2110,
                                   TDeviceModel::DMRemote};

// The result points into `list` and is valid only as long as that list is left unchanged.
const THIDDeviceInfo* FindPath(const std::vector<THIDDeviceInfo>& list, const std::string& path) {
    for (const THIDDeviceInfo& info : list) {
        if (info.DevicePath == path) return &info;
    }
    return nullptr;
}

}  // namespace

TDeviceModel ChoiceModel(int ModelIndex) {
    if (ModelIndex < 0 || ModelIndex >= static_cast<int>(kChoiceModels.size()))
        return TDeviceModel::DMVISA;  // lists nothing
    return kChoiceModels[static_cast<size_t>(ModelIndex)];
}

// Position and enum value are not interchangeable: DMRemote is 3 in the enum but has index 2 here.
// A model the dialog does not list gives -1.
int ChoiceIndex(TDeviceModel model) {
    for (size_t i = 0; i < kChoiceModels.size(); ++i) {
        if (kChoiceModels[i] == model) return static_cast<int>(i);
    }
    return -1;
}

TDeviceSelector::TDeviceSelector(QObject* AOwner, TBackendFactory factory)
    : QObject(AOwner),
      FBriskPID(kDefaultBriskPID),
      FBriskVID(kDefaultBriskVID),
      factory_(std::move(factory)) {}

TDeviceSelector::~TDeviceSelector() {
    Close();
}

std::unique_ptr<TDevice> TDeviceSelector::CreateBackend(TDeviceModel model) const {
    // Remote meters have no USB IDs and bypass both the table and factory_.
    if (model == TDeviceModel::DMRemote) return CreateRemoteBackend();
    for (const BackendRow& row : kBackends) {
        if (row.model != model) continue;
        const uint16_t vid = this->*row.vid;
        const uint16_t pid = this->*row.pid;
        // factory_ takes the place of the row's own maker, but it is asked only for models that
        // have a row.
        return factory_ ? factory_(model, vid, pid) : row.make(vid, pid);
    }
    return nullptr;
}

std::vector<THIDDeviceInfo> TDeviceSelector::GetDevices(TDeviceModel DeviceModel) {
    // A temporary backend of the chip does the listing and goes again.
    std::unique_ptr<TDevice> backend = CreateBackend(DeviceModel);
    if (!backend) return {};
    return backend->GetDevices();
}

std::vector<THIDDeviceInfo> TDeviceSelector::GetDevices() {
    auto brisk = GetDevices(TDeviceModel::DMBrisk);
    // CP2110 cables are looked for only when there is no Brisk; remote meters are not part of this
    // list.
    return brisk.empty() ? GetDevices(TDeviceModel::DMCP2110) : brisk;
}

THIDDeviceInfo TDeviceSelector::SelectDevice(bool* listed) {
    // One list per kind, in the dialog's order.
    std::array<std::vector<THIDDeviceInfo>, kChoiceModels.size()> lists;
    size_t devices = 0;
    int kinds = 0;
    int firstKind = -1;
    // With list sizes 0, 2 and 1 this ends with devices 3, kinds 2 and firstKind 1.
    for (size_t i = 0; i < lists.size(); ++i) {
        lists[i] = GetDevices(kChoiceModels[i]);
        devices += lists[i].size();
        if (lists[i].empty()) continue;
        ++kinds;
        if (firstKind < 0) firstKind = static_cast<int>(i);
    }
    *listed = devices > 0;
    if (devices == 0) return {};
    // One device in all means one non-empty list, the one firstKind names, so front() has an
    // element.
    if (devices == 1) return lists[static_cast<size_t>(firstKind)].front();

    const TDeviceChoice choice{kinds > 1, firstKind, RemoteBackendInstalled()};
    // Without a dialog the result is the same empty record as a cancelled choice; `listed` still
    // tells the caller that there were devices.
    if (!selectDialog_) return {};
    const std::optional<std::string> path = selectDialog_(*this, choice);
    if (!path) return {};
    // The choice is looked up in the lists taken before the dialog: a cable
    // that arrived while it was open is not among them.
    for (const auto& list : lists) {
        if (const THIDDeviceInfo* found = FindPath(list, *path)) return *found;
    }
    return {};
}

bool TDeviceSelector::Open() {
    bool listed = false;
    const THIDDeviceInfo chosen = SelectDevice(&listed);
    if (!chosen.NamesDevice()) {
        // Only an empty listing leads to the search for a held cable. If devices were listed and
        // none was chosen, being in use is not the reason.
        heldElsewhere_ = listed ? THIDDeviceInfo{} : HeldUnlistedCable();
        return false;
    }
    return Open(chosen);
}

// Goes to the bus itself rather than to the backends' lists, and returns the first cable with
// either chip's ID pair whose lock is taken, or an empty record.
THIDDeviceInfo TDeviceSelector::HeldUnlistedCable() const {
    const platform::hid::UsbIds ids[] = {{FBriskVID, FBriskPID}, {FCP2110VID, FCP2110PID}};
    for (const platform::hid::DeviceInfo& device : platform::hid::Bus()->Enumerate()) {
        const bool known = std::any_of(std::begin(ids), std::end(ids), [&](const auto& id) {
            return id.vendorId == device.vendorId && id.productId == device.productId;
        });
        if (!known) continue;
        THIDDeviceInfo cable;
        FillDeviceInfo(cable, device, kDeviceArrival);
        // CableInUse finds the lock by this path, so it has to be set before the probe.
        cable.DevicePath = UpperCase(device.path);
        cable.SerialNumber = device.serialNumber;
        if (CableInUse(cable)) return cable;
    }
    return {};
}

void TDeviceSelector::ReleaseBackend() {
    if (!FDevice) return;
    FDevice->Close();
    if (FDevice->Delivering()) {
        // Closed from inside its own hand-over: free it once that returns.
        std::shared_ptr<TDevice> device(std::move(FDevice));
        // Taken before the move below empties `device`. The condition captures this plain pointer
        // and so holds no share in the ownership.
        TDevice* raw = device.get();
        DisposeWhenIdle(std::move(device), [raw] { return raw->Delivering(); });
    } else {
        FDevice.reset();
    }
}

bool TDeviceSelector::Open(const THIDDeviceInfo& DevInfo) {
    heldElsewhere_ = {};
    // Tested before ReleaseBackend, so a blank record leaves the open device alone. After a later
    // failure no device is open, for the old one has already been released.
    if (!DevInfo.NamesDevice()) return false;
    ReleaseBackend();
    std::unique_ptr<TDevice> backend = CreateBackend(DevInfo.Model);
    if (!backend) return false;
    // Settings and callbacks go in before the backend opens, so they are in place if opening
    // raises an event.
    backend->SetAutoRead(FAutoRead);
    backend->SetBaudrate(FBaudrate);
    backend->SetReadTimeout(FReadTimeout);
    backend->SetWriteTimeout(FWriteTimeout);
    backend->OnOpened = OnOpened;
    backend->OnClosed = OnClosed;
    backend->OnArrived = OnArrived;
    backend->OnRemoved = OnRemoved;
    backend->OnReadyRead = OnReadyRead;
    if (!backend->Open(DevInfo)) {
        if (backend->OpenRefusedInUse()) heldElsewhere_ = DevInfo;
        return false;
    }
    // FDevice is set only after success: a callback that runs during backend->Open still finds
    // Actived() false and Write refusing.
    FDevice = std::move(backend);
    return true;
}

void TDeviceSelector::Close() {
    ReleaseBackend();
}

bool TDeviceSelector::Write(const uint8_t* Data, int32_t Len) {
    return FDevice ? FDevice->Write(Data, Len) : false;
}

uint32_t TDeviceSelector::Query(const uint8_t* SendData, int32_t SendLen, void* RecData) {
    return FDevice ? FDevice->Query(SendData, SendLen, RecData) : 0;
}

bool TDeviceSelector::Actived() const {
    return FDevice && FDevice->Actived();
}

THIDDeviceInfo TDeviceSelector::ActiveDevice() const {
    return FDevice ? FDevice->ActiveDevice() : THIDDeviceInfo{};
}

}  // namespace ohmwise::transport
