#include "records/MinMaxPyramid.h"

#include <algorithm>

namespace ohmwise::records {

size_t MinMaxPyramid::BlockSpan(size_t level) {
    size_t span = kLeaf;
    for (size_t i = 0; i < level; ++i) span *= kFan;
    return span;
}

void MinMaxPyramid::Update(size_t count) {
    if (count < count_) Invalidate(count);
    count_ = count;
    if (levels_.empty()) levels_.emplace_back();
    // Level 0 from the values, every level above from the one below; a new
    // level starts when the one below has a whole block of its own.
    for (size_t level = 0;; ++level) {
        const size_t whole = count / BlockSpan(level);
        if (whole == 0) {
            levels_.resize(std::max<size_t>(level, 1));
            return;
        }
        if (level == levels_.size()) levels_.emplace_back();
        std::vector<MinMax>& blocks = levels_[level];
        while (blocks.size() < whole) {
            const size_t block = blocks.size();
            MinMax merged;
            if (level == 0) {
                merged = Values(block * kLeaf, (block + 1) * kLeaf);
            } else {
                const std::vector<MinMax>& below = levels_[level - 1];
                for (size_t i = block * kFan; i < (block + 1) * kFan; ++i) merged.Take(below[i]);
            }
            blocks.push_back(merged);
        }
    }
}

void MinMaxPyramid::Invalidate(size_t first) {
    count_ = std::min(count_, first);
    for (size_t level = 0; level < levels_.size(); ++level) {
        std::vector<MinMax>& blocks = levels_[level];
        blocks.resize(std::min(blocks.size(), first / BlockSpan(level)));
    }
    if (first == 0) {
        std::vector<std::vector<MinMax>>().swap(levels_);
    }
}

MinMax MinMaxPyramid::Values(size_t first, size_t last) const {
    MinMax result;
    for (size_t i = first; i < last; ++i) result.Take(valueAt_(i));
    return result;
}

// From the finest level up: the run's ends that do not fill a block of the
// level are taken block by block from the level below (values for level 0),
// the rest goes up as a run of whole blocks.
MinMax MinMaxPyramid::Range(size_t first, size_t last) const {
    last = std::min(last, count_);
    if (first >= last) return {};
    MinMax result;
    if (last - first < 2 * kLeaf || levels_.empty()) return Values(first, last);
    // Whole leaf blocks inside [first, last).
    size_t low = (first + kLeaf - 1) / kLeaf;
    size_t high = last / kLeaf;
    result.Take(Values(first, std::min(last, low * kLeaf)));
    result.Take(Values(std::max(first, high * kLeaf), last));
    for (size_t level = 0; low < high; ++level) {
        const std::vector<MinMax>& blocks = levels_[level];
        high = std::min(high, blocks.size());
        const bool top = level + 1 >= levels_.size();
        const size_t upLow = top ? high : (low + kFan - 1) / kFan;
        const size_t upHigh = top ? high : high / kFan;
        if (upLow >= upHigh) {
            for (size_t i = low; i < high; ++i) result.Take(blocks[i]);
            break;
        }
        for (size_t i = low; i < upLow * kFan; ++i) result.Take(blocks[i]);
        for (size_t i = upHigh * kFan; i < high; ++i) result.Take(blocks[i]);
        low = upLow;
        high = upHigh;
    }
    return result;
}

size_t MinMaxPyramid::MemoryBytes() const {
    size_t bytes = levels_.capacity() * sizeof(std::vector<MinMax>);
    for (const auto& blocks : levels_) bytes += blocks.capacity() * sizeof(MinMax);
    return bytes;
}

}  // namespace ohmwise::records
