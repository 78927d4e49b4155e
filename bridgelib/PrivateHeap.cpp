/*
 * Puts a size header before each calloc block so that Free can keep the byte count right.
 */
#include "bridgelib/PrivateHeap.h"

#include <cstdint>
#include <cstdlib>

namespace ohmwise::bridgelib {

void* PrivateHeap::Allocate(size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    // Subtracting avoids overflow: with a limit of 100 and 80 in use, 20 bytes pass and 21 fail.
    if (limit_ != 0 && (bytes > limit_ || inUse_ > limit_ - bytes)) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + bytes));
    if (!header) return nullptr;
    header->size = bytes;
    inUse_ += bytes;
    return header + 1;
}

void PrivateHeap::Free(void* block) {
    if (!block) return;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    inUse_ -= header->size;
    std::free(header);
}

}  // namespace ohmwise::bridgelib
