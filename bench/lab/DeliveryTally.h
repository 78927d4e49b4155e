#pragma once
// What a subscriber of a lab of meters makes of the readings it receives:
// per cable, by the reading's `number` (which each cable counts from 1),
// how many arrived, how many came twice, how many came after a later one,
// and how many never came. Only the readings received inside the measuring
// window count; those of the warm-up are still remembered, so that a
// repeat of one of them is a duplicate and the window's first reading is
// no gap. Header only and without Qt: the subscriber and its test use it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ohmwise::bench {

struct CableCounts {
    int64_t delivered = 0;   // readings whose first arrival was in the window
    int64_t duplicates = 0;  // arrivals in the window of a number that had come already
    int64_t outOfOrder = 0;  // first arrivals in the window after a higher number
    int64_t gaps = 0;        // numbers between the window's lowest and highest that never came

    bool operator==(const CableCounts&) const = default;
};

// What an arrival was, for the caller that keeps its latency.
enum class Arrival { First, Duplicate };

class DeliveryTally {
public:
    // One reading of `cable` (a name or topic that only it has) as it
    // arrived; counted when `inWindow`.
    Arrival Take(const std::string& cable, int64_t number, bool inWindow) {
        Cable& c = cables_[cable];
        const bool first = c.seen.insert(number).second;
        if (inWindow) {
            if (!first) {
                ++c.counts.duplicates;
            } else {
                ++c.counts.delivered;
                if (c.highest && number < *c.highest) ++c.counts.outOfOrder;
                c.lowestInWindow = std::min(c.lowestInWindow.value_or(number), number);
                c.highestInWindow = std::max(c.highestInWindow.value_or(number), number);
            }
        }
        if (first) c.highest = std::max(c.highest.value_or(number), number);
        return first ? Arrival::First : Arrival::Duplicate;
    }

    // The cables that had a reading in the window, with their counts.
    std::map<std::string, CableCounts> Counts() const {
        std::map<std::string, CableCounts> counts;
        for (const auto& [name, c] : cables_) {
            if (!c.lowestInWindow) continue;
            CableCounts result = c.counts;
            const auto from = c.seen.lower_bound(*c.lowestInWindow);
            const auto to = c.seen.upper_bound(*c.highestInWindow);
            const auto present = std::distance(from, to);
            result.gaps = *c.highestInWindow - *c.lowestInWindow + 1 - present;
            counts.emplace(name, result);
        }
        return counts;
    }

private:
    struct Cable {
        std::set<int64_t> seen;  // every number received, warm-up included
        std::optional<int64_t> highest;
        std::optional<int64_t> lowestInWindow;
        std::optional<int64_t> highestInWindow;
        CableCounts counts;
    };
    std::map<std::string, Cable> cables_;
};

// The value at fraction `q` (0..1] of `values` by the nearest rank (the
// smallest value with at least that share of the values at or below it);
// 0 for none. Sorts `values`.
inline double Percentile(std::vector<double>& values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Less a trifle: 0.99 * 100 is a little more than 99 in binary.
    const double rank = std::ceil(q * static_cast<double>(values.size()) - 1e-9);
    const auto at = static_cast<size_t>(std::clamp(rank, 1.0, double(values.size())));
    return values[at - 1];
}

}  // namespace ohmwise::bench
