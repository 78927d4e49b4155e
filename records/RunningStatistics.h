#pragma once
// Count, extremes, mean and spread of a stream of readings, one reading at a
// time in constant time and memory.
//
// The mean and the sum of squared deviations follow Welford's update: a
// naive sum of squares loses every digit of the spread when the readings sit
// far from zero (1e9 + small noise), this does not.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "records/RecordTime.h"

namespace ohmwise::records {

class RunningStatistics {
public:
    void Add(double value, int64_t timeMs) noexcept {
        ++count_;
        const double delta = value - mean_;
        mean_ += delta / static_cast<double>(count_);
        m2_ += delta * (value - mean_);
        minimum_ = std::min(minimum_, value);
        maximum_ = std::max(maximum_, value);
        if (timeMs == kNoPointTime) return;
        timed_ = true;
        firstMs_ = std::min(firstMs_, timeMs);
        lastMs_ = std::max(lastMs_, timeMs);
    }
    void CountOutOfLimits() noexcept { ++outOfLimits_; }
    void Reset() noexcept { *this = RunningStatistics(); }

    int64_t Count() const noexcept { return count_; }
    // The rest read NaN while nothing was added; the times 0 while no
    // reading with an instant was.
    double Minimum() const noexcept { return count_ > 0 ? minimum_ : kNaN; }
    double Maximum() const noexcept { return count_ > 0 ? maximum_ : kNaN; }
    double Mean() const noexcept { return count_ > 0 ? mean_ : kNaN; }
    // The sample standard deviation (n - 1 in the denominator); 0 for one
    // reading.
    double StandardDeviation() const noexcept {
        if (count_ == 0) return kNaN;
        if (count_ == 1) return 0.0;
        return std::sqrt(m2_ / static_cast<double>(count_ - 1));
    }
    bool HasTime() const noexcept { return timed_; }
    int64_t FirstMs() const noexcept { return timed_ ? firstMs_ : 0; }
    int64_t LastMs() const noexcept { return timed_ ? lastMs_ : 0; }
    int64_t SpanMs() const noexcept { return LastMs() - FirstMs(); }
    int64_t OutOfLimits() const noexcept { return outOfLimits_; }

private:
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    int64_t count_ = 0;
    double mean_ = 0.0;
    double m2_ = 0.0;
    double minimum_ = std::numeric_limits<double>::infinity();
    double maximum_ = -std::numeric_limits<double>::infinity();
    int64_t firstMs_ = std::numeric_limits<int64_t>::max();
    int64_t lastMs_ = std::numeric_limits<int64_t>::min();
    int64_t outOfLimits_ = 0;
    bool timed_ = false;
};

}  // namespace ohmwise::records
