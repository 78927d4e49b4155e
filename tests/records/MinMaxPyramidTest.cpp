#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "records/MinMaxPyramid.h"

namespace ohmwise::records {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr size_t kLeaf = MinMaxPyramid::kLeaf;
constexpr size_t kTop = MinMaxPyramid::kLeaf * MinMaxPyramid::kFan * MinMaxPyramid::kFan;

// Values with a single spike and runs of NaN, so a missed block or a value
// read twice over shows in the result.
std::vector<double> Values(size_t count) {
    std::vector<double> values(count);
    uint32_t state = 12345;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        values[i] = static_cast<double>(state >> 16) / 65536.0 - 0.5;
        if (i % 997 == 13) values[i] = kNaN;
    }
    if (count > 0) values[count * 2 / 3] = 1000.0;
    return values;
}

MinMax BruteForce(const std::vector<double>& values, size_t first, size_t last) {
    MinMax result;
    for (size_t i = first; i < last && i < values.size(); ++i) {
        if (!std::isnan(values[i])) result.Take(values[i]);
    }
    return result;
}

void ExpectSame(const MinMax& expected, const MinMax& got, size_t first, size_t last) {
    ASSERT_EQ(expected.Any(), got.Any()) << first << ".." << last;
    if (!expected.Any()) return;
    EXPECT_EQ(expected.minimum, got.minimum) << first << ".." << last;
    EXPECT_EQ(expected.maximum, got.maximum) << first << ".." << last;
}

TEST(MinMaxPyramidTest, RangesMatchBruteForce) {
    const size_t count = 5 * kTop + 77;  // four levels and ragged ends on each
    const std::vector<double> values = Values(count);
    MinMaxPyramid pyramid([&](size_t i) { return values[i]; });
    pyramid.Update(count);
    const struct {
        size_t first, last;
    } cases[] = {
        {0, 0},                              // empty
        {5, 5},                              // empty in the middle
        {7, 3},                              // backwards: empty
        {0, 1},                              // one value
        {0, kLeaf},                          // one whole leaf
        {1, kLeaf - 1},                      // inside one leaf
        {kLeaf - 1, kLeaf + 1},              // across a leaf boundary
        {3, 5 * kLeaf + 9},                  // ragged both ends, whole leaves between
        {kLeaf, 9 * kLeaf},                  // whole leaves across a level-1 block
        {17, kTop + 3},                      // up to level 2
        {kTop - 1, 3 * kTop + 1},            // whole top blocks with one value each side
        {0, count},                          // everything
        {count * 2 / 3, count * 2 / 3 + 1},  // the spike alone
        {count - 10, count},                 // the ragged end of the sequence
        {100, count + 50},                   // past the end: cut at the end
        {count + 5, count + 10},             // wholly past the end
    };
    for (const auto& c : cases) {
        ExpectSame(BruteForce(values, c.first, std::min(c.last, count)),
                   pyramid.Range(c.first, c.last), c.first, c.last);
    }
    // Every pixel column of a chart 997 columns wide over all of them.
    for (size_t column = 0; column < 997; ++column) {
        const size_t first = count * column / 997, last = count * (column + 1) / 997;
        ExpectSame(BruteForce(values, first, last), pyramid.Range(first, last), first, last);
    }
}

TEST(MinMaxPyramidTest, AllNaNRunHasNoRange) {
    const std::vector<double> values(3 * kLeaf, kNaN);
    MinMaxPyramid pyramid([&](size_t i) { return values[i]; });
    pyramid.Update(values.size());
    EXPECT_FALSE(pyramid.Range(0, values.size()).Any());
}

// Values appended one at a time, and values that change behind an
// invalidation, give the same ranges as a pyramid built in one go.
TEST(MinMaxPyramidTest, GrowsWithAppendsAndRebuildsAfterInvalidation) {
    std::vector<double> values;
    MinMaxPyramid pyramid([&](size_t i) { return values[i]; });
    const std::vector<double> all = Values(2 * kTop + 5);
    for (const double value : all) {
        values.push_back(value);
        pyramid.Update(values.size());
        if (values.size() % 311 == 0) {
            ExpectSame(BruteForce(values, 0, values.size()), pyramid.Range(0, values.size()), 0,
                       values.size());
            ExpectSame(BruteForce(values, 40, values.size() - 1),
                       pyramid.Range(40, values.size() - 1), 40, values.size() - 1);
        }
    }
    EXPECT_EQ(all.size(), pyramid.Count());

    // An insertion near the front shifts everything after it.
    const size_t at = 3 * kLeaf + 1;
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), -500.0);
    pyramid.Invalidate(at);
    EXPECT_EQ(at, pyramid.Count());
    pyramid.Update(values.size());
    for (const auto& [first, last] : {std::pair<size_t, size_t>{0, values.size()},
                                      {at + 1, values.size()},
                                      {kTop, kTop + 9 * kLeaf}}) {
        ExpectSame(BruteForce(values, first, last), pyramid.Range(first, last), first, last);
    }

    // A shorter sequence drops what lay beyond it.
    values.resize(kLeaf * 5);
    pyramid.Update(values.size());
    ExpectSame(BruteForce(values, 0, values.size()), pyramid.Range(0, 10 * kTop), 0, values.size());
    pyramid.Clear();
    EXPECT_EQ(0u, pyramid.Count());
    EXPECT_FALSE(pyramid.Range(0, 10).Any());
}

}  // namespace
}  // namespace ohmwise::records
