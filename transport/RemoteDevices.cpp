/*
 * Packs a remote meter's details into the same kind of record a cable has, and unpacks them again
 * when the record's Model says it is a remote one. It also keeps one backend factory for the whole
 * process behind a mutex: installing swaps it, and creating a backend calls a copy of it.
 */
#include "transport/RemoteDevices.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "transport/Device.h"

namespace ohmwise::transport {

namespace {

constexpr const char* kEnumName = "MQTT";

// FNV-1a: a stable short mark of the exact topic.
uint32_t TopicMark(const std::string& topic) {
    uint32_t hash = 2166136261u;
    for (const char c : topic) {
        // Without the cast, a byte above 0x7F would be sign-extended where char is signed, and the
        // mark would differ between platforms.
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

// "MQTT://HOST:PORT/TOPIC" upper case; a topic that upper-casing changes
// gets the mark of its exact form, so that "lab/a" and "lab/A" stay apart.
std::string RemotePath(const TRemoteMeterInfo& meter) {
    std::string path = UpperCase("mqtt://" + meter.broker + "/" + meter.topic);
    // "lab/a" ends in "/LAB/A~" and eight hex digits, while "LAB/A" ends in a bare "/LAB/A".
    if (UpperCase(meter.topic) != meter.topic) {
        char mark[16];
        std::snprintf(mark, sizeof mark, "~%08X", static_cast<unsigned>(TopicMark(meter.topic)));
        path += mark;
    }
    return path;
}

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

TRemoteBackendFactory& Factory() {
    static TRemoteBackendFactory factory;
    return factory;
}

}  // namespace

THIDDeviceInfo RemoteDeviceInfo(const TRemoteMeterInfo& meter) {
    THIDDeviceInfo info;
    info.DevicePath = RemotePath(meter);
    info.Model = TDeviceModel::DMRemote;
    info.EnumName = kEnumName;
    // The exact case of the topic survives here, not in DevicePath, so RemoteMeterOf reads it back
    // from this field.
    info.PhysName = meter.topic;
    info.HardwareID = meter.broker;
    info.SerialNumber = meter.serial;
    info.Manufacture = meter.cable;
    info.Product = meter.program;
    info.IndexedString = meter.version;
    info.DeviceDesc = RemoteMeterName(meter);
    info.Reserved = meter.commands;
    return info;
}

bool IsRemote(const THIDDeviceInfo& info) {
    return info.Model == TDeviceModel::DMRemote;
}

TRemoteMeterInfo RemoteMeterOf(const THIDDeviceInfo& info) {
    if (!IsRemote(info)) return {};
    return {.broker = info.HardwareID,
            .topic = info.PhysName,
            .serial = info.SerialNumber,
            .cable = info.Manufacture,
            .program = info.Product,
            .version = info.IndexedString,
            .commands = info.Reserved.toBool()};
}

std::string RemoteMeterName(const TRemoteMeterInfo& meter) {
    return meter.serial.empty() ? meter.topic : meter.topic + " (" + meter.serial + ")";
}

TRemoteBackendFactory InstallRemoteBackend(TRemoteBackendFactory factory) {
    const std::lock_guard lock(FactoryMutex());
    // After the swap the parameter holds the former factory, which goes back to the caller.
    std::swap(Factory(), factory);
    return factory;
}

bool RemoteBackendInstalled() {
    const std::lock_guard lock(FactoryMutex());
    return static_cast<bool>(Factory());
}

std::unique_ptr<TDevice> CreateRemoteBackend() {
    TRemoteBackendFactory factory;
    {
        // Only the copy is made under the lock: a factory that itself calls InstallRemoteBackend
        // or RemoteBackendInstalled would otherwise block on this mutex.
        const std::lock_guard lock(FactoryMutex());
        factory = Factory();
    }
    return factory ? factory() : nullptr;
}

}  // namespace ohmwise::transport
