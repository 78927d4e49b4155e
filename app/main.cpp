#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <stdexcept>

#include "app/LaunchOptions.h"
#include "app/uMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvel DM");

    QString error;
    const auto options = ohmwise::app::ParseLaunchOptions(QApplication::arguments(), &error);
    if (!options) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), error);
        return 2;
    }
    std::unique_ptr<ohmwise::app::VirtualDevices> virtualDevices;
    try {
        virtualDevices = ohmwise::app::VirtualDevices::Install(*options);
    } catch (const std::exception& failure) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), failure.what());
        return 2;
    }

    int result;
    {
        TMainFrm window;
        window.show();
        if (options->connect) QTimer::singleShot(0, &window, [&window] { window.actConnExecute(); });
        result = QApplication::exec();
    }
    return result;
}
