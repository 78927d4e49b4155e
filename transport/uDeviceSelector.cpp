#include "transport/uDeviceSelector.h"

#include <algorithm>
#include <iterator>

#include "platform/hid/NodeAccess.h"
#include "platform/hid/ProcessBus.h"
#include "transport/Brisk.h"
#include "transport/CP2110.h"
#include "transport/DeviceLock.h"

namespace ohmwise::transport {

namespace {

template <typename Backend>
std::unique_ptr<TDevice> Make(uint16_t vid, uint16_t pid) {
    return std::make_unique<Backend>(vid, pid);
}

// The chips the console speaks to, each with the selector's IDs for it.
struct BackendRow {
    TDeviceModel model;
    uint16_t TDeviceSelector::*vid;
    uint16_t TDeviceSelector::*pid;
    std::unique_ptr<TDevice> (*make)(uint16_t vid, uint16_t pid);
};

const BackendRow kBackends[] = {
    {TDeviceModel::DMBrisk, &TDeviceSelector::FBriskVID, &TDeviceSelector::FBriskPID,
     &Make<TBrisk>},
    {TDeviceModel::DMCP2110, &TDeviceSelector::FCP2110VID, &TDeviceSelector::FCP2110PID,
     &Make<TCP2110>},
};

const THIDDeviceInfo* FindPath(const std::vector<THIDDeviceInfo>& list, const std::string& path) {
    for (const THIDDeviceInfo& info : list) {
        if (info.DevicePath == path) return &info;
    }
    return nullptr;
}

}  // namespace

TDeviceSelector::TDeviceSelector(QObject* AOwner, TBackendFactory factory)
    : QObject(AOwner),
      FBriskPID(kDefaultBriskPID),
      FBriskVID(kDefaultBriskVID),
      factory_(std::move(factory)) {}

TDeviceSelector::~TDeviceSelector() {
    Close();
}

std::unique_ptr<TDevice> TDeviceSelector::CreateBackend(TDeviceModel model) const {
    for (const BackendRow& row : kBackends) {
        if (row.model != model) continue;
        const uint16_t vid = this->*row.vid;
        const uint16_t pid = this->*row.pid;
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
    return brisk.empty() ? GetDevices(TDeviceModel::DMCP2110) : brisk;
}

THIDDeviceInfo TDeviceSelector::SelectDevice(bool* listed) {
    const auto B = GetDevices(TDeviceModel::DMBrisk);
    const auto C = GetDevices(TDeviceModel::DMCP2110);
    *listed = !B.empty() || !C.empty();
    const bool ask = (!B.empty() && !C.empty()) || B.size() > 1 || C.size() > 1;
    if (!ask) {
        if (B.size() == 1) return B.front();
        if (C.size() == 1) return C.front();
        return {};
    }

    TDeviceChoice choice;
    if (!B.empty() && !C.empty()) {
        choice = {true, 0};
    } else if (B.size() > 1) {
        choice = {false, 0};
    } else {
        choice = {false, 1};
    }
    if (!selectDialog_) return {};
    const std::optional<std::string> path = selectDialog_(*this, choice);
    if (!path) return {};
    // The choice is looked up in the lists taken before the dialog: a cable
    // that arrived while it was open is not among them.
    if (const THIDDeviceInfo* found = FindPath(B, *path)) return *found;
    if (const THIDDeviceInfo* found = FindPath(C, *path)) return *found;
    return {};
}

bool TDeviceSelector::Open() {
    bool listed = false;
    const THIDDeviceInfo chosen = SelectDevice(&listed);
    if (!chosen.NamesDevice()) {
        heldElsewhere_ = listed ? THIDDeviceInfo{} : HeldUnlistedCable();
        return false;
    }
    return Open(chosen);
}

THIDDeviceInfo TDeviceSelector::HeldUnlistedCable() const {
    const platform::hid::UsbIds ids[] = {{FBriskVID, FBriskPID}, {FCP2110VID, FCP2110PID}};
    for (const platform::hid::DeviceInfo& device : platform::hid::Bus()->Enumerate()) {
        const bool known = std::any_of(std::begin(ids), std::end(ids), [&](const auto& id) {
            return id.vendorId == device.vendorId && id.productId == device.productId;
        });
        if (!known) continue;
        THIDDeviceInfo cable;
        FillDeviceInfo(cable, device, kDeviceArrival);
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
        TDevice* raw = device.get();
        DisposeWhenIdle(std::move(device), [raw] { return raw->Delivering(); });
    } else {
        FDevice.reset();
    }
}

bool TDeviceSelector::Open(const THIDDeviceInfo& DevInfo) {
    heldElsewhere_ = {};
    if (!DevInfo.NamesDevice()) return false;
    ReleaseBackend();
    std::unique_ptr<TDevice> backend = CreateBackend(DevInfo.Model);
    if (!backend) return false;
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
