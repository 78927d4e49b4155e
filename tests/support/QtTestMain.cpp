// Runs the suite inside a Qt application object, so tests can spin event
// loops and post calls to the main thread.
#include <gtest/gtest.h>

#ifdef OHMWISE_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
