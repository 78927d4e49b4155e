#pragma once
// What the command line may ask of the console. Without options it runs as
// designed: real cables only.
//   --demo               a simulated CP2110 cable with a meter, beside any real cables
//   --demo=brisk         a simulated Brisk cable instead; --demo=both: one of each
//                        (then "Conn" asks which one)
//   --virtual-bus PATH   devices served by other processes over the socket PATH
//   --connect            press "Conn" once the window is up (demos, screenshots)
//   --debug              open the debug information window beside the main window
//   --lang NAME          use "Language/NAME.ini" instead of the settings' language
//   --help, --version    print and exit

#include <QStringList>
#include <memory>
#include <optional>
#include <string>

namespace ohmwise::platform::hid {
class VirtualHidBus;
class HidBus;
class VirtualSocketServer;
}  // namespace ohmwise::platform::hid
namespace ohmwise::sim::chips {
class VirtualCp2110;
}
namespace ohmwise::sim::brisk {
class VirtualBrisk;
}

namespace ohmwise::app {

// Which simulated cables the demo plugs in.
enum class DemoCables { Cp2110, Brisk, Both };

struct LaunchOptions {
    bool demo = false;
    DemoCables demoCables = DemoCables::Cp2110;
    bool connect = false;
    std::optional<std::string> virtualBusSocket;
    bool debug = false;
    std::optional<QString> language;
    bool help = false;
    bool version = false;
};

// What --help and --version print.
QString UsageText();
QString VersionText();

// Null with a one-line message for the user when the arguments make no sense.
std::optional<LaunchOptions> ParseLaunchOptions(const QStringList& arguments, QString* error);

// The virtual devices of this run, installed on the process's HID bus for as
// long as the object lives.
class VirtualDevices {
public:
    // Null when nothing virtual was asked for; throws std::runtime_error when
    // the socket cannot be served.
    static std::unique_ptr<VirtualDevices> Install(const LaunchOptions& options);
    ~VirtualDevices();

    VirtualDevices(const VirtualDevices&) = delete;
    VirtualDevices& operator=(const VirtualDevices&) = delete;

    platform::hid::VirtualHidBus& Bus() { return *bus_; }
    sim::chips::VirtualCp2110* DemoCable() { return demoCable_.get(); }
    sim::brisk::VirtualBrisk* DemoBrisk() { return demoBrisk_.get(); }

private:
    VirtualDevices() = default;

    std::shared_ptr<platform::hid::VirtualHidBus> bus_;
    std::shared_ptr<platform::hid::HidBus> previous_;
    std::unique_ptr<sim::chips::VirtualCp2110> demoCable_;
    std::unique_ptr<sim::brisk::VirtualBrisk> demoBrisk_;
    std::unique_ptr<platform::hid::VirtualSocketServer> server_;
};

}  // namespace ohmwise::app
