#include "SampleAnalysis.h"

#include "PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace SampleAnalysis
{
namespace
{
constexpr int decodeChunkSamples = 1 << 16;

bool cancelled (const CancelCheck& shouldCancel) { return shouldCancel && shouldCancel(); }

// Cleared first, so a short or failed read leaves silence, never stale memory; every block
// goes through zeroNonFinite. False when cancelled.
bool decodeInto (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& audio, const CancelCheck& shouldCancel)
{
    const int length = audio.getNumSamples();
    audio.clear();
    for (int start = 0; start < length; start += decodeChunkSamples)
    {
        if (cancelled (shouldCancel))
            return false;
        const int count = std::min (decodeChunkSamples, length - start);
        reader.read (&audio, start, count, start, true, true);
        zeroNonFinite (audio, start, count);
    }
    return true;
}

juce::uint32 readLittle32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint32 readBig32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }

// Where the sample data of a WAV or AIFF stream starts, by walking its chunks; -1 when the
// data chunk is missing or its size is not given (RF64).
juce::int64 findPcmDataStart (juce::InputStream& in, bool bigEndian)
{
    const auto total = in.getTotalLength();
    juce::int64 position = 12;
    juce::uint8 header[16];
    while (position + 8 <= total && in.setPosition (position) && in.read (header, 16) >= 8)
    {
        const juce::uint32 size = bigEndian ? readBig32 (header + 4) : readLittle32 (header + 4);
        if (! bigEndian && std::memcmp (header, "data", 4) == 0)
            return size == 0xffffffffu ? -1 : position + 8;
        if (bigEndian && std::memcmp (header, "SSND", 4) == 0)
            return position + 16 + readBig32 (header + 8);
        position += 8 + (juce::int64) size + (size & 1);
    }
    return -1;
}

enum class Container
{
    unknown,
    wav,
    aiff,
    flac,
    ogg,
    mp3
};

Container sniff (const juce::uint8* b, int n)
{
    const auto is = [&] (int at, const char* tag) { return n >= at + 4 && std::memcmp (b + at, tag, 4) == 0; };
    if ((is (0, "RIFF") || is (0, "RF64") || is (0, "BW64")) && is (8, "WAVE"))
        return Container::wav;
    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return Container::aiff;
    if (is (0, "fLaC"))
        return Container::flac;
    if (is (0, "OggS"))
        return Container::ogg;
    if ((n >= 3 && std::memcmp (b, "ID3", 3) == 0) || (n >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0))
        return Container::mp3;
    return Container::unknown;
}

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

const juce::StringArray& acceptedExtensions()
{
    static const juce::StringArray extensions { ".wav", ".aiff", ".aif", ".flac", ".mp3", ".ogg" };
    return extensions;
}

bool hasAcceptedExtension (const juce::File& file)
{
    return acceptedExtensions().contains (file.getFileExtension(), true);
}

juce::String acceptedFilePattern()
{
    juce::StringArray patterns;
    for (const auto& extension : acceptedExtensions())
        patterns.add ("*" + extension);
    return patterns.joinIntoString (";");
}

bool isClearReading (const PitchEstimate& estimate)
{
    return estimate.found && estimate.clarity >= minClarity;
}

void zeroNonFinite (juce::AudioBuffer<float>& audio, int start, int count)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        float* data = audio.getWritePointer (c, start);
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}

int findLoudestWindow (const float* mono, int numSamples, int window)
{
    const int hop = window / 2;
    int bestStart = 0;
    // A hop of 0 (rates below 40 Hz) would never advance.
    if (hop <= 0 || numSamples <= window)
        return bestStart;

    float bestRms = -1.0f;
    for (int start = 0; start + window < numSamples; start += hop)
    {
        float sumOfSquares = 0.0f;
        for (int i = start; i < start + window; ++i)
            sumOfSquares += mono[i] * mono[i];
        const float rms = std::sqrt (sumOfSquares / (float) window);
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
// The root of an 808 or a kick is the pitch its body settles on, not the falling attack that
// holds the loudest 50 ms. So the analysis follows the pitch with short YIN frames from the
// loudest window on, finds where it stops falling, takes the loud part of what follows as the
// body, and hands runYin a stretch from the middle of that body. Everything is set in seconds,
// hertz and decibels, so the same sound reads the same at every rate.

// The pitch is followed on a copy at this rate, low-passed to the fundamental and the first
// few harmonics; frames search up to trackingTopHz so that a root near 250 Hz is not pinned.
constexpr double trackingRate = 4000.0;
constexpr double trackingCutoffHz = 1000.0;
constexpr double trackingKernelSeconds = 0.006;
constexpr double trackingTopHz = 320.0;
constexpr double frameHopSeconds = 0.005;

// The pitch has settled once it moves by at most settledCentsPerMs over each of two
// consecutive settleSpanSeconds: faster than that is the glide of the attack; a body that
// keeps drifting down by tens of cents over 300 ms stays well below it.
constexpr double settledCentsPerMs = 0.5;
constexpr double settleSpanSeconds = 0.02;

// The body: the settled frames whose level is within this of the loudest of them.
constexpr float bodyRangeDb = 20.0f;

// runYin's window over the body is at most this long (its stretch twice that): short enough
// to fit its 65536 samples at 192 kHz and to follow a body whose pitch drifts, and the same
// length of time at every rate.
constexpr double readingWindowSeconds = 0.16;

// The stretch is low-passed before runYin: above the first harmonics there is nothing of the
// root, only noise that at high rates jitters the lag interpolation.
constexpr double readingCutoffHz = 1000.0;
constexpr double readingMarginSeconds = 0.01;

// A frame agrees with the reading within a quarter tone.
constexpr float agreementCents = 50.0f;

// Below this rate the copy at trackingRate would not be band-limited: today's analysis only.
constexpr double minTrackingSampleRate = 8000.0;

struct Frame
{
    double time = 0.0;        // seconds: the middle of the frame's YIN window
    float levelDb = -300.0f;  // RMS over the YIN window of the tracking copy
    float cents = 0.0f;       // pitch against 1 Hz, when valid
    float aperiodicity = 1.0f; // YIN's c at the period found, 0 (periodic) .. 1
    bool valid = false;
};

float centsOf (double frequency) { return (float) (1200.0 * std::log2 (frequency)); }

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

// Frames of 2 × (maxLag + 1) samples of the tracking copy, every frameHopSeconds from `first`.
// Each is levelled by its own decay first (measured as the fall from its YIN window to the
// next), since a decay within the frame pulls YIN's period short.
std::vector<Frame> trackFrames (const std::vector<float>& copy, int first)
{
    const int minLag = (int) std::floor (trackingRate / trackingTopHz);
    const int maxLag = (int) std::ceil (trackingRate / minFrequency);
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
        const float lag = PitchDetector::pickPeriod (normalised.data(), minLag, maxLag);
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

// How sure a reading is: over the frames, the share that agree with it within a quarter tone,
// each counted by its periodicity (1 - YIN's c).
float clarityOf (const std::vector<Frame>& frames, const std::vector<int>& chosen, float frequency)
{
    if (chosen.empty() || ! (frequency > 0.0f))
        return 0.0f;
    const float cents = centsOf (frequency);
    double sum = 0.0;
    for (const int k : chosen)
    {
        const auto& frame = frames[(size_t) k];
        if (frame.valid && std::abs (frame.cents - cents) <= agreementCents)
            sum += 1.0 - frame.aperiodicity;
    }
    return juce::jlimit (0.0f, 1.0f, (float) (sum / (double) chosen.size()));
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

struct BodyReading
{
    float frequency = 0.0f;
    std::vector<int> body; // the frames of the body
};

// The pitch of the settled, loud body, or frequency 0 when there is none. `loudestStart` is
// where today's segment starts: the loudest window.
BodyReading readBody (const float* mono, int analysed, double sampleRate, const std::vector<Frame>& frames, int loudestStart)
{
    BodyReading reading;
    const int settled = findSettledFrame (frames);
    if (settled < 0)
        return reading;

    float loudest = -1.0e9f;
    for (size_t k = (size_t) settled; k < frames.size(); ++k)
        loudest = std::max (loudest, frames[k].levelDb);
    for (int k = settled; k < (int) frames.size(); ++k)
        if (frames[(size_t) k].levelDb >= loudest - bodyRangeDb)
            reading.body.push_back (k);

    const auto& body = reading.body;
    std::vector<float> pitches;
    for (const int k : body)
        if (frames[(size_t) k].valid)
            pitches.push_back (frames[(size_t) k].cents);
    std::sort (pitches.begin(), pitches.end());
    if (pitches.empty()) // levels that are not numbers: samples too large to square
        return reading;
    const PitchDetector detector;

    // Settled from the loudest window on, loud to the end and steady in pitch throughout: the
    // whole of it is the body, and runYin reads it exactly as it always did.
    const float tolerance = (float) (settledCentsPerMs * settleSpanSeconds * 1000.0);
    if (settled == 0 && body.size() == frames.size() && pitches.size() == body.size()
        && pitches.back() - pitches.front() <= tolerance)
    {
        const float frequency = detector.runYin (mono + loudestStart, analysed - loudestStart, sampleRate);
        if (isReading (frequency, sampleRate))
            reading.frequency = frequency;
        return reading;
    }

    const double start = frames[(size_t) settled].time;
    const double end = frames[(size_t) body.back()].time;
    const double middle = frames[(size_t) body[body.size() / 2]].time;
    const double period = 1.0 / std::exp2 (pitches[pitches.size() / 2] / 1200.0);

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
    // plus one period is centred on the body's middle, never before the settled frame, and
    // spans the body where the body is short; runYin needs a window longer than maxLag.
    const int maxLag = (int) std::ceil (sampleRate / 20.0);
    const double window = std::max (std::min (readingWindowSeconds, end - start - period), (maxLag + 2) / sampleRate);
    const double from = std::max (start, middle - 0.5 * (window + period));
    // A sample that ends sooner gets a shorter stretch.
    const int first = std::min ((int) std::lround (from * sampleRate), analysed);
    const int length = std::min ({ (int) std::lround (2.0 * window * sampleRate), PitchDetector::maxInputSamples, analysed - first });
    if (length < 2 * (maxLag + 1))
        return reading;

    const int margin = (int) std::lround (readingMarginSeconds * sampleRate);
    const int before = std::min (first, margin), after = std::min (analysed - (first + length), margin);
    std::vector<double> stretch (mono + first - before, mono + first + length + after);
    lowPassZeroPhase (stretch, sampleRate, readingCutoffHz);

    // Levelled by the body's decay, down to the noise floor and no further: a decay within the
    // window pulls YIN's period short.
    std::vector<float> segment ((size_t) length);
    const double fallPerSample = slope < 0.0 ? -slope / sampleRate : 0.0;
    const double roomDb = std::max (0.0, intercept + slope * from - floorDb);
    const double gainStep = std::pow (10.0, fallPerSample / 20.0), maxGain = std::pow (10.0, roomDb / 20.0);
    double gain = 1.0;
    for (int i = 0; i < length; ++i, gain = std::min (gain * gainStep, maxGain))
        segment[(size_t) i] = (float) (stretch[(size_t) (before + i)] * gain);

    const float frequency = detector.runYin (segment.data(), length, sampleRate);
    if (isReading (frequency, sampleRate))
        reading.frequency = frequency;
    return reading;
}
} // namespace

PitchEstimate analysePitch (const juce::AudioBuffer<float>& audio, double sampleRate)
{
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
    if (tracked)
    {
        copy = trackingCopy (mono.data(), analysed, sampleRate);
        frames = trackFrames (copy, (int) std::lround (segmentStart / sampleRate * trackingRate));
        body = readBody (mono.data(), analysed, sampleRate, frames, segmentStart);
    }

    float frequency = body.frequency;
    const PitchDetector detector;
    if (! isReading (frequency, sampleRate))
    {
        frequency = detector.runYin (mono.data() + segmentStart, segmentLength, sampleRate);
        if (! isReading (frequency, sampleRate))
            frequency = detector.runYin (mono.data(), analysed, sampleRate);
    }

    auto estimate = estimateFromFrequency (frequency, sampleRate);
    if (estimate.found && tracked)
    {
        // Judged over the body; a reading of the fallbacks over every loud frame of the two
        // seconds.
        auto chosen = body.body;
        if (body.frequency <= 0.0f)
        {
            frames = trackFrames (copy, 0);
            chosen.clear();
            float loudest = -1.0e9f;
            for (const auto& frame : frames)
                loudest = std::max (loudest, frame.levelDb);
            for (int k = 0; k < (int) frames.size(); ++k)
                if (frames[(size_t) k].levelDb >= loudest - bodyRangeDb)
                    chosen.push_back (k);
        }
        estimate.clarity = clarityOf (frames, chosen, frequency);
    }
    return estimate;
}

DecodeOutcome decodeAndAnalyse (const juce::File& file, DecodedSample& result, const CancelCheck& shouldCancel)
{
    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;

    // Opened by content, so a WAV that carries another format's extension still loads.
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 available = 0;
    if (file.existsAsFile())
    {
        auto opened = openAudio (file.createInputStream());
        reader = std::move (opened.reader);
        available = opened.length;
    }
    if (reader == nullptr)
        return DecodeOutcome::unreadable;
    const double sampleRate = reader->sampleRate;

    if (cancelled (shouldCancel))
        return DecodeOutcome::unreadable;

    const juce::int64 maxLength = (juce::int64) sampleRate * (juce::int64) maxSeconds;
    const int length = (int) juce::jlimit ((juce::int64) 0, maxLength, available);
    const int channels = (int) std::min (reader->numChannels, 2u);

    juce::AudioBuffer<float> audio (channels, length);
    if (! decodeInto (*reader, audio, shouldCancel))
        return DecodeOutcome::cancelled;

    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;

    result.pitch = analysePitch (audio, sampleRate);
    result.sampleRate = sampleRate;
    result.audio = std::move (audio);

    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;
    return DecodeOutcome::decoded;
}

OpenedAudio openAudio (std::unique_ptr<juce::InputStream> stream)
{
    OpenedAudio opened;
    if (stream == nullptr)
    {
        opened.error = "cannot be read";
        return opened;
    }

    juce::uint8 head[16] {};
    const int got = stream->read (head, (int) sizeof (head));
    const auto container = sniff (head, std::max (got, 0));
    const auto fileSize = stream->getTotalLength();

    std::unique_ptr<juce::AudioFormat> format;
    juce::int64 dataStart = -1;
    switch (container)
    {
        case Container::wav:
            format = std::make_unique<juce::WavAudioFormat>();
            dataStart = findPcmDataStart (*stream, false);
            break;
        case Container::aiff:
            format = std::make_unique<juce::AiffAudioFormat>();
            dataStart = findPcmDataStart (*stream, true);
            break;
        case Container::flac: format = std::make_unique<juce::FlacAudioFormat>(); break;
        case Container::ogg: format = std::make_unique<juce::OggVorbisAudioFormat>(); break;
        case Container::mp3: format = std::make_unique<juce::MP3AudioFormat>(); break;
        case Container::unknown: break;
    }
    if (format == nullptr)
    {
        opened.error = "not audio of any supported kind";
        return opened;
    }
    opened.kind = container == Container::ogg ? juce::String ("Ogg Vorbis") : format->getFormatName().upToFirstOccurrenceOf (" ", false, false);

    stream->setPosition (0);
    opened.reader.reset (format->createReaderFor (stream.release(), true));

    // A corrupt header must not turn into a gigantic allocation or a division by zero.
    const auto& reader = opened.reader;
    if (reader == nullptr || ! std::isfinite (reader->sampleRate) || reader->sampleRate <= 0.0
        || reader->sampleRate > maxSampleRate || reader->numChannels == 0 || reader->lengthInSamples < 0)
    {
        opened.reader.reset();
        opened.error = "not a readable " + opened.kind + " file";
        return opened;
    }

    opened.length = reader->lengthInSamples;
    const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);
    if (dataStart >= 0 && frameBytes > 0)
    {
        const auto held = std::max<juce::int64> (0, (fileSize - dataStart) / frameBytes);
        if (held < opened.length)
        {
            opened.length = held;
            opened.truncated = true;
        }
    }
    return opened;
}

PitchEstimate analyseStart (juce::AudioFormatReader& reader, juce::int64 length, const CancelCheck& shouldCancel)
{
    const auto analysed = std::min ((juce::int64) (analysisSeconds * reader.sampleRate), length);
    juce::AudioBuffer<float> audio ((int) std::min (reader.numChannels, 2u), (int) std::max<juce::int64> (analysed, 0));
    if (! decodeInto (reader, audio, shouldCancel))
        return {};
    return analysePitch (audio, reader.sampleRate);
}
} // namespace SampleAnalysis
