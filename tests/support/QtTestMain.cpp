// Runs the suite inside a Qt application object, so tests can spin event
// loops and post calls to the main thread.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef OHMWISE_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    // Suites are also run while building, to list their tests: never reach
    // for a display that a build machine does not have.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The console keeps its record journal under XDG_STATE_HOME: each suite
    // process gets a folder of its own, apart from the user's and the others'.
    const QTemporaryDir stateHome;
    if (stateHome.isValid()) qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
    // The cables' lock files live under XDG_RUNTIME_DIR: suites that run
    // side by side plug in cables of one identity (ohmwise-virtual-meter's
    // defaults) without one holding the other's.
    const QTemporaryDir runtime;
    if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
