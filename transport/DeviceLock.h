#pragma once
// The advisory lock that keeps two programs (two consoles, a console and
// ohmwise-log) from reading one cable at once: whichever opens the cable
// first holds its lock until it closes the cable, and the other is told
// that the cable is in use.
//
// The lock is an open file description lock (fcntl F_OFD_SETLK) held by a
// descriptor of this object, so the kernel drops it when the process ends
// in any way: a crash leaves nothing to clean up. What is locked follows
// from where the cable can be reached (platform::hid::DeviceLockKey):
//   - a hidraw cable: its device node itself, so that programs of every
//     user who may open the node exclude each other;
//   - a cable that a device process serves over the virtual-bus socket: a
//     file named after its path and serial number in the user's runtime
//     folder (CableLockFolder), so that the same cable plugged into two
//     programs' buses is one cable;
//   - a cable this process made for itself (the demo's): nothing, for no
//     other program can reach it.
// Lock files are named by a hash of the cable's identity: a serial number
// never becomes part of a path.

#include <string>

#include "platform/UserFolders.h"
#include "platform/hid/HidTypes.h"
#include "transport/HIDGlobal.h"

namespace ohmwise::transport {

enum class TLockResult {
    Held,         // taken; or nothing to take: a cable of this process's own, or none the bus lists
    InUse,        // another holder has it: another program, or another lock of this process
    Unavailable,  // no lock can be made here (the reason in `why`): the cable goes unlocked
};

class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock() { Release(); }
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the lock of `cable` (by its path on the process's bus) without
    // waiting; a lock held before is released first.
    TLockResult Take(const THIDDeviceInfo& cable, std::string* why = nullptr);
    TLockResult Take(const platform::hid::DeviceLockKey& key, std::string* why = nullptr);
    void Release();
    // Whether a lock is held: a cable without one (the demo's) holds none.
    bool Holds() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Whether another holder has the lock of `cable` now: a try that lets go at
// once, for listings. A cable this process holds counts as in use too.
bool CableInUse(const THIDDeviceInfo& cable);

// The folder of the lock files: "$XDG_RUNTIME_DIR/ohmwise" when that is
// absolute (the XDG rules ignore a relative one), else "/tmp/ohmwise-UID",
// which is refused unless it is a folder of the user's own.
std::string CableLockFolder(const platform::EnvironmentLookup& environment);

}  // namespace ohmwise::transport
