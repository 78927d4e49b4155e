/*
 * Stores the texts that table rows refer to by number. The pool finds a text through a hash index
 * over its own copies; the arena appends to its last block, where Reserve must precede the Puts it
 * makes room for.
 */
#include "records/TextPool.h"

#include <algorithm>
#include <cstring>

namespace ohmwise::records {

uint32_t TextPool::Intern(std::string_view text) {
    if (const auto found = ids_.find(text); found != ids_.end()) return found->second;
    const auto id = static_cast<uint32_t>(texts_.size());
    const std::string& stored = texts_.emplace_back(text);
    // The key must view the stored copy, as the caller's text may vanish after the call.
    ids_.emplace(std::string_view(stored), id);
    return id;
}

void TextPool::Clear() {
    ids_.clear();
    texts_.clear();
}

size_t TextPool::MemoryBytes() const {
    size_t bytes = ids_.bucket_count() * sizeof(void*);
    // A node of the index: next pointer, key, value, cached hash.
    bytes += ids_.size() * (sizeof(void*) + sizeof(std::string_view) + 2 * sizeof(size_t));
    for (const std::string& text : texts_) bytes += sizeof(std::string) + text.capacity();
    return bytes;
}

size_t TextArena::BlockSize(size_t index) {
    constexpr size_t kFirst = 4096;
    // Sizes double from 4 KiB at index 0 to 512 KiB at index 7, then stay at 1 MiB.
    return index >= kBlockBits - 12 ? kMaxBlock : kFirst << index;
}

uint64_t TextArena::Reserve(size_t bytes) {
    if (blocks_.empty() || used_ + bytes > BlockSize(blocks_.size() - 1)) {
        blocks_.push_back(std::make_unique<char[]>(BlockSize(blocks_.size())));
        used_ = 0;
    }
    // Block 2 with 100 bytes used gives 2 * 1048576 + 100 = 2097252.
    return (static_cast<uint64_t>(blocks_.size() - 1) << kBlockBits) | used_;
}

void TextArena::Put(std::string_view text) {
    std::memcpy(blocks_.back().get() + used_, text.data(), text.size());
    used_ += text.size();
}

void TextArena::Clear() {
    // Swapping also frees the vector's own capacity, which clear() would keep.
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    used_ = 0;
}

size_t TextArena::MemoryBytes() const {
    size_t bytes = blocks_.capacity() * sizeof(blocks_[0]);
    for (size_t i = 0; i < blocks_.size(); ++i) bytes += BlockSize(i);
    return bytes;
}

}  // namespace ohmwise::records
