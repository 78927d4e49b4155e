#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/uMain.h"
#include "launch/LaunchOptions.h"
#include "launch/QuitSignals.h"
#include "launch/VirtualDevices.h"

namespace {

// How often --connect looks for the first cable of a virtual-bus socket.
constexpr int kCableLookMs = 50;

// The options are read before Qt starts, so --help and --version answer
// without a display, and a mistyped option costs one line, not a window.
QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Nobody may be there to answer: the window closes without a question or
// a box, and what the journal keeps is settled as the console is torn down.
void CloseOnQuitSignals(TMainFrm& window) {
    ohmwise::launch::OnQuitSignals(window, [&window] {
        window.CloseOnQuitSignal();
        // Leaves every event loop, a dialog's included, and main()'s exec().
        QCoreApplication::exit(0);
    });
}

// The offscreen and minimal platforms show nothing: a modal box there would
// wait for a click that never comes.
bool CanShowWindows() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

ohmwise::app::WindowOptions WindowOptionsFrom(const ohmwise::launch::LaunchOptions& options) {
    ohmwise::app::WindowOptions window;
    window.debug = options.debug;
    window.language = options.language;
    return window;
}

// "--connect". With a virtual-bus socket there is no cable until a device
// process plugs one in, which it can only once the socket is served: "Conn"
// waits for the first cable then, as a person would.
void PressConnWhenReady(TMainFrm& window, ohmwise::app::Console& console,
                        const std::optional<std::string>& socket) {
    if (!socket) {
        QTimer::singleShot(0, &window, [&window] { window.actConnExecute(); });
        return;
    }
    auto* look = new QTimer(&window);
    QObject::connect(look, &QTimer::timeout, &window, [look, &window, &console] {
        if (console.DeviceSelector1().GetDevices().empty()) return;
        look->stop();
        look->deleteLater();
        window.actConnExecute();
    });
    look->start(kCableLookMs);
}

}  // namespace

int main(int argc, char** argv) {
    QString error;
    const auto options = ohmwise::launch::ParseLaunchOptions(ArgumentsOf(argc, argv), &error);
    if (!options) {
        std::fprintf(stderr, "ohmwise: %s\n", qPrintable(error));
        return 2;
    }
    if (options->help || options->version) {
        const QString text =
            options->help ? ohmwise::launch::UsageText() : ohmwise::launch::VersionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvel DM");
    QApplication::setDesktopFileName("org.ohmwise.Ohmwise");

    std::unique_ptr<ohmwise::launch::VirtualDevices> virtualDevices;
    try {
        virtualDevices = ohmwise::launch::VirtualDevices::Install(*options);
    } catch (const std::exception& failure) {
        // Said where a script sees it; a box only where a person can close it.
        std::fprintf(stderr, "ohmwise: %s\n", failure.what());
        if (CanShowWindows()) {
            QMessageBox::critical(nullptr, QApplication::applicationName(), failure.what());
        }
        return 2;
    }

    int result;
    {
        ohmwise::app::Console console(WindowOptionsFrom(*options));
        TMainFrm window(console);
        window.show();
        CloseOnQuitSignals(window);
        if (options->connect) PressConnWhenReady(window, console, options->virtualBusSocket);
        result = QApplication::exec();
    }
    return result;
}
