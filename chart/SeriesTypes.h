#pragma once
// The chart draws the trend series of records/: its names in this folder.

#include "records/MinMaxPyramid.h"
#include "records/TrendSeries.h"

namespace ohmwise::chart {

using records::AxisLimits;
using records::MinMax;
using records::TrendPoint;
using records::TrendSeries;
using records::XAxisKind;

}  // namespace ohmwise::chart
