#pragma once
// A sequence that grows by fixed blocks instead of moving into a buffer twice
// the size: appending never copies what is stored and never holds an old and
// a new buffer at once, and what a long table leaves behind when it grows is
// not a freed half of its size. Elements never move, so references stay
// valid while it grows.

#include <cstddef>
#include <memory>
#include <vector>

namespace ohmwise::records {

template <typename T, size_t BlockBits = 12>
class BlockVector {
public:
    static constexpr size_t kBlock = size_t{1} << BlockBits;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](size_t index) const {
        return blocks_[index >> BlockBits][index & (kBlock - 1)];
    }
    T& operator[](size_t index) { return blocks_[index >> BlockBits][index & (kBlock - 1)]; }

    void push_back(const T& value) {
        // Left uninitialised until written: pages of a block not yet reached
        // cost nothing.
        if (size_ == blocks_.size() * kBlock) blocks_.emplace_back(new T[kBlock]);
        (*this)[size_++] = value;
    }
    // Gives the memory back.
    void clear() {
        std::vector<std::unique_ptr<T[]>>().swap(blocks_);
        size_ = 0;
    }
    size_t MemoryBytes() const {
        return blocks_.capacity() * sizeof(blocks_[0]) + blocks_.size() * kBlock * sizeof(T);
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0;
};

}  // namespace ohmwise::records
