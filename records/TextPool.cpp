/*
 * Gives each distinct text an id equal to its position in the deque, and finds repeats through a
 * hash index whose keys view the stored texts.
 */
#include "records/TextPool.h"

namespace ohmwise::records {

uint32_t TextPool::Intern(std::string_view text) {
    if (const auto found = ids_.find(text); found != ids_.end()) return found->second;
    const auto id = static_cast<uint32_t>(texts_.size());
    const std::string& stored = texts_.emplace_back(text);
    // The key views the stored copy, because the caller's `text` may not outlive the call.
    ids_.emplace(std::string_view(stored), id);
    return id;
}

void TextPool::Clear() {
    // Goes first, since its keys point into texts_.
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

}  // namespace ohmwise::records
