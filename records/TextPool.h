#pragma once
// A set of distinct texts, each stored once and named by a small id. Unit
// texts and remarks repeat on nearly every row; rows keep the id instead of
// a copy of the text.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ohmwise::records {

class TextPool {
public:
    TextPool() = default;
    // The index holds views into the stored texts; a copy would point into
    // the copied pool's storage.
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;

    // The id of `text`, storing it on first sight.
    uint32_t Intern(std::string_view text);
    // The text of an id that Intern returned since the last Clear.
    std::string_view View(uint32_t id) const { return texts_[id]; }
    size_t Count() const { return texts_.size(); }
    void Clear();
    // Bytes held by the texts and the index, for memory accounting.
    size_t MemoryBytes() const;

private:
    // A deque never moves its elements, so the views in ids_ stay valid.
    std::deque<std::string> texts_;
    std::unordered_map<std::string_view, uint32_t> ids_;
};

}  // namespace ohmwise::records
