#include "SampleAnalysis.h"

#include "PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace SampleAnalysis
{
namespace
{
// runYin's own lag range at a rate, and whether a frequency it returned sits on either end:
// such a minimum is the edge of the search, not a period (a sub-20 Hz tone reads 20.00 Hz, one
// above 250 Hz reads the shortest lag). runYin returns sampleRate / lag, unrefined at the ends.
bool isPinnedToTheSearchEdge (float frequency, double sampleRate)
{
    int minLag = (int) std::floor (sampleRate / 250.0);
    if (minLag < 2)
        minLag = 1;
    const int maxLag = (int) std::ceil (sampleRate / 20.0);
    return frequency == (float) sampleRate / (float) minLag || frequency == (float) sampleRate / (float) maxLag;
}

// A frequency of 0, which stands for no body reading, falls below minFrequency and so needs no
// test of its own.
bool isReading (float frequency, double sampleRate)
{
    return frequency >= minFrequency && frequency <= maxFrequency && ! isPinnedToTheSearchEdge (frequency, sampleRate);
}

PitchEstimate estimateFromFrequency (float frequency, double sampleRate)
{
    PitchEstimate estimate;
    estimate.frequency = frequency;
    if (isReading (frequency, sampleRate))
    {
        estimate.note = frequencyToMidiNote (frequency);
        estimate.noteName = PitchDetector::midiNoteToName (estimate.note);
        estimate.found = true;
    }
    return estimate;
}
} // namespace

bool isClearReading (const PitchEstimate& estimate)
{
    // A fallback reading keeps clarity 0, so it is never clear.
    return estimate.found && estimate.clarity >= minClarity;
}

int findLoudestWindow (const float* mono, int numSamples, int window)
{
    const int hop = window / 2;
    int bestStart = 0;
    // A hop of 0 (rates below 40 Hz) would never advance.
    if (hop <= 0 || numSamples <= window)
        return bestStart;

    // Below any RMS, so that even a silent first window is taken.
    float bestRms = -1.0f;
    for (int start = 0; start + window < numSamples; start += hop)
    {
        float sumOfSquares = 0.0f;
        for (int i = start; i < start + window; ++i)
            sumOfSquares += mono[i] * mono[i];
        const float rms = std::sqrt (sumOfSquares / (float) window);
        // Strictly greater, so an equally loud later window does not replace an earlier one.
        if (rms > bestRms)
        {
            bestRms = rms;
            bestStart = start;
        }
    }
    return bestStart;
}

namespace
{
// The root of an 808 or a kick is the pitch its body stands on, not the falling attack that
// holds the loudest 50 ms. So the analysis follows the pitch with short YIN frames from the
// loudest window on, finds where it stops falling, splits the loud part of what follows into
// plateaus where the pitch holds, and reads the one that carries the most energy with YIN on a
// stretch centred where that energy sits. Whether the reading is clear depends on how much of
// the loud sound agrees with it and on whether the pitch is seen moving on to somewhere else.
// Everything is set in seconds, hertz and decibels, so the same sound reads the same at every
// rate.

// The pitch is followed on a copy at this rate, low-passed to the fundamental and the first
// few harmonics; frames search up to trackingTopHz so that a root near 250 Hz is not pinned.
constexpr double trackingRate = 4000.0;
constexpr double trackingCutoffHz = 1000.0;
constexpr double trackingKernelSeconds = 0.006;
constexpr double trackingTopHz = 320.0;
constexpr double frameHopSeconds = 0.005;

// A sound this short from its loudest window on cannot afford frames that reach down to 20 Hz
// (100 ms each): its frames reach this far below the pitch that its first frames read, which
// covers an attack that reads sharp.
constexpr double shortSoundSeconds = 0.4;
constexpr double shortFrameMargin = 1.6;

// The pitch has settled once it moves by at most settledCentsPerMs over each of two
// consecutive settleSpanSeconds: faster than that is the glide of the attack; a body that
// keeps drifting down by tens of cents over 300 ms stays well below it.
constexpr double settledCentsPerMs = 0.5;
constexpr double settleSpanSeconds = 0.02;
// The time scale of a room's beats, over which the pitch is held where the beats keep it from
// settling.
constexpr double beatSeconds = 0.05;

// The body: the settled frames whose level is within this of the loudest of them. The pitch
// must settle within settledRangeDb of the loudest frame of all (a slow glide in a short sound
// settles about 20 dB down).
constexpr float bodyRangeDb = 20.0f;
constexpr float settledRangeDb = 30.0f;

// A plateau: consecutive body frames whose pitch stays within this of their energy-weighted
// pitch. A kick that drifts 30 to 60 cents through its decay keeps its loud part in one, so
// where it is read does not hinge on where a narrower split would fall; a semitone slide does
// not.
constexpr float plateauCents = 30.0f;

// runYin's window over the body is at most this long (its stretch twice that): short enough
// to follow a body whose pitch drifts, and the same length of time at every rate.
constexpr double readingWindowSeconds = 0.16;

// The stretch is low-passed before runYin: above the first harmonics there is nothing of the
// root, only noise that at high rates jitters the lag interpolation. It is then read at no
// more than maxReadingRate, so that its window and runYin's longest lag fit runYin's 65536
// samples at every rate up to 768 kHz.
constexpr double readingCutoffHz = 1000.0;
constexpr double readingMarginSeconds = 0.01;
constexpr double maxReadingRate = 192000.0;

// A clear reading is within a quarter of a semitone of where the sound sits: a listener hears
// more as a different tuning. So the pitch moving on to more than awayCents from the reading
// makes it unclear. A frame agrees with the reading within agreementCents: a kick's pitch falls
// 30 to 40 cents through its loud part, and its energy-weighted reading sits near the loud end.
constexpr float awayCents = 25.0f;
constexpr float agreementCents = 35.0f;

// The octave guard. A strong 2nd harmonic leaves YIN a dip at half the period that can pass
// its first threshold. When the dip at twice the lag found is deeper than octaveDipRatio of
// it, and the dip found is not itself near zero (a truly periodic signal has both near zero),
// the longer lag is the period.
constexpr float octaveDipRatio = 0.5f;
constexpr float octaveDipFloor = 0.05f;

// Motion: the pitch over motionSpanSeconds before and after each frame, for frames within
// motionRangeDb of the loudest. A kick's pitch keeps falling more and more slowly; a slide or a
// scoop stops, a bend turns back, a wobble swings. Moves under motionCents are jitter.
constexpr double motionSpanSeconds = 0.1;
constexpr float motionRangeDb = 25.0f;
constexpr float motionCents = 10.0f;
constexpr float motionAperiodicity = 0.1f;
// A move that slows to this share of the move before it within one span has stopped.
constexpr float stoppedShare = 0.25f;
// A slide: through the loud part (within motionRangeDb) the pitch moves steadily, its rate at the
// end at least keptPaceShare of its rate at the start and the frames within
// steadyResidualShare of the move of the smooth curve through them (a room's beats swing about
// it), seen over at least minSlideSeconds and minSlideFrames followed frames; and over what can
// be heard of it (within slideRangeDb of the loudest, where the plot draws it faint) it gets
// slideCents from where it began, so that no one reading is within awayCents of all of it.
constexpr double keptPaceShare = 0.5;
constexpr double steadyResidualShare = 0.2;
constexpr double minSlideSeconds = 0.1;
constexpr int minSlideFrames = 8;
constexpr float slideRangeDb = 40.0f;
constexpr float slideCents = 2.0f * awayCents;
// What a sound seen moving on to a pitch the reading does not hold keeps of its clarity.
constexpr float movingClarityShare = 0.5f;

// Below this rate the copy at trackingRate would not be band-limited: today's analysis only.
constexpr double minTrackingSampleRate = 8000.0;

struct Frame
{
    double time = 0.0;         // seconds: the middle of the frame's YIN window
    float levelDb = -300.0f;   // RMS over the YIN window of the tracking copy
    float cents = 0.0f;        // pitch against 1 Hz, when valid
    float aperiodicity = 1.0f; // YIN's c at the period found, 0 (periodic) .. 1
    float heldCents = 0.0f;    // the pitch held over a room's beats (holdOverBeats), when valid
    bool valid = false;

    double power() const { return std::pow (10.0, levelDb / 10.0); }
};

float centsOf (double frequency) { return (float) (1200.0 * std::log2 (frequency)); }

// The octave guard over a normalised difference c[0 .. maxLag] and the lag picked from it:
// twice the lag when the dip there is clearly the deeper one, refined like pickPeriod does.
float guardOctave (const float* c, int maxLag, float lag)
{
    const int at = (int) std::lround (lag);
    const int twice = (int) std::lround (2.0f * lag);
    if (twice + 2 >= maxLag || at < 1 || ! (c[at] > octaveDipFloor))
        return lag;
    int best = twice - 1;
    for (int tau = twice - 1; tau <= twice + 1; ++tau)
        if (c[tau] < c[best])
            best = tau;
    if (! (c[best] < octaveDipRatio * c[at]))
        return lag;
    const float a = c[best - 1], b = c[best], e = c[best + 1];
    const float denominator = 2.0f * ((a - 2.0f * b) + e);
    return (float) best + (std::abs (denominator) < 1e-8f ? 0.0f : (a - e) / denominator);
}

// YIN's steps over x with the lags minLag .. maxLag, the octave guard after them; the lag, or
// 0 when none qualifies or it sits on either end of the range.
float readLag (const float* x, int numSamples, int minLag, int maxLag)
{
    const int window = std::min (numSamples, PitchDetector::maxInputSamples) / 2;
    if (window <= maxLag || minLag >= maxLag)
        return 0.0f;
    std::vector<float> difference ((size_t) maxLag + 1), normalised ((size_t) maxLag + 1);
    PitchDetector::differenceFunction (x, window, maxLag, difference.data());
    PitchDetector::normaliseDifference (difference.data(), maxLag, normalised.data());
    const float lag = guardOctave (normalised.data(), maxLag, PitchDetector::pickPeriod (normalised.data(), minLag, maxLag));
    return lag > (float) minLag && lag < (float) maxLag ? lag : 0.0f;
}

// Symmetric, so it delays nothing: x averaged under a Blackman window of 2 × halfLength + 1
// samples centred on index i, the window cut at the ends of x and renormalised.
class CentredFilter
{
public:
    explicit CentredFilter (int halfLength)
        : half (halfLength), weights ((size_t) (2 * halfLength + 1))
    {
        for (int k = -half; k <= half; ++k)
        {
            const double u = (double) (k + half + 1) / (double) (2 * half + 2);
            weights[(size_t) (k + half)] = (float) (0.42 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * u)
                                                    + 0.08 * std::cos (4.0 * juce::MathConstants<double>::pi * u));
            total += weights[(size_t) (k + half)];
        }
    }

    float at (const float* x, int n, int i) const
    {
        const int from = std::max (0, i - half), to = std::min (n - 1, i + half);
        const float* w = weights.data() + (from - i + half);
        float sum = 0.0f;
        for (int j = from; j <= to; ++j)
            sum += *w++ * x[j];
        if (from == i - half && to == i + half)
            return sum / total;
        float weight = 0.0f;
        for (int j = from; j <= to; ++j)
            weight += weights[(size_t) (j - i + half)];
        return weight > 0.0f ? sum / weight : 0.0f;
    }

private:
    int half;
    std::vector<float> weights;
    float total = 0.0f;
};

// A copy of mono at trackingRate exactly, sample k at time k / trackingRate: first decimated
// by a whole factor to middleRate or a little above under a Blackman window four periods of
// the decimated rate long (first null at 3/4 of that rate), then interpolated with a windowed
// sinc at trackingCutoffHz, tabulated in time so that it is the same at every rate.
constexpr double middleRate = 8000.0;
std::vector<float> trackingCopy (const float* mono, int numSamples, double sampleRate)
{
    const int factor = std::max (1, (int) std::floor (sampleRate / middleRate));
    const double decimatedRate = sampleRate / factor;
    const CentredFilter antiAlias (2 * factor);
    std::vector<float> middle ((size_t) ((numSamples + factor - 1) / factor));
    for (size_t j = 0; j < middle.size(); ++j)
        middle[j] = factor == 1 ? mono[j] : antiAlias.at (mono, numSamples, (int) j * factor);

    // The sinc kernel, every microsecond over its length.
    constexpr double step = 1.0e-6;
    static const std::vector<float> kernel = []
    {
        const int half = (int) std::lround (0.5 * trackingKernelSeconds / step);
        std::vector<float> table ((size_t) (2 * half + 2), 0.0f);
        for (int i = 0; i <= 2 * half; ++i)
        {
            const double t = (i - half) * step;
            const double u = 2.0 * trackingCutoffHz * t;
            const double sinc = i == half ? 1.0 : std::sin (juce::MathConstants<double>::pi * u) / (juce::MathConstants<double>::pi * u);
            const double w = (double) i / (double) (2 * half);
            const double blackman = 0.42 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * w)
                                    + 0.08 * std::cos (4.0 * juce::MathConstants<double>::pi * w);
            table[(size_t) i] = (float) (sinc * blackman);
        }
        return table;
    }();
    const double kernelHalf = 0.5 * trackingKernelSeconds;
    const int tableLast = (int) kernel.size() - 2;

    const int middleCount = (int) middle.size();
    const int count = (int) std::floor ((double) numSamples / sampleRate * trackingRate);
    std::vector<float> out ((size_t) std::max (count, 0));
    for (int k = 0; k < count; ++k)
    {
        const double centre = k / trackingRate;
        const int from = std::max (0, (int) std::ceil ((centre - kernelHalf) * decimatedRate));
        const int to = std::min (middleCount - 1, (int) std::floor ((centre + kernelHalf) * decimatedRate));
        // Table positions of the taps, one decimated sample apart.
        const double perTap = 1.0 / (decimatedRate * step);
        double position = ((from / decimatedRate - centre) + kernelHalf) / step;
        double sum = 0.0, weight = 0.0;
        for (int j = from; j <= to; ++j, position += perTap)
        {
            const int index = std::clamp ((int) position, 0, tableLast);
            const double fraction = position - index;
            const double w = kernel[(size_t) index] + (kernel[(size_t) index + 1] - kernel[(size_t) index]) * fraction;
            sum += w * middle[(size_t) j];
            weight += w;
        }
        out[(size_t) k] = weight > 0.0 ? (float) (sum / weight) : 0.0f;
    }
    return out;
}

// Frames of 2 × (maxLag + 1) samples of the tracking copy, every frameHopSeconds from `first`,
// searching down to trackingRate / maxLag. Each is levelled by its own decay first (measured as
// the fall from its YIN window to the next), since a decay within the frame pulls YIN's period
// short.
std::vector<Frame> trackFrames (const std::vector<float>& copy, int first, int maxLag)
{
    const int minLag = (int) std::floor (trackingRate / trackingTopHz);
    const int window = maxLag + 1;
    const int hop = (int) std::lround (frameHopSeconds * trackingRate);
    const int n = (int) copy.size();

    std::vector<double> energy ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
        energy[(size_t) i + 1] = energy[(size_t) i] + (double) copy[(size_t) i] * copy[(size_t) i];
    auto levelDb = [&] (int start)
    { return (float) (10.0 * std::log10 ((energy[(size_t) (start + window)] - energy[(size_t) start]) / window + 1.0e-30)); };

    std::vector<Frame> frames;
    std::vector<float> levelled ((size_t) (2 * window)), difference ((size_t) maxLag + 1), normalised ((size_t) maxLag + 1);
    for (int start = std::max (0, first); start + 2 * window <= n; start += hop)
    {
        Frame frame;
        frame.time = (start + 0.5 * window) / trackingRate;
        frame.levelDb = levelDb (start);
        const double fallDb = std::max (0.0f, frame.levelDb - levelDb (start + window));
        const double gainStep = std::pow (10.0, fallDb / (20.0 * window));
        double gain = 1.0;
        for (int i = 0; i < 2 * window; ++i, gain *= gainStep)
            levelled[(size_t) i] = (float) (copy[(size_t) (start + i)] * gain);

        PitchDetector::differenceFunction (levelled.data(), window, maxLag, difference.data());
        PitchDetector::normaliseDifference (difference.data(), maxLag, normalised.data());
        const float lag = guardOctave (normalised.data(), maxLag, PitchDetector::pickPeriod (normalised.data(), minLag, maxLag));
        if (lag > (float) minLag && lag < (float) maxLag)
        {
            frame.valid = true;
            frame.cents = centsOf (trackingRate / lag);
            frame.aperiodicity = juce::jlimit (0.0f, 1.0f, normalised[(size_t) std::lround (lag)]);
        }
        frames.push_back (frame);
    }
    return frames;
}

// Each frame's pitch held over beatSeconds either side: the median of the valid frames there,
// the span narrowed alike on both sides near either end of the track so that a glide, whose
// frames only fall, keeps its own pitch at every frame. A room's beats swing the pitch of a
// kick's decay by tens of cents several times a second; a glide, a slide or a bend moves one
// way and keeps its shape.
void holdOverBeats (std::vector<Frame>& frames)
{
    const int reach = (int) std::lround (beatSeconds / frameHopSeconds);
    const int n = (int) frames.size();
    std::vector<float> around;
    around.reserve ((size_t) (2 * reach + 1));
    for (int k = 0; k < n; ++k)
    {
        const int r = std::min ({ reach, k, n - 1 - k });
        around.clear();
        for (int j = k - r; j <= k + r; ++j)
            if (frames[(size_t) j].valid)
                around.push_back (frames[(size_t) j].cents);
        if (around.empty())
            continue;
        const auto middle = around.begin() + (std::ptrdiff_t) (around.size() / 2);
        std::nth_element (around.begin(), middle, around.end());
        frames[(size_t) k].heldCents = *middle;
    }
}

// The longest lag of the frames: down to 20 Hz, or for a short sound down to shortFrameMargin
// below what YIN reads over its start.
int frameMaxLag (const std::vector<float>& copy, int first)
{
    const int fullMaxLag = (int) std::ceil (trackingRate / minFrequency);
    const int available = (int) copy.size() - first;
    if (available >= (int) (shortSoundSeconds * trackingRate))
        return fullMaxLag;
    const int minLag = (int) std::floor (trackingRate / trackingTopHz);
    // The longest lag whose frame still fits twice into what there is: a first look.
    const int firstLook = std::min (fullMaxLag, available / 2 - 1);
    if (firstLook <= 2 * minLag)
        return fullMaxLag;
    const float lag = readLag (copy.data() + first, available, minLag, firstLook);
    if (lag <= 0.0f)
        return fullMaxLag;
    return std::clamp ((int) std::ceil (lag * shortFrameMargin), 2 * minLag, fullMaxLag);
}

// The first frame from which the pitch no longer falls like an attack, or -1.
int findSettledFrame (const std::vector<Frame>& frames)
{
    const int span = (int) std::lround (settleSpanSeconds / frameHopSeconds);
    const float tolerance = (float) (settledCentsPerMs * settleSpanSeconds * 1000.0);
    auto steady = [&] (int a, int b)
    { return frames[(size_t) a].valid && frames[(size_t) b].valid && std::abs (frames[(size_t) a].cents - frames[(size_t) b].cents) <= tolerance; };
    for (int k = 0; k + 2 * span < (int) frames.size(); ++k)
        if (steady (k, k + span) && steady (k + span, k + 2 * span))
            return k;
    return -1;
}

// Whether a frame's pitch holds over the settle span on at least one side of it: a frame in a
// later attack (a second hit, a kick over an 808) does not, and belongs to no plateau.
bool isSteady (const std::vector<Frame>& frames, int k)
{
    const int span = (int) std::lround (settleSpanSeconds / frameHopSeconds);
    const float tolerance = (float) (settledCentsPerMs * settleSpanSeconds * 1000.0);
    auto steady = [&] (int a, int b)
    {
        return a >= 0 && b < (int) frames.size() && frames[(size_t) a].valid && frames[(size_t) b].valid
               && std::abs (frames[(size_t) a].cents - frames[(size_t) b].cents) <= tolerance;
    };
    return frames[(size_t) k].valid && (steady (k - span, k) || steady (k, k + span));
}

// Zero-phase low-pass (a Butterworth biquad forward, then backward), in place.
void lowPassZeroPhase (std::vector<double>& x, double sampleRate, double cutoffHz)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * cutoffHz / sampleRate;
    const double alpha = std::sin (w) / std::sqrt (2.0), cosW = std::cos (w), a0 = 1.0 + alpha;
    const double b0 = (1.0 - cosW) / 2.0 / a0, b1 = (1.0 - cosW) / a0, b2 = b0;
    const double a1 = -2.0 * cosW / a0, a2 = (1.0 - alpha) / a0;
    const int n = (int) x.size();
    if (n == 0)
        return;
    for (const bool backward : { false, true })
    {
        const double initial = backward ? x[(size_t) n - 1] : x[0];
        double x1 = initial, x2 = initial, y1 = initial, y2 = initial;
        for (int k = 0; k < n; ++k)
        {
            double& sample = x[(size_t) (backward ? n - 1 - k : k)];
            const double y = b0 * sample + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = sample;
            y2 = y1;
            y1 = y;
            sample = y;
        }
    }
}

struct Plateau
{
    std::vector<int> frames; // valid frames only
    double energy = 0.0;     // power × time
    double cents = 0.0;      // energy-weighted pitch
    double time = 0.0;       // where its energy sits: the energy-weighted time
};

// The body split into runs where the pitch holds within plateauCents of the run's own
// energy-weighted pitch. Frames without a steady pitch neither break a run nor join it.
std::vector<Plateau> findPlateaus (const std::vector<Frame>& frames, const std::vector<int>& body)
{
    std::vector<Plateau> plateaus;
    Plateau current;
    double weightedCents = 0.0, weightedTime = 0.0;
    auto close = [&]
    {
        if (current.frames.empty())
            return;
        current.cents = weightedCents / current.energy;
        current.time = weightedTime / current.energy;
        plateaus.push_back (current);
        current = {};
        weightedCents = weightedTime = 0.0;
    };
    for (const int k : body)
    {
        const auto& frame = frames[(size_t) k];
        if (! isSteady (frames, k))
            continue;
        const double power = frame.power();
        if (! current.frames.empty() && std::abs (frame.cents - weightedCents / current.energy) > plateauCents)
            close();
        current.frames.push_back (k);
        current.energy += power;
        weightedCents += power * frame.cents;
        weightedTime += power * frame.time;
    }
    close();
    return plateaus;
}

struct FollowedPitch
{
    std::vector<float> pitch; // cents, where known
    std::vector<char> known;
};

// The pitch followed from `from` on: at each frame the median of the valid, clearly periodic
// frames within two hops of it that are no quieter than floorDb, where there are three or more.
// Only clearly periodic frames are followed: where noise or a room takes over, the pitch of a
// frame jitters and would look like motion.
FollowedPitch followPitch (const std::vector<Frame>& frames, int from, float floorDb)
{
    const int n = (int) frames.size();
    FollowedPitch followed { std::vector<float> ((size_t) n, 0.0f), std::vector<char> ((size_t) n, 0) };
    for (int k = std::max (0, from); k < n; ++k)
    {
        float around[5];
        int count = 0;
        for (int j = std::max (from, k - 2); j <= std::min (n - 1, k + 2); ++j)
            if (frames[(size_t) j].valid && frames[(size_t) j].levelDb >= floorDb && frames[(size_t) j].aperiodicity <= motionAperiodicity)
                around[count++] = frames[(size_t) j].cents;
        if (count >= 3)
        {
            for (int a = 1; a < count; ++a) // at most five: an insertion sort
                for (int b = a; b > 0 && around[b - 1] > around[b]; --b)
                    std::swap (around[b - 1], around[b]);
            followed.pitch[(size_t) k] = around[count / 2];
            followed.known[(size_t) k] = 1;
        }
    }
    return followed;
}

// Where the attack's glide ends, before `settled`: the first frame from which the pitch turns
// back, by more than the settle tolerance over a settle span, against the direction it glided.
// A kick's beats in a room keep it from settling, and they turn back; a glide, or a drift after
// it, goes on one way.
int findGlideEnd (const std::vector<Frame>& frames, int settled)
{
    const int span = (int) std::lround (settleSpanSeconds / frameHopSeconds);
    const float tolerance = (float) (settledCentsPerMs * settleSpanSeconds * 1000.0);
    // Followed as the motion tests follow it, so that a frame an octave off turns nothing.
    const auto followed = followPitch (frames, 0, -1.0e9f);
    float direction = 0.0f;
    for (int k = 0; k + span < settled; ++k)
    {
        if (! followed.known[(size_t) k] || ! followed.known[(size_t) (k + span)])
            continue;
        const float move = followed.pitch[(size_t) (k + span)] - followed.pitch[(size_t) k];
        if (direction == 0.0f)
            direction = move > 0.0f ? 1.0f : -1.0f;
        if (move * direction < -tolerance)
            return k;
    }
    return settled;
}

// Where, before `settled`, a room's beats keep the pitch from settling: from the end of the
// glide, when the pitch held over the beats there ends up within slideCents of where it is at
// the settled frame (it swung about, it went nowhere); `settled` otherwise. A glide that turns
// into a bend (an 808 that slides up after its attack) goes on far, and is the motion tests'.
int findBeatsBefore (const std::vector<Frame>& frames, int settled)
{
    const int glideEnd = findGlideEnd (frames, settled);
    if (glideEnd >= settled || ! frames[(size_t) glideEnd].valid || ! frames[(size_t) settled].valid)
        return settled;
    return std::abs (frames[(size_t) settled].heldCents - frames[(size_t) glideEnd].heldCents) < slideCents ? glideEnd : settled;
}

// The followed pitch over the frames from .. to, fitted by least squares with a parabola
// a + b u + c u^2 in u = -1 .. 1 from the first known frame to the last.
struct Parabola
{
    double a = 0.0, b = 0.0, c = 0.0;
    double first = 0.0, last = 0.0; // seconds: the known frames it spans
    int count = 0;                  // known frames
    double residual = 0.0;          // cents: the RMS of the pitch about the parabola
    bool fitted = false;

    double at (double u) const { return a + (b + c * u) * u; }
    double rateAt (double u) const { return b + 2.0 * c * u; } // cents per half span
};

Parabola fitParabola (const std::vector<Frame>& frames, const FollowedPitch& followed, int from, int to)
{
    Parabola fit;
    double reference = 0.0; // the first known pitch: the sums stay small
    for (int k = from; k <= to; ++k)
        if (followed.known[(size_t) k])
        {
            if (fit.count++ == 0)
            {
                fit.first = frames[(size_t) k].time;
                reference = followed.pitch[(size_t) k];
            }
            fit.last = frames[(size_t) k].time;
        }
    if (fit.count < 3 || ! (fit.last > fit.first))
        return fit;
    const double middle = 0.5 * (fit.first + fit.last), half = 0.5 * (fit.last - fit.first);
    double su[5] = {}, sp[3] = {};
    for (int k = from; k <= to; ++k)
    {
        if (! followed.known[(size_t) k])
            continue;
        const double u = (frames[(size_t) k].time - middle) / half, p = followed.pitch[(size_t) k] - reference;
        double power = 1.0;
        for (int e = 0; e < 5; ++e, power *= u)
        {
            su[e] += power;
            if (e < 3)
                sp[e] += power * p;
        }
    }
    // The normal equations, solved by Cramer's rule.
    const double m[3][3] { { su[0], su[1], su[2] }, { su[1], su[2], su[3] }, { su[2], su[3], su[4] } };
    auto determinant = [] (const double (&x)[3][3])
    {
        return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) - x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0])
               + x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
    };
    const double d = determinant (m);
    if (! (std::abs (d) > 1.0e-9))
        return fit;
    double coefficient[3];
    for (int column = 0; column < 3; ++column)
    {
        double replaced[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                replaced[r][c] = c == column ? sp[r] : m[r][c];
        coefficient[column] = determinant (replaced) / d;
    }
    fit.a = coefficient[0] + reference;
    fit.b = coefficient[1];
    fit.c = coefficient[2];
    fit.fitted = true;
    double squares = 0.0;
    for (int k = from; k <= to; ++k)
        if (followed.known[(size_t) k])
        {
            const double off = followed.pitch[(size_t) k] - fit.at ((frames[(size_t) k].time - middle) / half);
            squares += off * off;
        }
    fit.residual = std::sqrt (squares / fit.count);
    return fit;
}

// The last frame from `from` on before the level first falls below floorDb.
int lastFrameAbove (const std::vector<Frame>& frames, int from, float floorDb)
{
    int to = from;
    while (to + 1 < (int) frames.size() && frames[(size_t) to + 1].levelDb >= floorDb)
        ++to;
    return to;
}

// Whether the pitch slides: through the loud part (from `from` on, while within motionRangeDb
// of the loudest) it moves steadily without slowing down, by a parabola fitted to it, and on
// through what can be heard of it (within slideRangeDb) it gets slideCents or more from where
// the loud part began. A kick's pitch falls fast and then ever more slowly; a slide keeps its
// pace or speeds up, whether the level falls fast or slowly (energy-weighted, a slide whose
// level falls as it rises stays inside one plateau).
bool keepsSliding (const std::vector<Frame>& frames, int from, float loudestDb)
{
    const auto loud = followPitch (frames, from, loudestDb - motionRangeDb);
    const auto fit = fitParabola (frames, loud, from, lastFrameAbove (frames, from, loudestDb - motionRangeDb));
    if (! fit.fitted || fit.count < minSlideFrames || fit.last - fit.first < minSlideSeconds)
        return false;
    const double direction = fit.b > 0.0 ? 1.0 : -1.0;
    const double startRate = direction * fit.rateAt (-1.0), endRate = direction * fit.rateAt (1.0);
    const double motion = 2.0 * std::abs (fit.b);
    if (! (startRate >= 0.0 && endRate >= keptPaceShare * startRate) || motion < motionCents || fit.residual > steadyResidualShare * motion)
        return false;

    const auto heard = followPitch (frames, from, loudestDb - slideRangeDb);
    const double start = fit.at (-1.0);
    double farthest = 0.0;
    const int to = lastFrameAbove (frames, from, loudestDb - slideRangeDb);
    for (int k = from; k <= to; ++k)
        if (heard.known[(size_t) k])
            farthest = std::max (farthest, direction * (heard.pitch[(size_t) k] - start));
    return farthest >= slideCents;
}

// Whether the pitch is seen moving on to where the reading does not hold: within motionRangeDb
// of the loudest and from the settled frame on, a move of motionCents or more over one span that
// then stops, turns back or speeds up, landing more than awayCents from the reading. A kick that
// keeps falling ever more slowly never does. Only clearly periodic frames are followed: where
// noise or a room takes over, the pitch of a frame jitters and would look like motion.
bool movesAwayFrom (const std::vector<Frame>& frames, int settled, float loudestDb, float readingCents)
{
    const int span = (int) std::lround (motionSpanSeconds / frameHopSeconds);
    const int n = (int) frames.size();
    const auto followed = followPitch (frames, settled, loudestDb - motionRangeDb);
    const auto& pitch = followed.pitch;
    const auto& known = followed.known;
    for (int k = settled + span; k + span < n; ++k)
    {
        if (! known[(size_t) (k - span)] || ! known[(size_t) k] || ! known[(size_t) (k + span)])
            continue;
        const float before = pitch[(size_t) k] - pitch[(size_t) (k - span)];
        const float after = pitch[(size_t) (k + span)] - pitch[(size_t) k];
        if (std::abs (before) < motionCents && std::abs (after) < motionCents)
            continue;
        // Where the move goes: where it comes to rest, where it turns, where it speeds to.
        const float restsAt = pitch[(size_t) (k + span)], turnsAt = pitch[(size_t) k];
        const bool stops = std::abs (before) >= motionCents && std::abs (after) <= stoppedShare * std::abs (before)
                           && std::abs (restsAt - readingCents) > awayCents;
        const bool turns = std::abs (before) >= motionCents && std::abs (after) >= motionCents && (before > 0.0f) != (after > 0.0f)
                           && std::abs (turnsAt - readingCents) > awayCents;
        // A move that only begins must already have gone twice as far: noise over a quiet tail
        // can pull the frames a quarter tone, never a semitone.
        const bool speedsUp = std::abs (after) >= motionCents && std::abs (after) > 1.5f * std::abs (before) + 0.5f * motionCents
                              && std::abs (restsAt - readingCents) > 2.0f * awayCents;
        if (stops || turns || speedsUp)
            return true;
    }
    return keepsSliding (frames, settled, loudestDb);
}

// How sure a reading is: of the energy of the judged frames with a steady pitch, the share that
// agrees with the reading within agreementCents, each frame counted by its periodicity
// (1 - YIN's c); halved when the pitch is seen moving on, from the settled frame on, to
// somewhere the reading does not hold. Frames without a steady pitch (none found, or inside an
// attack) count neither way.
float clarityOf (const std::vector<Frame>& frames, const std::vector<int>& chosen, float frequency, int settled)
{
    if (chosen.empty() || ! (frequency > 0.0f))
        return 0.0f;
    const float cents = centsOf (frequency);
    double agreeing = 0.0, total = 0.0;
    float loudestDb = -1.0e9f;
    int loudest = 0;
    const int beatsFrom = settled > 0 ? findBeatsBefore (frames, settled) : settled;
    for (const int k : chosen)
    {
        const auto& frame = frames[(size_t) k];
        if (k >= settled && frame.levelDb > loudestDb)
        {
            loudestDb = frame.levelDb;
            loudest = k;
        }
        // Past the glide and before the body, a loud part that a room's beats kept from settling
        // counts where its pitch sits, held over the beats.
        const bool beating = k >= beatsFrom && k < settled && frame.valid && frame.aperiodicity <= motionAperiodicity;
        if (! beating && ! isSteady (frames, k))
            continue;
        const double power = frame.power();
        total += power;
        if (std::abs ((beating ? frame.heldCents : frame.cents) - cents) <= agreementCents)
            agreeing += power * (1.0 - frame.aperiodicity);
    }
    if (! (total > 0.0))
        return 0.0f;
    auto clarity = juce::jlimit (0.0f, 1.0f, (float) (agreeing / total));
    // A reading of the fallbacks has no settled body to follow: a pitch that slides on from the
    // loudest frame still makes it unsure.
    if (settled >= 0 ? movesAwayFrom (frames, settled, loudestDb, cents) : keepsSliding (frames, loudest, loudestDb))
        clarity *= movingClarityShare;
    return clarity;
}

struct BodyReading
{
    float frequency = 0.0f;
    std::vector<int> body;   // the frames of the body
    std::vector<int> judged; // the frames its clarity is judged over: the body and the loud frames before it
    int settled = -1;        // the first frame of the body
    double readFrom = 0.0, readTo = 0.0; // seconds: the stretch read, when frequency is set
};

// The stretch is read at the rate divided by this whole factor: no more than maxReadingRate.
int readingFactor (double sampleRate) { return std::max (1, (int) std::ceil (sampleRate / maxReadingRate)); }

// The pitch of a stretch of mono from `from` seconds, `window` seconds long plus what runYin
// compares it with: low-passed, levelled by fallDbPerSecond (up to roomDb), read at no more than
// maxReadingRate with runYin's steps, its lags up to maxLagSeconds, and the octave guard.
// consensusCents is what the frames read there: a reading an octave above them is the 2nd
// harmonic's. 0 when there is nothing to read.
float readStretch (const float* mono, int analysed, double sampleRate, double from, double window, double maxLagSeconds,
                   double fallDbPerSecond, double roomDb, float consensusCents)
{
    const int factor = readingFactor (sampleRate);
    const double rate = sampleRate / factor;
    int minLag = (int) std::floor (rate / 250.0);
    if (minLag < 2)
        minLag = 1;
    const int maxLag = std::min ((int) std::ceil (rate / minFrequency), (int) std::ceil (maxLagSeconds * rate));

    // A sample that ends sooner gets a shorter stretch.
    const int first = std::min ((int) std::lround (from * sampleRate), analysed);
    const int length = std::min ((int) std::lround (2.0 * window * sampleRate), analysed - first);
    const int readLength = std::min (length / factor, PitchDetector::maxInputSamples);
    if (readLength < 2 * (maxLag + 1))
        return 0.0f;

    const int margin = (int) std::lround (readingMarginSeconds * sampleRate);
    const int before = std::min (first, margin), after = std::min (analysed - (first + length), margin);
    std::vector<double> stretch (mono + first - before, mono + first + length + after);
    lowPassZeroPhase (stretch, sampleRate, readingCutoffHz);

    // Levelled by the body's decay, down to the noise floor and no further: a decay within the
    // window pulls YIN's period short.
    std::vector<float> segment ((size_t) readLength);
    const double gainStep = std::pow (10.0, std::max (0.0, fallDbPerSecond) / rate / 20.0), maxGain = std::pow (10.0, roomDb / 20.0);
    double gain = 1.0;
    for (int i = 0; i < readLength; ++i, gain = std::min (gain * gainStep, maxGain))
        segment[(size_t) i] = (float) (stretch[(size_t) (before + i * factor)] * gain);

    const float lag = readLag (segment.data(), readLength, minLag, maxLag);
    if (lag <= 0.0f)
        return 0.0f;
    auto frequency = (float) (rate / lag);
    if (centsOf (frequency) - consensusCents > 600.0f && isReading (0.5f * frequency, sampleRate))
        frequency *= 0.5f;
    return isReading (frequency, sampleRate) ? frequency : 0.0f;
}

// The pitch of the loud body where it holds still, or frequency 0 when there is none.
// `loudestStart` is where the fallback's segment starts: the loudest window.
BodyReading readBody (const float* mono, int analysed, double sampleRate, const std::vector<Frame>& frames, int loudestStart,
                      double frameSeconds)
{
    BodyReading reading;
    const int settled = findSettledFrame (frames);
    if (settled < 0)
        return reading;
    // A pitch that only holds far below the loudest frame is a tail (a room, noise), not a body.
    float loudestOfAll = -1.0e9f;
    for (const auto& frame : frames)
        loudestOfAll = std::max (loudestOfAll, frame.levelDb);
    if (frames[(size_t) settled].levelDb < loudestOfAll - settledRangeDb)
        return reading;
    reading.settled = settled;

    float loudest = -1.0e9f;
    for (size_t k = (size_t) settled; k < frames.size(); ++k)
        loudest = std::max (loudest, frames[k].levelDb);
    for (int k = settled; k < (int) frames.size(); ++k)
        if (frames[(size_t) k].levelDb >= loudest - bodyRangeDb)
            reading.body.push_back (k);
    // A body found late, in a quiet tail, must answer for the louder sound before it: where that
    // held a steady pitch (a room's beats can keep a kick's loud part from ever counting as
    // settled), it counts for or against the reading like the body does. An attack that glides
    // into the body and slows as it lands first holds steady where it settles, so it
    // still counts neither way.
    for (int k = 0; k < settled; ++k)
        if (frames[(size_t) k].levelDb >= loudest - bodyRangeDb)
            reading.judged.push_back (k);
    reading.judged.insert (reading.judged.end(), reading.body.begin(), reading.body.end());

    const auto& body = reading.body;
    std::vector<float> pitches;
    for (const int k : body)
        if (frames[(size_t) k].valid)
            pitches.push_back (frames[(size_t) k].cents);
    std::sort (pitches.begin(), pitches.end());
    if (pitches.empty()) // levels that are not numbers: samples too large to square
        return reading;

    // Settled from the loudest window on, loud to the end and steady in pitch throughout: the
    // whole of it is the body, and runYin reads it exactly as it always did.
    const float tolerance = (float) (settledCentsPerMs * settleSpanSeconds * 1000.0);
    if (settled == 0 && body.size() == frames.size() && pitches.size() == body.size()
        && pitches.back() - pitches.front() <= tolerance)
    {
        const float frequency = PitchDetector().runYin (mono + loudestStart, analysed - loudestStart, sampleRate);
        if (isReading (frequency, sampleRate))
        {
            reading.frequency = frequency;
            reading.readFrom = loudestStart / sampleRate;
            reading.readTo = analysed / sampleRate;
            return reading;
        }
    }

    // The plateau with the most energy, read around where its energy sits.
    const auto plateaus = findPlateaus (frames, body);
    if (plateaus.empty()) // no frame of the body holds its pitch: the body gives no reading
        return reading;
    const auto& chosen = *std::max_element (plateaus.begin(), plateaus.end(),
                                            [] (const Plateau& a, const Plateau& b) { return a.energy < b.energy; });
    const double start = frames[(size_t) chosen.frames.front()].time;
    const double end = frames[(size_t) chosen.frames.back()].time;
    const double period = 1.0 / std::exp2 (chosen.cents / 1200.0);

    // The decay over the body, in dB per second, by least squares; and the noise floor.
    double st = 0.0, sl = 0.0, stt = 0.0, stl = 0.0;
    for (const int k : body)
    {
        const double t = frames[(size_t) k].time, l = frames[(size_t) k].levelDb;
        st += t;
        sl += l;
        stt += t * t;
        stl += t * l;
    }
    const double count = (double) body.size();
    const double denominator = count * stt - st * st;
    const double slope = denominator > 0.0 ? (count * stl - st * sl) / denominator : 0.0;
    const double intercept = (sl - slope * st) / count;
    float floorDb = 0.0f;
    for (const auto& frame : frames)
        floorDb = std::min (floorDb, frame.levelDb);

    // The stretch: runYin compares its window with the window one period later, so the window
    // plus one period is centred where the plateau's energy sits, never before the plateau
    // starts, and spans the plateau where the plateau is short; the window must be longer than
    // the longest lag, which for short sounds follows the frames' own.
    const double maxLagSeconds = std::min (1.0 / minFrequency, frameSeconds);
    // (by three samples of the rate it is read at: the stretch's length is rounded, then divided
    // by the reading factor, and the longest lag rounded up)
    const double window = std::max (std::min (readingWindowSeconds, end - start - period),
                                    maxLagSeconds + 3.0 * readingFactor (sampleRate) / sampleRate);
    const double from = std::max (start, chosen.time - 0.5 * (window + period));
    reading.frequency = readStretch (mono, analysed, sampleRate, from, window, maxLagSeconds, slope < 0.0 ? -slope : 0.0,
                                     std::max (0.0, intercept + slope * from - floorDb), (float) chosen.cents);
    reading.readFrom = from;
    reading.readTo = std::min (from + 2.0 * window, analysed / sampleRate);
    return reading;
}

// What the analysis saw, for a caller that asked: the frames in Hz and milliseconds.
void fillTrace (AnalysisTrace& trace, const std::vector<Frame>& frames, bool found, double readFrom, double readTo)
{
    trace.frames.clear();
    for (const auto& frame : frames)
        trace.frames.push_back ({ frame.time * 1000.0, frame.valid ? (float) std::exp2 (frame.cents / 1200.0) : 0.0f, frame.levelDb });
    trace.readStartMs = found ? readFrom * 1000.0 : -1.0;
    trace.readEndMs = found ? readTo * 1000.0 : -1.0;
}
} // namespace

PitchEstimate analysePitch (const juce::AudioBuffer<float>& audio, double sampleRate, AnalysisTrace* trace)
{
    if (trace != nullptr)
        *trace = {};
    const int length = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    if (length < minSamplesToAnalyse || channels == 0)
        return {};

    const int analysed = std::min ((int) (analysisSeconds * sampleRate), length);
    std::vector<float> mono ((size_t) std::max (analysed, 0), 0.0f);
    const float channelWeight = 1.0f / (float) channels;
    for (int c = 0; c < channels; ++c)
    {
        const float* data = audio.getReadPointer (c);
        for (int i = 0; i < analysed; ++i)
            mono[(size_t) i] += data[i] * channelWeight;
    }

    const int window = (int) (windowSeconds * sampleRate);
    const int segmentStart = std::max (0, findLoudestWindow (mono.data(), analysed, window));
    const int segmentLength = analysed - segmentStart;
    if (segmentLength < minSegmentSamples)
        return {};

    // The body first; where it gives nothing, the loudest window onward and then the whole two
    // seconds, as before.
    const bool tracked = sampleRate >= minTrackingSampleRate;
    std::vector<float> copy;
    std::vector<Frame> frames;
    BodyReading body;
    int maxLag = (int) std::ceil (trackingRate / minFrequency);
    if (tracked)
    {
        copy = trackingCopy (mono.data(), analysed, sampleRate);
        const int first = (int) std::lround (segmentStart / sampleRate * trackingRate);
        maxLag = frameMaxLag (copy, first);
        frames = trackFrames (copy, first, maxLag);
        holdOverBeats (frames);
        body = readBody (mono.data(), analysed, sampleRate, frames, segmentStart, (maxLag + 1) / trackingRate);
    }

    float frequency = body.frequency;
    double readFrom = body.readFrom, readTo = body.readTo;
    const PitchDetector detector;
    if (! isReading (frequency, sampleRate))
    {
        frequency = detector.runYin (mono.data() + segmentStart, segmentLength, sampleRate);
        readFrom = segmentStart / sampleRate;
        readTo = analysed / sampleRate;
        if (! isReading (frequency, sampleRate))
        {
            frequency = detector.runYin (mono.data(), analysed, sampleRate);
            readFrom = 0.0;
        }
    }

    auto estimate = estimateFromFrequency (frequency, sampleRate);
    if (estimate.found && tracked)
    {
        // Judged over the body and the loud frames before it; a reading of the fallbacks over every
        // loud frame of the two seconds.
        auto chosen = body.judged;
        int settled = body.settled;
        if (body.frequency <= 0.0f)
        {
            frames = trackFrames (copy, 0, maxLag);
            chosen.clear();
            settled = -1;
            float loudest = -1.0e9f;
            for (const auto& frame : frames)
                loudest = std::max (loudest, frame.levelDb);
            for (int k = 0; k < (int) frames.size(); ++k)
                if (frames[(size_t) k].levelDb >= loudest - bodyRangeDb)
                    chosen.push_back (k);
        }
        estimate.clarity = clarityOf (frames, chosen, frequency, settled);
    }
    if (trace != nullptr)
        fillTrace (*trace, frames, estimate.found, readFrom, readTo);
    return estimate;
}
} // namespace SampleAnalysis
