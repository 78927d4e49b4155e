/*
 * Holds an axis' range and tick interval, emitting a signal only when a setter's value differs
 * from the stored one.
 */
#include "chart/ValueAxis.h"

namespace ohmwise::chart {

void ValueAxis::SetRange(double minimum, double maximum) {
    if (minimum == minimum_ && maximum == maximum_) return;
    minimum_ = minimum;
    maximum_ = maximum;
    emit RangeChanged();
}

void ValueAxis::SetTickInterval(double interval) {
    if (interval == tickInterval_) return;
    tickInterval_ = interval;
    emit TicksChanged();
}

}  // namespace ohmwise::chart
