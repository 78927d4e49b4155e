#pragma once
// A set of distinct texts, each stored once and named by a small id. Unit
// texts and remarks repeat on nearly every row; rows keep the id instead of
// a copy of the text.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Texts stored back to back in blocks that never move: a view into the arena
// stays valid while it grows, and growing copies nothing. A long table's
// value texts take what they need, not up to twice that as in one growing
// string. Blocks grow from 4 KiB to 1 MiB; a position names the block and
// the place in it.
class TextArena {
public:
    static constexpr size_t kBlockBits = 20;
    static constexpr size_t kMaxBlock = size_t{1} << kBlockBits;

    // Room for `bytes` (at most kMaxBlock) in one block for the Puts that
    // follow; returns where the first of them goes.
    uint64_t Reserve(size_t bytes);
    // Within the room Reserve made.
    void Put(std::string_view text);
    std::string_view View(uint64_t at, size_t size) const {
        return {blocks_[at >> kBlockBits].get() + (at & (kMaxBlock - 1)), size};
    }
    void Clear();
    size_t MemoryBytes() const;

private:
    static size_t BlockSize(size_t index);

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;  // in the last block
};

}  // namespace ohmwise::records
