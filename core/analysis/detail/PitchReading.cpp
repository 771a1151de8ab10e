/*
 * Picks out the tail of a body's heard frames, reaching back from the last one by a time that
 * frame's own pitch sets.
 */
#include "core/analysis/detail/PitchReading.h"

namespace SampleAnalysis
{
double landingSeconds (const std::vector<Frame>& frames, const Body& body)
{
    return body.heard.empty() ? 0.0 : landingPeriods / hzOf (frames[(size_t) body.heard.back()].cents);
}

std::vector<int> landingStretch (const std::vector<Frame>& frames, const Body& body)
{
    std::vector<int> stretch;
    if (body.heard.empty())
        return stretch;
    const double from = frames[(size_t) body.heard.back()].time - landingSeconds (frames, body);
    // The last heard frame always passes, so the stretch is never empty from here.
    for (const int k : body.heard)
        if (frames[(size_t) k].time >= from)
            stretch.push_back (k);
    return stretch;
}
} // namespace SampleAnalysis
