#pragma once
// What the command line may ask of the console. Without options it runs as
// designed: real cables only.
//   --demo               a simulated CP2110 cable with a meter, beside any real cables
//   --demo=brisk         a simulated Brisk cable instead; --demo=both: one of each
//                        (then "Conn" asks which one)
//   --virtual-bus PATH   devices served by other processes over the socket PATH
//   --connect            press "Conn" once the window is up (demos, screenshots); with
//                        --virtual-bus once a cable has come
//   --debug              open the debug information window beside the main window
//   --lang NAME          use "Language/NAME.ini" instead of the settings' language
//   --help, --version    print and exit

#include <QStringList>
#include <chrono>
#include <optional>
#include <string>

namespace ohmwise::launch {

// Which simulated cables the demo plugs in.
enum class DemoCables { Cp2110, Brisk, Both };

struct LaunchOptions {
    bool demo = false;
    DemoCables demoCables = DemoCables::Cp2110;
    bool connect = false;
    std::optional<std::string> virtualBusSocket;
    // How often the demo meters send a live reading; unset: the meter's own pace.
    std::optional<std::chrono::milliseconds> demoStreamPeriod;
    bool debug = false;
    std::optional<QString> language;
    bool help = false;
    bool version = false;
};

// The simulated cables a --demo form asks for ("--demo", "--demo=cp2110",
// "--demo=brisk", "--demo=both"); none for any other argument.
std::optional<DemoCables> DemoCablesOf(const QString& argument);

// What --help and --version print.
QString UsageText();
QString VersionText();

// Null with a one-line message for the user when the arguments make no sense.
std::optional<LaunchOptions> ParseLaunchOptions(const QStringList& arguments, QString* error);

}  // namespace ohmwise::launch
