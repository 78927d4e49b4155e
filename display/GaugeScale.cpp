#include "display/GaugeScale.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace ohmwise::display {

namespace {

// Halves keep differences of values near the double range finite.
double HalfSpan(double low, double high) {
    return high * 0.5 - low * 0.5;
}

// 1, 2 or 5 times a power of ten, for about ten intervals over the span.
double NiceStep(double low, double high) {
    const double raw = HalfSpan(low, high) / 5;
    if (!(raw > 0) || !std::isfinite(raw)) return 0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    if (!(magnitude > 0) || !std::isfinite(magnitude)) return 0;
    const double normalised = raw / magnitude;
    const double factor = normalised < 1.5 ? 1 : normalised < 3 ? 2 : normalised < 7 ? 5 : 10;
    return factor * magnitude;
}

}  // namespace

GaugeScale::GaugeScale(double minimum, double maximum, double majorStep) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) return;
    finite_ = true;
    low_ = std::min(minimum, maximum);
    high_ = std::max(minimum, maximum);
    BuildTicks(majorStep);
}

double GaugeScale::ToPixel(double value, double left, double right) const {
    const double span = HalfSpan(low_, high_);
    if (!finite_ || !(span > 0) || std::isnan(value)) return left;
    const double clamped = std::clamp(value, low_, high_);
    const double fraction = std::clamp((clamped * 0.5 - low_ * 0.5) / span, 0.0, 1.0);
    return left + fraction * (right - left);
}

void GaugeScale::BuildTicks(double majorStep) {
    if (low_ == high_) {
        majorTicks_.push_back(low_);
        return;
    }
    if (TryStep(std::fabs(majorStep)) || TryStep(NiceStep(low_, high_))) return;
    majorTicks_ = {low_, high_};
}

// Ticks on the multiples of `step` within the scale, if there are few
// enough of them and they can be computed without overflow.
bool GaugeScale::TryStep(double step) {
    if (!(step > 0) || !std::isfinite(step)) return false;
    const double intervals = HalfSpan(low_, high_) / (step * 0.5);
    if (!(intervals < kMaxMajorTicks)) return false;
    // -0.6 / 0.2 is a hair above -3: without the allowance the tick on the
    // lower end would be lost.
    constexpr double kQuotientAllowance = 1e-9;
    const double first = std::ceil(low_ / step - kQuotientAllowance) * step;
    if (!std::isfinite(first)) return false;

    majorTicks_.clear();
    const double tolerance = step * 1e-9;
    for (int i = 0; i < kMaxMajorTicks; ++i) {
        // In halves, since i * step may pass the double range on a wide scale.
        const double halfTick = first * 0.5 + i * (step * 0.5);
        if (halfTick > high_ * 0.5 + tolerance) break;
        double tick = halfTick * 2;
        if (std::fabs(tick) < tolerance) tick = 0;  // no "-0" from rounding
        tick = std::clamp(tick, low_, high_);
        // Far from zero a tiny step may not move the value at all.
        if (majorTicks_.empty() || tick > majorTicks_.back()) majorTicks_.push_back(tick);
    }
    return !majorTicks_.empty();
}

std::vector<double> GaugeScale::MinorTicks() const {
    std::vector<double> ticks;
    for (size_t i = 1; i < majorTicks_.size(); ++i) {
        const double from = majorTicks_[i - 1];
        const double width = majorTicks_[i] * 0.5 - from * 0.5;
        for (int k = 1; k <= kMinorTicksPerInterval; ++k) {
            ticks.push_back(from + width * (2.0 * k / (kMinorTicksPerInterval + 1)));
        }
    }
    return ticks;
}

namespace {

// The default locale without group separators, made once per default: a
// live reading formats numbers for every frame, and the system locale,
// which the default usually is, is asked again for each number.
QLocale WithoutGroups(const QLocale& locale) {
    QLocale fixed = locale == QLocale::system()
                        ? QLocale(locale.language(), locale.script(), locale.territory())
                        : locale;
    fixed.setNumberOptions(QLocale::OmitGroupSeparator);
    return fixed;
}

const QLocale& GaugeLocale() {
    thread_local QLocale base;
    thread_local QLocale withoutGroups = WithoutGroups(base);
    const QLocale current;
    if (current != base) {
        base = current;
        withoutGroups = WithoutGroups(current);
    }
    return withoutGroups;
}

}  // namespace

QString FormatGaugeNumber(double value) {
    const QLocale& locale = GaugeLocale();
    if (!std::isfinite(value)) return locale.toString(value);
    // Beyond this the fixed form turns into a wall of digits.
    constexpr double kFixedLimit = 1e9;
    if (std::fabs(value) >= kFixedLimit) return locale.toString(value, 'g', 6);
    QString text = locale.toString(value, 'f', 3);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    if (text == locale.negativeSign() + QLatin1Char('0')) text = QStringLiteral("0");
    return text;
}

}  // namespace ohmwise::display
