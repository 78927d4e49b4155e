#pragma once
// The smallest and largest of any run of values in a long sequence, without
// reading the run: a pyramid of block minima and maxima over the values. The
// trend chart asks it for every pixel column of a span of up to a million
// points at each repaint.
//
// The values stay with their owner and are read through `ValueAt`; the
// pyramid keeps only its blocks (level 0: kLeaf values a block, every level
// above: kFan blocks of the one below), about a thirtieth of a double per
// value. Only whole blocks are kept; a run's ragged ends are read value by
// value. NaN values are left out of every minimum and maximum.

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace ohmwise::records {

struct MinMax {
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    // False when the run held no value that is not NaN.
    bool Any() const { return minimum <= maximum; }
    void Take(double value) {
        if (value < minimum) minimum = value;
        if (value > maximum) maximum = value;
    }
    void Take(const MinMax& other) {
        if (other.minimum < minimum) minimum = other.minimum;
        if (other.maximum > maximum) maximum = other.maximum;
    }
};

class MinMaxPyramid {
public:
    static constexpr size_t kLeaf = 32;
    static constexpr size_t kFan = 8;

    using ValueAt = std::function<double(size_t)>;
    explicit MinMaxPyramid(ValueAt valueAt) : valueAt_(std::move(valueAt)) {}

    // Builds the blocks the first `count` values fill. Appending one value
    // and updating costs amortised O(1).
    void Update(size_t count);
    // Values from `first` on changed (or moved by an insertion): their
    // blocks go, and the next Update builds them again.
    void Invalidate(size_t first);
    void Clear() { Invalidate(0); }
    // The values Update last covered.
    size_t Count() const { return count_; }

    // Minimum and maximum of the values [first, last), last <= Count();
    // O(kFan * log n) blocks and at most 2 * kLeaf values read.
    MinMax Range(size_t first, size_t last) const;

    size_t MemoryBytes() const;

private:
    // The span of values one block of `level` covers.
    static size_t BlockSpan(size_t level);
    MinMax Values(size_t first, size_t last) const;

    ValueAt valueAt_;
    size_t count_ = 0;
    std::vector<std::vector<MinMax>> levels_;
};

}  // namespace ohmwise::records
