#include "core/analysis/detail/PitchReading.h"

#include <algorithm>

namespace SampleAnalysis
{
double levelWeightedCents (const std::vector<Frame>& frames, const std::vector<int>& which, float floorDb,
                           const std::vector<float>* weights)
{
    constexpr double edgeDb = 1.0;
    double weighted = 0.0, total = 0.0;
    for (size_t i = 0; i < which.size(); ++i)
    {
        const int k = which[i];
        // Amplitude^(1/4) = 10^(dB / 80).
        const double aboveFloor = std::clamp ((frames[(size_t) k].levelDb - floorDb) / edgeDb, 0.0, 1.0);
        const double weight = std::pow (10.0, frames[(size_t) k].levelDb / 80.0) * aboveFloor
                              * (weights != nullptr ? (double) (*weights)[i] : 1.0);
        weighted += weight * frames[(size_t) k].cents;
        total += weight;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

std::vector<int> landingStretch (const std::vector<Frame>& frames, const Body& body)
{
    std::vector<int> stretch;
    if (body.heard.empty())
        return stretch;
    const double from = frames[(size_t) body.heard.back()].time - landingSeconds;
    for (const int k : body.heard)
        if (frames[(size_t) k].time >= from)
            stretch.push_back (k);
    return stretch;
}
} // namespace SampleAnalysis
