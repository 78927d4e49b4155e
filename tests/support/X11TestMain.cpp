// Runs a suite against a real X server: starts an Xvfb of its own on a free
// display, points Qt's xcb platform at it, and ends it after the suite. Keys
// sent with XTest then reach the window as X11 delivers them: key codes
// turned into Qt keys and texts ("\t" for Tab, "\x7f" for Delete) by the
// platform, which the offscreen platform never does. Listing the tests (the
// build does that) needs no display and starts none.
//
// A suite may ask, before main() runs, for another screen with
// OHMWISE_X11_SCREEN ("1024x700x24"; 1400x1000x24 unless given) and for a
// window manager with OHMWISE_X11_WINDOW_MANAGER (a program, "openbox"),
// which frames, places and closes windows as on a desktop.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool Listing(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) return true;
    }
    return false;
}

// Starts Xvfb with -displayfd, which picks a free display and writes its
// number to the pipe once the server accepts clients. Returns the display
// number, or -1.
int StartXvfb(pid_t* server) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        const char* screen = std::getenv("OHMWISE_X11_SCREEN");
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
               screen != nullptr ? screen : "1400x1000x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    *server = child;
    return number.empty() ? -1 : std::atoi(number.c_str());
}

// Starts `program` on the display DISPLAY names and waits until it manages
// the screen (wmctrl then names it). Returns its process, or -1.
pid_t StartWindowManager(const char* program) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        execlp(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int tries = 0; tries < 200; ++tries) {
        if (std::system("wmctrl -m >/dev/null 2>&1") == 0) return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    pid_t server = -1;
    pid_t windowManager = -1;
    if (Listing(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        const int display = StartXvfb(&server);
        if (display < 0) {
            std::fprintf(stderr, "x11 suite: Xvfb did not start (is it installed?)\n");
            return 1;
        }
        qputenv("DISPLAY", (":" + std::to_string(display)).c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (const char* manager = std::getenv("OHMWISE_X11_WINDOW_MANAGER")) {
            windowManager = StartWindowManager(manager);
            if (windowManager < 0) {
                std::fprintf(stderr, "x11 suite: %s did not start (is it installed?)\n", manager);
                kill(server, SIGTERM);
                waitpid(server, nullptr, 0);
                return 1;
            }
        }
    }
    // The console keeps its record journal under XDG_STATE_HOME: a folder of
    // the suite's own, apart from the user's and the other suites'.
    const QTemporaryDir stateHome;
    if (stateHome.isValid()) qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());
    // The cables' lock files: a folder of the suite's own as well.
    const QTemporaryDir runtime;
    if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (windowManager > 0) {
        kill(windowManager, SIGTERM);
        waitpid(windowManager, nullptr, 0);
    }
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return result;
}
