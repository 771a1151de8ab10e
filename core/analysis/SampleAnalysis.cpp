#include "core/analysis/SampleAnalysis.h"
#include "core/music/Notes.h"

#include "core/analysis/PitchDetector.h"
#include "core/analysis/detail/AnalysisFilters.h"
#include "core/analysis/detail/BodySpectrum.h"
#include "core/analysis/detail/EnergyCentre.h"
#include "core/analysis/detail/KickBody.h"
#include "core/analysis/detail/PitchClarity.h"
#include "core/analysis/detail/PitchTrack.h"
#include "core/analysis/detail/YinSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace SampleAnalysis
{
namespace
{
// A mix whose energy is this far below its channels' (right the left inverted) has cancelled:
// a channel is read instead.
constexpr double cancelledMixShare = 0.01;
// The share of the sound's energy that must lie in the tracking copy's band, and that must be
// more than a constant offset, for a pitch to be read at all (-40 dB).
constexpr double minShareInTheRange = 1.0e-4;

// The sum and the sum of squares of some samples, in independent partial sums so that the
// additions need not wait on one another.
struct Sums
{
    double sum = 0.0, squares = 0.0;
};

Sums sumsOf (const float* x, int n)
{
    double sum[4] {}, squares[4] {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int lane = 0; lane < 4; ++lane)
        {
            const double v = x[i + lane];
            sum[lane] += v;
            squares[lane] += v * v;
        }
    for (; i < n; ++i)
    {
        sum[0] += x[i];
        squares[0] += (double) x[i] * x[i];
    }
    return { (sum[0] + sum[1]) + (sum[2] + sum[3]), (squares[0] + squares[1]) + (squares[2] + squares[3]) };
}

// The mono mix of the first `analysed` samples: the channels' mean or, where the channels
// cancel in it (one the other inverted), the loudest channel alone; with its sums.
struct MonoMix
{
    std::vector<float> samples;
    Sums sums;

    // Whether all but a hair of its energy is a constant offset, which carries no pitch (and
    // would leak into the lowest bins of every spectrum).
    bool isAConstant() const
    {
        const double n = (double) std::max<size_t> (1, samples.size()), mean = sums.sum / n;
        return sums.squares > 0.0 && sums.squares - mean * mean * n <= minShareInTheRange * sums.squares;
    }
};

MonoMix monoMix (const juce::AudioBuffer<float>& audio, int analysed)
{
    MonoMix mix;
    auto& mono = mix.samples;
    const int channels = audio.getNumChannels();
    mono.assign ((size_t) std::max (analysed, 0), 0.0f);
    const float channelWeight = 1.0f / (float) channels;
    for (int c = 0; c < channels; ++c)
    {
        const float* data = audio.getReadPointer (c);
        for (int i = 0; i < analysed; ++i)
            mono[(size_t) i] += data[i] * channelWeight;
    }
    mix.sums = sumsOf (mono.data(), analysed);
    if (channels == 1)
        return mix;
    double channelEnergy = 0.0, loudestEnergy = -1.0;
    int loudest = 0;
    for (int c = 0; c < channels; ++c)
    {
        const double energy = sumsOf (audio.getReadPointer (c), analysed).squares;
        channelEnergy += energy / channels;
        if (energy > loudestEnergy)
        {
            loudestEnergy = energy;
            loudest = c;
        }
    }
    if (mix.sums.squares < cancelledMixShare * channelEnergy)
    {
        std::copy (audio.getReadPointer (loudest), audio.getReadPointer (loudest) + analysed, mono.begin());
        mix.sums = sumsOf (mono.data(), analysed);
    }
    return mix;
}

// A reading this far from the pitch of the body the frames followed is not the body that was
// judged: two semitones, past where the frames of a low kick may sit below its spectrum's peak.
constexpr double readingOffTheBodyCents = 200.0;

// The reading moves to the pitch that holds this much of the body's energy, within tens of
// cents, when the spectrum's peak holds less than this share of what that pitch holds.
constexpr double energyHeldShare = 0.8;
constexpr double peakHoldsNextToNone = 0.15;

// Below this rate the copy at trackingRate would not be band-limited: the fallbacks only.
constexpr double minTrackingSampleRate = 8000.0;

// The hop of the search for where the pitch track starts.
constexpr double trackingStartHopSeconds = 0.001;
// The clarity of a reading whose frames and spectrum do not meet, or whose body is too short or
// too far from any one-note shape to judge: a reading, never a clear one.
constexpr float unsupportedClarity = 0.1f;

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
        estimate.note = Notes::frequencyToMidiNote (frequency);
        estimate.noteName = PitchDetector::midiNoteToName (estimate.note);
        estimate.found = true;
    }
    return estimate;
}

struct BodyReading
{
    float frequency = 0.0f; // 0 when the body gives no reading
    Verdict verdict;
    double readFrom = 0.0, readTo = 0.0; // seconds: the stretch read
    double share = -1.0;                 // the stretch's energy on the reading; -1 when not measured
};

// The multiples of a period YIN may follow instead of it: an octave above (a half), or two or
// three periods at once.
constexpr double periodMultiples[] { 0.5, 2.0, 3.0 };
constexpr double multipleWithinCents = 100.0;

// The frames themselves must visit the pitch: this share of them on it at least. Frames that
// hold a multiple throughout follow a period the sound has (two partials a fifth apart repeat
// at half the lower one's rate), and the octave stays unsure. And at least this share of them
// must sit on the pitch or on one of its multiples: frames that follow something else are no
// octave error.
constexpr double minShareOnThePitch = 0.1;
constexpr double minShareOnThePitchOrAMultiple = 0.5;

// Whether the body (bodyCents) is off pitchCents while some of the frames sit on it and most of
// the rest on one of periodMultiples of its period, each within a semitone (a tom's pitch
// falls through its body, and so do the frames that follow twice its period); if so, every
// frame on such a multiple is moved onto pitchCents' own octave.
bool foldOntoThePitch (std::vector<Frame>& frames, double pitchCents, double bodyCents)
{
    const auto onThePitch = [pitchCents] (double cents) { return std::abs (cents - pitchCents) <= multipleWithinCents; };
    const auto multipleOf = [pitchCents] (double cents)
    {
        for (const double multiple : periodMultiples)
            if (std::abs (cents + 1200.0 * std::log2 (multiple) - pitchCents) <= multipleWithinCents)
                return multiple;
        return 1.0;
    };
    int valid = 0, on = 0, onAMultiple = 0;
    for (const auto& frame : frames)
        if (frame.valid)
        {
            ++valid;
            on += onThePitch (frame.cents) ? 1 : 0;
            onAMultiple += multipleOf (frame.cents) != 1.0 ? 1 : 0;
        }
    if (onThePitch (bodyCents) || on < minShareOnThePitch * valid || on + onAMultiple < minShareOnThePitchOrAMultiple * valid)
        return false;
    for (auto& frame : frames)
        if (frame.valid)
            frame.cents += (float) (1200.0 * std::log2 (multipleOf (frame.cents)));
    return true;
}

// The spectrum's peak, or the pitch that holds the body's energy where the peak holds next to
// none of it: a Hann window over a long stretch weighs its middle, so a note held for most of
// the energy and then bent away reads where the bend went. Only a pitch that holds nearly all
// of the energy moves the reading; a kick whose pitch still moves through its body keeps the
// spectrum's reading.
double whereTheEnergyIs (const std::vector<float>& copy, const SpectralReading& spectral)
{
    if (! (spectral.hz > 0.0))
        return spectral.hz;
    const auto centre = energyCentre (copy, (int) std::lround (spectral.fromSeconds * trackingRate),
                                      (int) std::lround (spectral.toSeconds * trackingRate), spectral.hz);
    const bool moves = centre.share >= energyHeldShare && centre.shareAtHz <= peakHoldsNextToNone * centre.share
                       && centre.hz >= minFrequency && centre.hz <= maxFrequency;
    return moves ? centre.hz : spectral.hz;
}

// The body's verdict from its frames, and its reading from its spectrum: where the energy sits,
// in the octave the spectrum supports. Where the two do not meet (the spectrum's peak is away
// from the pitch the frames followed, or the frames hold no body, or the spectrum holds no
// peak and the frames' body pitch is read instead) the reading is unclear.
BodyReading readBody (const std::vector<float>& copy, std::vector<Frame>& frames,
                      double loudestBySeconds = std::numeric_limits<double>::infinity())
{
    BodyReading reading;
    auto body = findBody (frames);
    // A slide into the body is left out of the stretch read: its energy, spread over the notes it
    // passes, would pull the peak off the note the body holds.
    const auto readSpectrum = [&]
    {
        const double slideEnds = slideExcess (frames, body) > 1.0 ? frames[(size_t) body.glideEnd].time : 0.0;
        return readBodySpectrum (copy, body.frames.empty() ? 0.0 : hzOf (body.steadyCents), slideEnds, loudestBySeconds);
    };
    auto spectral = readSpectrum();
    // Frames whose body sits on a subharmonic of the spectrum's peak, or an octave above it, where
    // the spectrum holds nothing near them, followed a whole multiple of the period: YIN's dip
    // at twice or three times a tom's period can be the deeper one. They are read on the
    // spectrum's pitch, and the body is found again.
    if (! body.frames.empty() && ! spectral.guided && spectral.hz > 0.0
        && foldOntoThePitch (frames, centsOf (spectral.hz), body.steadyCents))
    {
        body = findBody (frames);
        spectral = readSpectrum();
    }
    const double peakHz = spectral.hz;
    spectral.hz = whereTheEnergyIs (copy, spectral);
    reading.frequency = (float) spectral.hz;
    reading.readFrom = spectral.fromSeconds;
    reading.readTo = spectral.toSeconds;
    // A body too short to judge is still a reading, if not a clear one.
    if (! body.frames.empty() && spectral.guided)
    {
        reading.share = spectral.hz == peakHz ? spectral.share : shareOnTheReading (copy, spectral, spectral.hz);
        reading.verdict = judgeShape (frames, body, centsOf (spectral.hz), reading.share);
        reading.verdict.clarity = std::max (reading.verdict.clarity, unsupportedClarity);
        // The shape judged is the body the frames followed; a reading well away from it (the
        // energy of a slide, above the quiet note it ends on) is not what was judged, and never
        // clear.
        const double off = centsOf (spectral.hz) - body.steadyCents;
        if (std::abs (off) >= readingOffTheBodyCents && reading.verdict.clarity >= minClarity)
        {
            reading.verdict.clarity = unsupportedClarity;
            reading.verdict.reason = { off > 0.0 ? UnclearReason::Kind::falls : UnclearReason::Kind::rises,
                                       std::max (1, (int) std::lround (std::abs (off) / 100.0)), -1, -1 };
        }
    }
    else
    {
        reading.verdict.clarity = unsupportedClarity;
        // Frames on one octave and a spectrum on another, or too little of either.
        const bool octaves = ! body.frames.empty() && spectral.hz > 0.0;
        reading.verdict.reason.kind = hasNoSinglePeriod (frames, body) ? UnclearReason::Kind::inharmonic
                                      : octaves                        ? UnclearReason::Kind::octaveUnsure
                                                                       : UnclearReason::Kind::tooShort;
        if (! (spectral.hz > 0.0) && ! body.frames.empty())
        {
            reading.frequency = (float) hzOf (body.steadyCents);
            reading.readFrom = frames[(size_t) body.frames.front()].time;
            reading.readTo = frames[(size_t) body.frames.back()].time;
        }
    }
    return reading;
}

// What the analysis saw, for a caller that asked: the frames in Hz and milliseconds.
void fillTrace (AnalysisTrace& trace, const std::vector<Frame>& frames, bool found, double readFrom, double readTo,
                double share = -1.0)
{
    trace.frames.clear();
    for (const auto& frame : frames)
        trace.frames.push_back ({ frame.time * 1000.0, frame.valid ? (float) hzOf (frame.cents) : 0.0f, frame.levelDb });
    trace.readStartMs = found ? readFrom * 1000.0 : -1.0;
    trace.readEndMs = found ? readTo * 1000.0 : -1.0;
    trace.shareOnTheReading = found ? share : -1.0;
}

// The loudest window on a fine hop: each window's energy from the one before it, by the
// samples the hop drops and takes in, so that the search costs the sound's length, not a
// window's length for every hop. The running sum is a double, so that a sum carried across
// seconds of samples stays as exact as a window's own sum in float. A steady tone's windows a
// period apart are equally loud, and what the running sum's rounding would make of them is
// no difference of level: within tieMargin of the loudest so far, the earlier window stays.
int findLoudestWindowFinely (const float* mono, int numSamples, int window, int hop)
{
    constexpr double tieMargin = 1.0e-9; // a few billionths of a decibel
    const auto square = [mono] (int i) { return (double) mono[i] * (double) mono[i]; };
    double sumOfSquares = 0.0;
    for (int i = 0; i < window; ++i)
        sumOfSquares += square (i);
    double best = sumOfSquares;
    int bestStart = 0;
    for (int start = hop; start + window < numSamples; start += hop)
    {
        for (int i = start - hop; i < start; ++i)
            sumOfSquares += square (i + window) - square (i);
        if (sumOfSquares > best * (1.0 + tieMargin))
        {
            best = sumOfSquares;
            bestStart = start;
        }
    }
    return bestStart;
}

// The energy of the `window` samples from `start`.
double windowEnergy (const float* mono, int start, int window) { return sumsOf (mono + start, window).squares; }

// The first window, on a hop of `hop`, whose energy reaches `energy`; -1 when none does.
int firstWindowReaching (const float* mono, int numSamples, int window, int hop, double energy)
{
    if (numSamples < window)
        return -1;
    double sumOfSquares = windowEnergy (mono, 0, window);
    for (int start = 0;; start += hop)
    {
        if (sumOfSquares >= energy)
            return start;
        if (start + hop + window > numSamples)
            return -1;
        for (int i = start; i < start + hop; ++i)
            sumOfSquares += (double) mono[i + window] * mono[i + window] - (double) mono[i] * mono[i];
    }
}

// The share of the loudest window's energy that is still within the body's level range.
double withinTheBodyRange() { return std::pow (10.0, -bodyRangeDb / 10.0); }

// Whether a reading from the loudest window on is cut short by the end of what is analysed: the
// sound lasts all of it, still within the body's range of its loudest at its end, and its reading is
// too short to judge, or none. A held sound that swells to that end (a bass under a slow
// tremolo) has its loudest window there, and too little after it. A sound that ends there is
// read as it is.
bool isCutShortByTheEnd (const float* mono, int analysed, int window, int loudestStart, const BodyReading& body,
                         double sampleRate)
{
    if (analysed < (int) (analysisSeconds * sampleRate) || loudestStart + window > analysed)
        return false;
    const bool judged = isReading (body.frequency, sampleRate) && body.verdict.reason.kind != UnclearReason::Kind::tooShort;
    return ! judged
           && windowEnergy (mono, analysed - window, window) >= withinTheBodyRange() * windowEnergy (mono, loudestStart, window);
}
} // namespace

juce::String describe (const UnclearReason& reason, bool flats)
{
    using Kind = UnclearReason::Kind;
    const auto semitones = juce::String (reason.semitones) + (reason.semitones == 1 ? " semitone" : " semitones");
    switch (reason.kind)
    {
        case Kind::tooShort:
            return "too short to judge";
        case Kind::inharmonic:
            return "no single period (inharmonic)";
        case Kind::octaveUnsure:
            return "octave unsure";
        case Kind::falls:
            return "pitch falls " + semitones + " through the body";
        case Kind::rises:
            return "pitch rises " + semitones + " through the body";
        case Kind::twoNotes:
            return "two notes: " + Notes::noteName (reason.firstNote, flats) + ", then "
                   + Notes::noteName (reason.secondNote, flats);
        case Kind::wavers:
            return "pitch wavers about the note";
        case Kind::none:
            break;
    }
    return {};
}

bool hasReading (const PitchEstimate& estimate) { return estimate.found && estimate.clarity > 0.0f; }

bool isClearReading (const PitchEstimate& estimate) { return estimate.found && estimate.clarity >= minClarity; }

int findLoudestWindow (const float* mono, int numSamples, int window, int hop)
{
    hop = hop > 0 ? hop : window / 2;
    int bestStart = 0;
    // A hop of 0 (rates below 40 Hz) would never advance.
    if (hop <= 0 || numSamples <= window)
        return bestStart;

    if (hop < window / 2)
        return findLoudestWindowFinely (mono, numSamples, window, hop);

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

PitchEstimate analysePitch (const juce::AudioBuffer<float>& audio, double sampleRate, AnalysisTrace* trace)
{
    if (trace != nullptr)
        *trace = {};
    const int length = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    if (length < minSamplesToAnalyse || channels == 0)
        return {};

    const int analysed = std::min ((int) (analysisSeconds * sampleRate), length);
    const auto mix = monoMix (audio, analysed);
    const auto& mono = mix.samples;
    // A constant offset, or a sound with next to nothing in the band the copy keeps (the range
    // a pitch is read in and its first harmonics: a tone at the top of the band), has no pitch
    // for any step to read; what it looks like is still traced.
    bool pitchless = mix.isAConstant();

    const int window = (int) (windowSeconds * sampleRate);
    const int segmentStart = std::max (0, findLoudestWindow (mono.data(), analysed, window));
    const int segmentLength = analysed - segmentStart;
    if (segmentLength < minSegmentSamples)
        return {};

    // The body first; where it gives nothing, the loudest window onward and then the whole two
    // seconds.
    std::vector<Frame> frames;
    BodyReading body;
    if (sampleRate >= minTrackingSampleRate)
    {
        const auto copy = trackingCopy (mono.data(), analysed, sampleRate);
        pitchless = pitchless
                    || sumsOf (copy.data(), (int) copy.size()).squares * sampleRate
                           < minShareInTheRange * mix.sums.squares * trackingRate;
        // The frames start at the loudest window found to the millisecond: on the coarse hop a
        // copy played faster would start them at another point of its own attack.
        const int trackingStart = std::max (
            0, findLoudestWindow (mono.data(), analysed, window, std::max (1, (int) (trackingStartHopSeconds * sampleRate))));
        frames = trackPitch (copy, (int) std::lround (trackingStart / sampleRate * trackingRate));
        if (pitchless)
        {
            if (trace != nullptr)
                fillTrace (*trace, frames, false, 0.0, 0.0);
            return {};
        }
        body = readBody (copy, frames);
        // A held sound cut short by the end of what is read is read from where it first grows as
        // loud as its body instead.
        if (isCutShortByTheEnd (mono.data(), analysed, window, trackingStart, body, sampleRate))
        {
            const int onset = firstWindowReaching (mono.data(), analysed, window,
                                                   std::max (1, (int) (trackingStartHopSeconds * sampleRate)),
                                                   withinTheBodyRange() * windowEnergy (mono.data(), trackingStart, window));
            if (onset >= 0 && onset < trackingStart)
            {
                frames = trackPitch (copy, (int) std::lround (onset / sampleRate * trackingRate));
                body = readBody (copy, frames, (onset + window) / sampleRate);
            }
        }
    }
    if (pitchless)
        return {};

    float frequency = body.frequency;
    double readFrom = body.readFrom, readTo = body.readTo;
    const bool fromTheBody = isReading (frequency, sampleRate);
    if (! fromTheBody)
    {
        const PitchDetector detector;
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
    if (estimate.found && fromTheBody)
    {
        estimate.clarity = body.verdict.clarity;
        estimate.shape = body.verdict.nearest;
        if (! isClearReading (estimate))
            estimate.reason = body.verdict.reason;
    }
    if (trace != nullptr)
        fillTrace (*trace, frames, estimate.found, readFrom, readTo, fromTheBody ? body.share : -1.0);
    return estimate;
}
} // namespace SampleAnalysis
