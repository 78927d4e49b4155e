#pragma once
// The two bridge chips as a peer serves them over the virtual-bus socket:
// each with the stand-in meter, under a path of the peer's bus.

#include <memory>
#include <vector>

#include "sim/StandInMeter.h"
#include "sim/chips/VirtualBrisk.h"
#include "sim/chips/VirtualCp2110.h"
#include "transport/HIDGlobal.h"

namespace ohmwise::support {

struct SocketCable {
    const char* name;
    transport::TDeviceModel model;
    const char* path;
    std::shared_ptr<sim::chips::MeterPort> (*make)(const char* path);
    std::vector<uint8_t> (*descriptor)();
};

inline const SocketCable kSocketCables[] = {
    {"Brisk", transport::TDeviceModel::DMBrisk, "peer:brisk",
     [](const char* path) -> std::shared_ptr<sim::chips::MeterPort> {
         return std::make_shared<sim::chips::VirtualBrisk>(
             std::make_shared<sim::StandInMeter>(),
             sim::chips::VirtualBrisk::Options{.path = path});
     },
     &sim::chips::VirtualBrisk::ReportDescriptor},
    {"Cp2110", transport::TDeviceModel::DMCP2110, "peer:cp2110",
     [](const char* path) -> std::shared_ptr<sim::chips::MeterPort> {
         return std::make_shared<sim::chips::VirtualCp2110>(
             std::make_shared<sim::StandInMeter>(),
             sim::chips::VirtualCp2110::Options{.path = path});
     },
     &sim::chips::VirtualCp2110::ReportDescriptor},
};

}  // namespace ohmwise::support
