// ohmwise-virtual-meter: a CP2110 cable with the stand-in meter on its UART,
// plugged into a console's virtual bus from a process of its own.
//
//   ohmwise-virtual-meter SOCKET [--path PATH] [--serial SERIAL] [--dial POSITION]
//
// POSITION is where the meter's rotary switch stands (1 to 11, V DC = 3 by
// default): the functions a command may select are those it offers.
//
// It plugs in at start. Lines on standard input pull and replug the cable:
// "unplug" closes the connection (the console sees the cable go), "plug"
// connects again with the chip back in its power-on state, "quit" or the
// end of the input ends the process. Each change is reported on standard
// output as one line: "plugged PATH", "unplugged" or "refused REASON".
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/ParseInteger.h"
#include "platform/hid/SocketClient.h"
#include "platform/hid/VirtualHidBus.h"
#include "sim/MeterFunctions.h"
#include "sim/StandInMeter.h"
#include "sim/chips/VirtualCp2110.h"

namespace {

namespace hid = ohmwise::platform::hid;
using namespace std::chrono_literals;

// How often the far bus and the meter are looked at when nothing comes.
constexpr auto kTick = 5ms;
// How long the bus may take to welcome the cable, and how long a replug
// says Hello again while the bus still has the last connection's device.
constexpr hid::SocketClient::Options kClientOptions{
    .welcomeTimeout = 2000ms, .writeTimeout = 1000ms, .busyPatience = 2000ms};

struct Arguments {
    std::string socketPath;
    std::string path = "vhid:socket-cp2110";
    std::string serial = "SOCK0001";
    int dialPosition = ohmwise::sim::StandInMeterOptions().dialPosition;
};

std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--path" || argument == "--serial") && i + 1 < argc) {
            (argument == "--path" ? arguments.path : arguments.serial) = argv[++i];
        } else if (argument == "--dial" && i + 1 < argc) {
            const auto position = ohmwise::platform::ParseInteger(argv[++i]);
            if (!position || *position < ohmwise::sim::kFirstDialPosition ||
                *position > ohmwise::sim::kLastDialPosition)
                return std::nullopt;
            arguments.dialPosition = *position;
        } else if (argument[0] != '-' && arguments.socketPath.empty()) {
            arguments.socketPath = argument;
        } else {
            return std::nullopt;
        }
    }
    if (arguments.socketPath.empty()) return std::nullopt;
    return arguments;
}

ohmwise::sim::StandInMeterOptions MeterOptions(const Arguments& arguments) {
    ohmwise::sim::StandInMeterOptions options;
    options.dialPosition = arguments.dialPosition;
    return options;
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The cable: the chip on a bus of this process, served to the console's bus
// while plugged in.
class Cable {
public:
    explicit Cable(const Arguments& arguments)
        : arguments_(arguments),
          chip_(std::make_shared<ohmwise::sim::StandInMeter>(MeterOptions(arguments)),
                {.path = arguments.path, .serialNumber = arguments.serial}) {}
    ~Cable() { Unplug(); }

    bool Plugged() const { return client_ != nullptr; }

    void Plug() {
        if (Plugged()) return Say("plugged " + farPath_);
        // A replugged chip starts from its power-on state, like a real one.
        if (!chip_.Plug(local_)) return Say("refused the chip cannot be plugged");
        handle_ = local_.Open(arguments_.path);
        client_ = std::make_unique<hid::SocketClient>(local_, handle_, Spec(), kClientOptions);
        std::string why;
        const auto farPath = client_->Connect(arguments_.socketPath, &why);
        if (!farPath) {
            client_.reset();
            UnplugLocal();
            return Say("refused " + why);
        }
        farPath_ = *farPath;
        Say("plugged " + farPath_);
    }

    void Unplug() {
        if (!Plugged()) return;
        client_.reset();  // the console's bus unplugs the device
        UnplugLocal();
        Say("unplugged");
    }

    // Answers the console and forwards the meter; unplugged when the
    // console's bus has gone.
    void Serve() {
        if (client_ && !client_->Serve(0ms)) Unplug();
    }

    int Fd() const { return client_ ? client_->Fd() : -1; }

private:
    hid::VirtualDeviceSpec Spec() const {
        hid::DeviceInfo info;
        local_.GetInfo(handle_, &info);
        return hid::SpecOf(info, ohmwise::sim::chips::VirtualCp2110::ReportDescriptor());
    }

    void UnplugLocal() {
        if (handle_ >= 0) local_.Close(handle_);
        handle_ = -1;
        chip_.Unplug();
    }

    const Arguments arguments_;
    mutable hid::VirtualHidBus local_;
    ohmwise::sim::chips::VirtualCp2110 chip_;
    int handle_ = -1;
    std::unique_ptr<hid::SocketClient> client_;
    std::string farPath_;
};

// One command line; false for "quit".
bool Command(Cable& cable, std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line == "unplug") {
        cable.Unplug();
    } else if (line == "plug") {
        cable.Plug();
    } else if (line == "quit") {
        return false;
    } else if (!line.empty()) {
        std::fprintf(stderr, "ohmwise-virtual-meter: unknown command \"%s\" (plug, unplug, quit)\n",
                     line.c_str());
    }
    return true;
}

// Takes the whole lines that stdin has now; false at its end or on "quit".
bool ReadCommands(Cable& cable, std::string& pending) {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) return false;
    pending.append(buffer, size_t(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!Command(cable, line)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = Parse(argc, argv);
    if (!arguments) {
        std::fprintf(stderr,
                     "usage: ohmwise-virtual-meter SOCKET [--path PATH] [--serial SERIAL]"
                     " [--dial POSITION]\n"
                     "stdin: plug | unplug | quit\n");
        return 2;
    }
    Cable cable(*arguments);
    cable.Plug();
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {cable.Fd(), POLLIN, 0}};
        if (::poll(fds, 2, int(kTick.count())) < 0 && errno != EINTR) return 1;
        if (fds[0].revents && !ReadCommands(cable, pending)) break;
        cable.Serve();
    }
    return 0;
}
