// The floor under the console's start-up: a bare Qt window with one label,
// started, mapped and measured the same way as the console, in the same run.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Ohmwise"));
    label.show();
    return QApplication::exec();
}
