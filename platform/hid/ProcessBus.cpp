#include "platform/hid/ProcessBus.h"

#include <mutex>

#include "platform/hid/HidrawBus.h"

namespace ohmwise::platform::hid {
namespace {

std::mutex& InstalledMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<HidBus>& Installed() {
    static std::shared_ptr<HidBus> bus;
    return bus;
}

}  // namespace

std::shared_ptr<HidBus> Bus() {
    std::lock_guard lock(InstalledMutex());
    auto& bus = Installed();
    if (!bus) bus = std::make_shared<HidrawBus>();
    return bus;
}

std::shared_ptr<HidBus> InstallBus(std::shared_ptr<HidBus> bus) {
    std::lock_guard lock(InstalledMutex());
    auto previous = std::move(Installed());
    Installed() = std::move(bus);
    return previous;
}

}  // namespace ohmwise::platform::hid
