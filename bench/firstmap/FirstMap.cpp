// Times a program from its launch to the first map of one of its top-level
// windows, as the X server reports it: the MapNotify event on the root
// window, not a poll. Prints "PID MILLISECONDS" on standard output once the
// window maps and leaves the program running, so that the caller can read
// its memory and end it.
//   ohmwise_first_map PROGRAM [ARGS...]
// Exit status 0 once a window mapped, 1 when the program ended first or
// the display could not be opened, 2 on a usage error.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

std::optional<xcb_atom_t> InternAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    if (!reply) return std::nullopt;
    return reply->atom;
}

// The _NET_WM_PID a toolkit sets on its top-level windows before it maps
// them; 0 when the window has none.
pid_t WindowPid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
    uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(reply.get()), sizeof pid);
    return static_cast<pid_t>(pid);
}

bool ChildEnded(pid_t child) {
    int status = 0;
    return waitpid(child, &status, WNOHANG) == child;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ohmwise_first_map PROGRAM [ARGS...]\n");
        return 2;
    }
    Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "ohmwise_first_map: cannot open the display\n");
        return 1;
    }
    xcb_connection_t* x = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::optional<xcb_atom_t> pidAtom = InternAtom(x, "_NET_WM_PID");
    if (!pidAtom) {
        std::fprintf(stderr, "ohmwise_first_map: the display has no atoms\n");
        return 1;
    }
    // Selected and confirmed by a round trip before the clock starts, so no
    // map of the program can come before we listen.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        std::fprintf(stderr, "ohmwise_first_map: cannot watch the root window\n");
        return 1;
    }

    const Clock::time_point began = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("ohmwise_first_map: fork");
        return 1;
    }
    if (child == 0) {
        close(xcb_get_file_descriptor(x));
        execvp(argv[1], argv + 1);
        std::perror("ohmwise_first_map: exec");
        _exit(127);
    }

    const int fd = xcb_get_file_descriptor(x);
    for (;;) {
        while (std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{
            xcb_poll_for_event(x), &std::free}) {
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
            const Clock::time_point mapped = Clock::now();
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (map->override_redirect) continue;  // menus and tool tips
            if (WindowPid(x, map->window, *pidAtom) != child) continue;
            const auto ms =
                std::chrono::duration_cast<std::chrono::microseconds>(mapped - began).count() /
                1000.0;
            std::printf("%d %.1f\n", static_cast<int>(child), ms);
            return 0;
        }
        if (xcb_connection_has_error(x)) {
            std::fprintf(stderr, "ohmwise_first_map: the display went away\n");
            kill(child, SIGTERM);
            return 1;
        }
        if (ChildEnded(child)) {
            std::fprintf(stderr, "ohmwise_first_map: %s ended before it mapped a window\n",
                         argv[1]);
            return 1;
        }
        // Woken by the next event; the time-out only notices a program that
        // ended without a window.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{0, 100000};
        select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
}
