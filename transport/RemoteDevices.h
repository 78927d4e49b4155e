#pragma once
// Meters that another machine publishes through an MQTT broker, as the
// selector sees them: a kind of device beside the two chips. Their backend
// lives above this layer (remote/, over publish/); a program that subscribes
// installs its factory here for the process, as it installs the HID bus, and
// the selector lists and opens them with that factory.
//
// A remote meter's record: DevicePath upper case like every path (made
// unique, since MQTT topics are case-sensitive where paths are compared
// exactly), the exact topic and the broker in fields of their own.

#include <functional>
#include <memory>
#include <string>

#include "transport/HIDGlobal.h"

namespace ohmwise::transport {

class TDevice;

// What the selection dialog, the status bar and the controls need to know
// of a remote meter.
struct TRemoteMeterInfo {
    std::string broker{};   // HOST:PORT
    std::string topic{};    // exactly as published
    std::string serial{};   // the cable's name at the publisher
    std::string cable{};    // "CP2110" or "Brisk"
    std::string program{};  // the publishing program and its version
    std::string version{};
    bool commands = false;  // the publisher takes command frames
};

// The record of a remote meter, Model DMRemote.
THIDDeviceInfo RemoteDeviceInfo(const TRemoteMeterInfo& meter);
bool IsRemote(const THIDDeviceInfo& info);
// The fields RemoteDeviceInfo wrote; all empty for a cable.
TRemoteMeterInfo RemoteMeterOf(const THIDDeviceInfo& info);
// "lab/dmm1 (0001A2F3)": how the dialog names it.
std::string RemoteMeterName(const TRemoteMeterInfo& meter);

// Makes the backend of remote meters; unset: no remote meters.
using TRemoteBackendFactory = std::function<std::unique_ptr<TDevice>()>;
// Installs `factory` for the process and returns the one it replaces; an
// empty one ends the remote meters. Main thread.
TRemoteBackendFactory InstallRemoteBackend(TRemoteBackendFactory factory);
bool RemoteBackendInstalled();
// Null when none is installed.
std::unique_ptr<TDevice> CreateRemoteBackend();

}  // namespace ohmwise::transport
