#pragma once

#include "core/analysis/detail/KickBody.h"

// Where a rising body lands.
namespace SampleAnalysis
{
// The stretch a rising body lands on: its heard frames over their last landingPeriods periods
// of the pitch it ends on (100 ms at 50 Hz).
constexpr double landingPeriods = 5.0;
double landingSeconds (const std::vector<Frame>& frames, const Body& body);
std::vector<int> landingStretch (const std::vector<Frame>& frames, const Body& body);
} // namespace SampleAnalysis
