#pragma once
// The scale of the linear gauge without any widget: where a value lies
// along the axis and where the ticks go. Whatever the model holds (equal
// ends, reversed ends, a step of 0, a step that would give millions of
// ticks, NaN, infinities) gives a bounded, finite set of ticks.

#include <QString>
#include <vector>

namespace ohmwise::display {

class GaugeScale {
public:
    // More would not be readable on a panel 500 pixels wide anyway.
    static constexpr int kMaxMajorTicks = 100;
    static constexpr int kMinorTicksPerInterval = 3;

    GaugeScale(double minimum, double maximum, double majorStep);

    // Both ends finite; reversed ends are swapped.
    bool IsFinite() const { return finite_; }
    double Low() const { return low_; }
    double High() const { return high_; }

    // The position of a value between the pixel edges `left` (Low) and
    // `right` (High). Values beyond the ends are clamped; NaN and a scale
    // without span or without finite ends give `left`.
    double ToPixel(double value, double left, double right) const;

    // Ascending, at most kMaxMajorTicks, all within [Low, High]. The model's
    // step when it is usable, otherwise a 1-2-5 step; both ends when even
    // that fails, Low alone when the ends are equal, none without finite ends.
    const std::vector<double>& MajorTicks() const { return majorTicks_; }
    // kMinorTicksPerInterval between each pair of neighbouring major ticks.
    std::vector<double> MinorTicks() const;

private:
    void BuildTicks(double majorStep);
    bool TryStep(double step);

    bool finite_ = false;
    double low_ = 0;
    double high_ = 0;
    std::vector<double> majorTicks_;
};

// "#0.###": at most three decimals, no trailing zeros, no group separator,
// with the locale's decimal separator; "-0" shows as "0".
QString FormatGaugeNumber(double value);

}  // namespace ohmwise::display
