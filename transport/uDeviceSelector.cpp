#include "transport/uDeviceSelector.h"

#include <map>
#include <mutex>

namespace ohmwise::transport {

namespace {

struct BackendRegistry {
    std::mutex mutex;
    std::map<TDeviceModel, TBackendFactory> factories;
};

BackendRegistry& Registry() {
    static BackendRegistry registry;
    return registry;
}

const THIDDeviceInfo* FindPath(const std::vector<THIDDeviceInfo>& list, const std::string& path) {
    for (const THIDDeviceInfo& info : list) {
        if (info.DevicePath == path) return &info;
    }
    return nullptr;
}

}  // namespace

TDeviceSelector::TDeviceSelector(QObject* AOwner)
    : QObject(AOwner), FBriskPID(kDefaultBriskPID), FBriskVID(kDefaultBriskVID) {}

TDeviceSelector::~TDeviceSelector() { Close(); }

void TDeviceSelector::RegisterBackend(TDeviceModel model, TBackendFactory factory) {
    std::lock_guard lock(Registry().mutex);
    Registry().factories[model] = std::move(factory);
}

std::unique_ptr<TDevice> TDeviceSelector::CreateBackend(TDeviceModel model) const {
    TBackendFactory factory;
    {
        std::lock_guard lock(Registry().mutex);
        auto it = Registry().factories.find(model);
        if (it == Registry().factories.end()) return nullptr;
        factory = it->second;
    }
    switch (model) {
        case TDeviceModel::DMBrisk:
            return factory(FBriskVID, FBriskPID);
        case TDeviceModel::DMCP2110:
            return factory(FCP2110VID, FCP2110PID);
        case TDeviceModel::DMVISA:
            break;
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

THIDDeviceInfo TDeviceSelector::SelectDevice() {
    const auto B = GetDevices(TDeviceModel::DMBrisk);
    const auto C = GetDevices(TDeviceModel::DMCP2110);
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

bool TDeviceSelector::Open() { return Open(SelectDevice()); }

void TDeviceSelector::ReleaseBackend() {
    if (!FDevice) return;
    FDevice->Close();
    if (FDevice->Delivering()) {
        // Closed from its own OnReadyRead handler: free it once that returns.
        FDevice.release()->deleteLater();
    } else {
        FDevice.reset();
    }
}

bool TDeviceSelector::Open(const THIDDeviceInfo& DevInfo) {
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
    if (!backend->Open(DevInfo)) return false;
    FDevice = std::move(backend);
    return true;
}

void TDeviceSelector::Close() { ReleaseBackend(); }

bool TDeviceSelector::Write(const uint8_t* Data, int32_t Len) {
    return FDevice ? FDevice->Write(Data, Len) : false;
}

uint32_t TDeviceSelector::Query(const uint8_t* SendData, int32_t SendLen, void* RecData) {
    return FDevice ? FDevice->Query(SendData, SendLen, RecData) : 0;
}

bool TDeviceSelector::Actived() const { return FDevice && FDevice->Actived(); }

THIDDeviceInfo TDeviceSelector::ActiveDevice() const {
    return FDevice ? FDevice->ActiveDevice() : THIDDeviceInfo{};
}

}  // namespace ohmwise::transport
