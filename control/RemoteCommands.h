#pragma once
// Which command frames a program driving a meter takes from the network
// (MqttOptions::onCommand) and writes to the cable: exactly one whole link
// frame (link/LinkFrame.h: AB CD, length, payload, checksum) that the
// console itself could have sent. That is a frame of the command catalogue
// (the fixed commands, the function buttons, automatic range, delete all
// with the meter's confirmation word), a manual range 1 to 8, or a frame of
// control/ParameterFrames.h whose parameters, read back out of it, make the
// same frame again: a finite relative value or pulse output, a clock value
// PackDateTime makes, automatic storing within the dialog's limits, a
// record number. Anything else (another program's codes, a frame a person
// could not have caused from the console) is refused with the reason.

#include <cstdint>
#include <span>
#include <string>

namespace ohmwise::control {

// True for one such frame and nothing else; otherwise false with a
// one-line reason in `why` (may be null).
bool AcceptableCommand(std::span<const uint8_t> payload, std::string* why);

}  // namespace ohmwise::control
