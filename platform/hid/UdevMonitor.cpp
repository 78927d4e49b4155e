/*
 * Turns libudev's hidraw events into Add, Remove and Lost calls on a handler. Start builds the
 * context, the filtered monitor and an eventfd, and hands them to an object whose constructor
 * starts the thread. That thread sleeps in poll on both descriptors until an event arrives or the
 * destructor writes to the eventfd. The handler runs on that thread, so a slow one delays later
 * events and the destructor's join.
 */
#include "platform/hid/UdevMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ohmwise::platform::hid {

struct UdevMonitor::Native {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;

    // Start can give up with just the context made, so both pointers are checked.
    ~Native() {
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
    }
};

bool UdevDaemonRunning() {
    return ::access("/run/udev/control", F_OK) == 0;
}

std::unique_ptr<UdevMonitor> UdevMonitor::Start(Handler handler, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<UdevMonitor> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    auto native = std::make_unique<Native>();
    native->context = udev_new();
    if (!native->context) return fail("udev_new failed");
    const std::string source = UdevDaemonRunning() ? "udev" : "kernel";
    native->monitor = udev_monitor_new_from_netlink(native->context, source.c_str());
    if (!native->monitor) return fail("no netlink monitor for source " + source);
    if (udev_monitor_filter_add_match_subsystem_devtype(native->monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(native->monitor) < 0) {
        return fail("cannot receive hidraw events");
    }
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) return fail(std::string("eventfd: ") + std::strerror(errno));
    return std::unique_ptr<UdevMonitor>(
        new UdevMonitor(std::move(native), source, std::move(handler), stopFd));
}

// Run starts inside the initialiser list; thread_ is declared last, so the members it reads are
// already set.
UdevMonitor::UdevMonitor(std::unique_ptr<Native> native, std::string source, Handler handler,
                         int stopFd)
    : native_(std::move(native)),
      source_(std::move(source)),
      handler_(std::move(handler)),
      stopFd_(stopFd),
      thread_([this] { Run(); }) {}

UdevMonitor::~UdevMonitor() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(stopFd_);
}

void UdevMonitor::Run() {
    const int monitorFd = udev_monitor_get_fd(native_->monitor);
    for (;;) {
        pollfd fds[2] = {{monitorFd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop wins over a waiting event, which is then not delivered.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        // Cleared so that a null device cannot be taken for an overflow because of an older
        // ENOBUFS.
        errno = 0;
        udev_device* device = udev_monitor_receive_device(native_->monitor);
        if (!device) {
            if (errno == ENOBUFS) handler_(Action::Lost, "");
            continue;
        }
        const char* action = udev_device_get_action(device);
        const char* name = udev_device_get_sysname(device);
        if (action && name) {
            // Other actions, such as "change", reach neither call and are dropped.
            if (std::strcmp(action, "add") == 0) handler_(Action::Add, name);
            if (std::strcmp(action, "remove") == 0) handler_(Action::Remove, name);
        }
        udev_device_unref(device);
    }
}

}  // namespace ohmwise::platform::hid
