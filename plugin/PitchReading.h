#pragma once

#include "KickBody.h"

// Where a rising body lands.
namespace SampleAnalysis
{
// The stretch a rising body lands on: its heard frames over their last landingPeriods periods
// of the pitch it ends on.
constexpr double landingPeriods = 7.5;
double landingSeconds (const std::vector<Frame>& frames, const Body& body);
std::vector<int> landingStretch (const std::vector<Frame>& frames, const Body& body);
} // namespace SampleAnalysis
