#pragma once
// The low and high limit of the main value, and the unit they were set in: a
// reading of another unit (another function or range) is not held to them.
// Limits set before any reading had a unit hold for every unit.

#include <optional>
#include <string>
#include <string_view>

namespace ohmwise::records {

// Where a reading lies against the limits that apply to it.
enum class LimitSide { Inside, Below, Above };

struct ReadingLimits {
    std::optional<double> low;
    std::optional<double> high;
    std::string unit;  // UTF-8, as the record table stores `mainUnit`; "" for any

    bool Any() const { return low.has_value() || high.has_value(); }
    bool AppliesTo(std::string_view mainUnit) const {
        return Any() && (unit.empty() || mainUnit == unit);
    }
    bool Outside(double value, std::string_view mainUnit) const {
        return AppliesTo(mainUnit) && ((low && value < *low) || (high && value > *high));
    }
    LimitSide Side(double value, std::string_view mainUnit) const {
        if (!Outside(value, mainUnit)) return LimitSide::Inside;
        return low && value < *low ? LimitSide::Below : LimitSide::Above;
    }
    bool operator==(const ReadingLimits&) const = default;
};

}  // namespace ohmwise::records
