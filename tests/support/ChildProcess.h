#pragma once
// A program a test starts beside itself, by posix_spawn: ThreadSanitizer
// follows that, while a clone() of the test's threads made behind its back
// (QProcess) leaves it believing that locks were never taken.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ohmwise::support {

class ChildProcess {
public:
    // Standard output into a pipe the test reads (`captureOutput`), or
    // appended, with standard error, to `logFile`, or to /dev/null.
    ChildProcess(const std::vector<std::string>& arguments, bool captureOutput,
                 const std::string& logFile = "/dev/null") {
        int pipe[2] = {-1, -1};
        if (captureOutput && ::pipe2(pipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (captureOutput) {
            posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (captureOutput) {
            ::close(pipe[1]);
            output_ = pipe[0];
            ::fcntl(output_, F_SETFL, O_NONBLOCK);
        }
    }
    ~ChildProcess() {
        Stop();
        if (output_ >= 0) ::close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // SIGTERM, and the wait for its end; its exit status (-1 after a signal).
    // One that has not ended after `patience` is killed: mosquitto_sub can
    // hang for good in its own SIGTERM handler (it disconnects from there,
    // and waits for a lock the signal interrupted), and would hold the test
    // in its destructor until the suite's time-out.
    int Stop(std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return Ended(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid_, SIGKILL);
        return Wait();
    }
    int Wait() {
        if (pid_ <= 0) return status_;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return Ended(status);
    }
    // What it has written since the last call.
    std::string ReadOutput() {
        std::string text;
        char buffer[4096];
        ssize_t count = 0;
        while (output_ >= 0 && (count = ::read(output_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(count));
        return text;
    }

    // Runs a program to its end; its exit status.
    static int Run(const std::vector<std::string>& arguments) {
        ChildProcess child(arguments, false);
        return child.Wait();
    }

private:
    int Ended(int status) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    pid_t pid_ = -1;
    int status_ = -1;
    int output_ = -1;
};

}  // namespace ohmwise::support
