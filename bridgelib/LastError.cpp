/*
 * Keeps one pending errno value per thread, which a later note replaces and PublishLastError hands
 * over and clears.
 */
#include "bridgelib/LastError.h"

#include <utility>

namespace ohmwise::bridgelib {
namespace {

namespace hid = platform::hid;

// Differs from 0 because a noted 0 is a real value that gets written to errno.
constexpr int kNone = -1;
thread_local int tPending = kNone;

constexpr std::pair<hid::HidError, int> kErrnoOfHidError[] = {
    {hid::HidError::None, 0},
    {hid::HidError::NotFound, ENOENT},
    {hid::HidError::AccessDenied, EACCES},
    {hid::HidError::Busy, EBUSY},
    {hid::HidError::InvalidHandle, EBADF},
    {hid::HidError::Gone, ENODEV},
    {hid::HidError::TimedOut, ETIMEDOUT},
    {hid::HidError::Cancelled, ECANCELED},
    {hid::HidError::InvalidArgument, EINVAL},
    {hid::HidError::NotSupported, EOPNOTSUPP},
    {hid::HidError::IoError, EIO},
};

}  // namespace

int ErrnoFor(hid::HidError error) {
    for (const auto& [hidError, code] : kErrnoOfHidError) {
        if (hidError == error) return code;
    }
    // A HID error without a table entry counts as a general I/O failure.
    return EIO;
}

void NoteError(int code) {
    tPending = code;
}

void NoteError(hid::HidError error) {
    tPending = ErrnoFor(error);
}

void ClearPendingError() {
    tPending = kNone;
}

void PublishLastError() {
    if (tPending != kNone) errno = tPending;
    // Cleared so that a note is published only once.
    tPending = kNone;
}

}  // namespace ohmwise::bridgelib
