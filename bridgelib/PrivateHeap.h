#pragma once
// The library's own heap: zeroed blocks for the slot pool and the background
// buffers' chunks, accounted apart from the rest of the process. Like a heap
// created without internal serialisation it does no locking: every call is
// made under the library lock.

#include <cstddef>

namespace ohmwise::bridgelib {

class PrivateHeap {
public:
    // A zeroed block aligned for any object, or null when the limit would be
    // passed or the system has no memory.
    void* Allocate(size_t bytes);
    // Null is ignored.
    void Free(void* block);

    // Most bytes the heap hands out at once; 0 lets it grow without limit.
    void SetLimit(size_t bytes) { limit_ = bytes; }
    size_t BytesInUse() const { return inUse_; }

private:
    // In front of every block, so a release knows what to give back.
    struct alignas(alignof(std::max_align_t)) BlockHeader {
        size_t size;
    };

    size_t inUse_ = 0;
    size_t limit_ = 0;
};

}  // namespace ohmwise::bridgelib
