#pragma once
// A caller's eventfd descriptor used as a manual-reset event: set while its
// counter is nonzero, reset by reading the counter back to zero. -1 stands
// for "no event", and then every operation does nothing.

namespace ohmwise::bridgelib {

class ManualResetEvent {
public:
    explicit ManualResetEvent(int fd) : fd_(fd) {}

    // -1, or an open eventfd. Anything else (a device, a pipe, a file) must
    // not be read or written as if it were one.
    bool Usable() const;
    void Reset() const;
    void Set() const;

private:
    int fd_;
};

}  // namespace ohmwise::bridgelib
