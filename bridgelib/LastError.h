#pragma once
// The thread's last error. The library notes a failure's reason while it
// works and hands it to errno only as the export returns, after every
// destructor and unlock of the call, so nothing overwrites it on the way.

#include <cerrno>
#include <new>

#include "platform/hid/HidTypes.h"

namespace ohmwise::bridgelib {

// Notes `code` (0 included) for errno at the end of the current export.
void NoteError(int code);
// Notes the errno value for a HID layer failure.
void NoteError(platform::hid::HidError error);
int ErrnoFor(platform::hid::HidError error);

void ClearPendingError();
// Writes a noted code to errno; errno stays as it was when none was noted.
void PublishLastError();

// Runs one export: no exception crosses the C boundary (it becomes
// `onFailure` with ENOMEM or EIO), and the noted error reaches errno last.
template <typename Result, typename Call>
Result RunExport(Result onFailure, Call call) noexcept {
    ClearPendingError();
    Result result = onFailure;
    try {
        result = call();
    } catch (const std::bad_alloc&) {
        NoteError(ENOMEM);
    } catch (...) {
        NoteError(EIO);
    }
    PublishLastError();
    return result;
}

}  // namespace ohmwise::bridgelib
