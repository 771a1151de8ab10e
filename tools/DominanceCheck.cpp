// Whether a body's spectrum is one dominant peak, measured apart from the analysis: for checking
// the analysis against, never used by it.
//
//   tarvik_dominance_check < mono.f32     raw 32-bit float mono samples at 4 kHz on stdin
//
// Prints the peak's frequency in Hz and the share of the body's 20..250 Hz energy within a
// semitone of it. The body runs from 30 ms after the level peak (by RMS over 10 ms) to where the
// level has fallen 45 dB below it; its spectrum is that of a Hann window over it, evaluated every
// cent from 20 to 250 Hz (as a zero-padded transform would be, only finer). scripts/
// dominance_check.sh feeds it each file through sox and compares with the tool's readings.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double rate = 4000.0, lowHz = 20.0, highHz = 250.0;
constexpr double afterPeakSeconds = 0.03, rangeDb = 45.0, levelSeconds = 0.01, semitoneCents = 100.0;
} // namespace

int main()
{
    std::vector<float> x;
    float sample = 0.0f;
    while (std::fread (&sample, sizeof sample, 1, stdin) == 1)
        x.push_back (sample);
    const int window = (int) (levelSeconds * rate), n = (int) x.size();
    if (n < 2 * window)
    {
        std::printf ("0 0\n");
        return 0;
    }
    std::vector<double> level;
    for (int start = 0; start + window <= n; ++start)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        level.push_back (sum / window);
    }
    const int peak = (int) (std::max_element (level.begin(), level.end()) - level.begin());
    int end = peak;
    while (end + 1 < (int) level.size() && level[(size_t) end + 1] >= level[(size_t) peak] * std::pow (10.0, -rangeDb / 10.0))
        ++end;
    const int from = std::min (peak + window / 2 + (int) (afterPeakSeconds * rate), n - 1), to = std::min (n, end + window);
    if (to - from < 8)
    {
        std::printf ("0 0\n");
        return 0;
    }
    const int length = to - from;
    const double pi = 3.14159265358979323846;
    std::vector<double> hz, power;
    for (double cents = 0.0; lowHz * std::exp2 (cents / 1200.0) <= highHz; cents += 1.0)
    {
        const double f = lowHz * std::exp2 (cents / 1200.0);
        double re = 0.0, im = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / length);
            const double phase = 2.0 * pi * f * i / rate;
            re += x[(size_t) (from + i)] * hann * std::cos (phase);
            im -= x[(size_t) (from + i)] * hann * std::sin (phase);
        }
        hz.push_back (f);
        // A cent's width in Hz grows with the frequency: energy per cent is power times that.
        power.push_back ((re * re + im * im) * f);
    }
    const size_t best = (size_t) (std::max_element (power.begin(), power.end()) - power.begin());
    double total = 0.0, near = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        total += power[k];
        if (std::abs (1200.0 * std::log2 (hz[k] / hz[best])) <= semitoneCents)
            near += power[k];
    }
    std::printf ("%.3f %.3f\n", hz[best], total > 0.0 ? near / total : 0.0);
    return 0;
}
