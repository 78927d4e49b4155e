/*
 * Turns the command line into launch options and, when they ask for it, puts a bus of virtual HID
 * devices beside the real ones for the whole process. Parsing touches no device; `Install` acts on
 * its result. The object `Install` returns has to be kept while the virtual devices are wanted,
 * because its destructor puts the previous bus back.
 */
#include "app/LaunchOptions.h"

#include <stdexcept>

#include "platform/hid/CompositeHidBus.h"
#include "platform/hid/HidBus.h"
#include "platform/hid/HidrawBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "platform/hid/VirtualSocketServer.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"

namespace ohmwise::app {

namespace hid = platform::hid;

std::optional<LaunchOptions> ParseLaunchOptions(const QStringList& arguments, QString* error) {
    LaunchOptions options;
    // Starts at 1, as argument 0 is the program's own name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--demo") {
            options.demo = true;
        } else if (argument == "--connect") {
            options.connect = true;
        } else if (argument == "--virtual-bus") {
            // Whatever follows is taken as the path, even an option: "--virtual-bus --demo" gives
            // a socket named "--demo" and leaves the demo off.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                if (error) *error = "--virtual-bus needs the path of a socket";
                return std::nullopt;
            }
            options.virtualBusSocket = arguments[++i].toStdString();
        } else {
            if (error) *error = "Unknown option: " + argument + "\nUse --demo, --connect or --virtual-bus PATH.";
            return std::nullopt;
        }
    }
    return options;
}

std::unique_ptr<VirtualDevices> VirtualDevices::Install(const LaunchOptions& options) {
    if (!options.demo && !options.virtualBusSocket) return nullptr;
    std::unique_ptr<VirtualDevices> devices(new VirtualDevices);
    devices->bus_ = std::make_shared<hid::VirtualHidBus>();
    // Real cables stay visible beside the virtual ones.
    auto composite = std::make_shared<hid::CompositeHidBus>(
        std::vector<std::shared_ptr<hid::HidBus>>{devices->bus_, std::make_shared<hid::HidrawBus>()});
    // Stored before the steps that can throw: if listening fails below, unwinding destroys
    // `devices`, and its destructor reinstalls this bus.
    devices->previous_ = hid::InstallBus(composite);

    if (options.virtualBusSocket) {
        std::string error;
        devices->server_ = hid::VirtualSocketServer::Listen(devices->bus_, *options.virtualBusSocket, &error);
        if (!devices->server_) {
            throw std::runtime_error("Cannot serve virtual devices on " + *options.virtualBusSocket +
                                     ": " + error);
        }
    }
    if (options.demo) {
        sim::chips::VirtualCp2110::Options chip;
        chip.path = "vhid:demo-cp2110";
        chip.serialNumber = "DEMO0001";
        // Ten readings a second need no 5 ms turns of the demo meter's line.
        chip.pumpInterval = std::chrono::milliseconds(20);
        devices->demoCable_ = std::make_unique<sim::chips::VirtualCp2110>(
            std::make_shared<sim::StandInMeter>(), chip);
        devices->demoCable_->Plug(*devices->bus_);
    }
    return devices;
}

VirtualDevices::~VirtualDevices() {
    // Undoes `Install` backwards. The demo cable is null when only a socket was asked for, or when
    // listening failed before it was made.
    server_.reset();
    if (demoCable_) demoCable_->Unplug();
    demoCable_.reset();
    hid::InstallBus(previous_);
}

}  // namespace ohmwise::app
