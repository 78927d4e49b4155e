/*
 * Builds the simulated side of a run and puts it on the process's HID bus. Install creates a
 * virtual bus, combines it with the real one, installs the pair, then adds the socket server and
 * the demo cables as asked. The destructor undoes this and puts the previous bus back, so the
 * caller has to keep the returned object while the devices are needed.
 */
#include "launch/VirtualDevices.h"

#include <stdexcept>

#include "platform/hid/CompositeHidBus.h"
#include "platform/hid/HidrawBus.h"
#include "platform/hid/ProcessBus.h"
#include "platform/hid/VirtualHidBus.h"
#include "platform/hid/VirtualSocketServer.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"

namespace ohmwise::launch {

namespace hid = platform::hid;

namespace {

std::shared_ptr<sim::StandInMeter> DemoMeter(const LaunchOptions& options) {
    sim::StandInMeterOptions meter;
    if (options.demoStreamPeriod) meter.streamPeriod = *options.demoStreamPeriod;
    return std::make_shared<sim::StandInMeter>(meter);
}

}  // namespace

std::unique_ptr<VirtualDevices> VirtualDevices::Install(const LaunchOptions& options) {
    if (!options.demo && !options.virtualBusSocket) return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<VirtualDevices> devices(new VirtualDevices);
    devices->bus_ = std::make_shared<hid::VirtualHidBus>();
    // Real cables stay visible beside the virtual ones.
    auto composite =
        std::make_shared<hid::CompositeHidBus>(std::vector<std::shared_ptr<hid::HidBus>>{
            devices->bus_, std::make_shared<hid::HidrawBus>()});
    devices->previous_ = hid::InstallBus(composite);

    if (options.virtualBusSocket) {
        std::string error;
        devices->server_ =
            hid::VirtualSocketServer::Listen(devices->bus_, *options.virtualBusSocket, &error);
        if (!devices->server_) {
            // Unwinding destroys `devices`, whose destructor puts the previous bus back, so a
            // failed start does not leave the virtual bus installed.
            throw std::runtime_error("Cannot serve virtual devices on " +
                                     *options.virtualBusSocket + ": " + error);
        }
    }
    // Each of the two tests rules out the other cable alone, so Both passes here and below, while
    // Cp2110 passes only here.
    if (options.demo && options.demoCables != DemoCables::Brisk) {
        sim::chips::VirtualCp2110::Options chip;
        chip.path = "vhid:demo-cp2110";
        chip.serialNumber = "DEMO0001";
        devices->demoCable_ = std::make_unique<sim::chips::VirtualCp2110>(DemoMeter(options), chip);
        devices->demoCable_->Plug(*devices->bus_);
    }
    if (options.demo && options.demoCables != DemoCables::Cp2110) {
        sim::chips::VirtualBrisk::Options chip;
        chip.path = "vhid:demo-brisk";
        chip.serialNumber = "DEMO0002";
        devices->demoBrisk_ = std::make_unique<sim::chips::VirtualBrisk>(DemoMeter(options), chip);
        devices->demoBrisk_->Plug(*devices->bus_);
    }
    return devices;
}

VirtualDevices::~VirtualDevices() {
    // The server ends while the bus and the cables still exist. A cable may be null, when it was
    // not asked for or when Install threw before making it.
    server_.reset();
    if (demoCable_) demoCable_->Unplug();
    demoCable_.reset();
    if (demoBrisk_) demoBrisk_->Unplug();
    demoBrisk_.reset();
    hid::InstallBus(previous_);
}

}  // namespace ohmwise::launch
