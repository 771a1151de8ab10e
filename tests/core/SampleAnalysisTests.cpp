#include "core/analysis/PitchDetector.h"
#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "core/music/Notes.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <functional>
#include <string>

using TestSignals::Drum;
using TestSignals::makeDrum;
using TestSignals::noteHz;
using TestSignals::TempDir;

namespace
{
juce::File fixture (const char* name) { return juce::File (TARVIK_FIXTURES_DIR).getChildFile (name); }

DecodedSample decode (const juce::File& file, DecodeOutcome expected = DecodeOutcome::decoded)
{
    DecodedSample result;
    EXPECT_EQ (SampleAnalysis::decodeAndAnalyse (file, result), expected) << file.getFullPathName();
    return result;
}

constexpr double allRates[] { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };

double centsOff (double hz, double truth) { return 1200.0 * std::log2 (hz / truth); }

} // namespace

TEST (SampleAnalysis, EveryFormatDecodesAndFindsTheRoot)
{
    TempDir dir;
    const auto a1 = TestSignals::eightOhEight (55.0, 44100.0, 44100);

    struct Case
    {
        const char* name;
        const char* format;
        int bits, channels;
    };
    const Case cases[] { { "kick16.wav", "wav", 16, 1 }, { "kick24.wav", "wav", 24, 2 }, { "kick32.wav", "wav", 32, 2 },
                         { "kick.aiff", "aiff", 24, 1 }, { "kick.aif", "aiff", 16, 2 },  { "kick.flac", "flac", 24, 2 },
                         { "kick.ogg", "ogg", 16, 2 },   { "kick6ch.wav", "wav", 24, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSignals::writeAudioFile (dir.file (c.name), TestSignals::toBuffer (a1, c.channels), 44100.0, c.format, c.bits);
        const auto result = decode (dir.file (c.name));
        EXPECT_EQ (result.audio.getNumChannels(), std::min (c.channels, 2));
        EXPECT_NEAR (result.audio.getNumSamples(), 44100, c.format == std::string ("ogg") ? 2048 : 0);
        EXPECT_EQ (result.sampleRate, 44100.0);
        EXPECT_TRUE (result.pitch.found);
        EXPECT_EQ (result.pitch.note, 33);
        EXPECT_EQ (result.pitch.noteName, "A1");
    }

    const auto mp3 = decode (fixture ("sine_a1.mp3"));
    EXPECT_EQ (mp3.audio.getNumChannels(), 1);
    EXPECT_GT (mp3.audio.getNumSamples(), 40000);
    EXPECT_EQ (mp3.pitch.note, 33);
}

TEST (SampleAnalysis, OnlyTenSecondsAreDecoded)
{
    TempDir dir;
    juce::AudioBuffer<float> thirtySeconds (2, 44100 * 30);
    thirtySeconds.clear();
    TestSignals::writeAudioFile (dir.file ("long.wav"), thirtySeconds, 44100.0, "wav", 16);
    const auto result = decode (dir.file ("long.wav"));
    EXPECT_EQ (result.audio.getNumSamples(), 441000);
    EXPECT_EQ (result.audio.getNumChannels(), 2);
}

TEST (SampleAnalysis, ShortFilesLoadWithoutAPitch)
{
    TempDir dir;
    for (const int length : { 50, 100 })
    {
        TestSignals::writeAudioFile (dir.file ("short.wav"), TestSignals::toBuffer (TestSignals::sine (100.0, 44100.0, length)),
                                     44100.0);
        const auto result = decode (dir.file ("short.wav"));
        EXPECT_EQ (result.audio.getNumSamples(), length);
        EXPECT_FALSE (result.pitch.found);
        EXPECT_EQ (result.pitch.frequency, 0.0f);
        EXPECT_EQ (result.pitch.note, -1);
        EXPECT_EQ (result.pitch.noteName, "");
    }
}

TEST (SampleAnalysis, FallsBackToTheWholeRangeWhenTheLoudestWindowReadsTooHigh)
{
    // A loud 252 Hz burst dominates the loudest window and reads as the shortest lag (about
    // 250.6 Hz, out of range), while the first two seconds as a
    // whole are a 55 Hz tone.
    const double sr = 44100.0;
    auto x = TestSignals::sine (55.0, sr, 88200, 0.5f);
    const auto burst = TestSignals::sine (252.0, sr, 8000, 1.0f);
    for (int i = 0; i < 8000; ++i)
        x[(size_t) (80000 + i)] = burst[(size_t) i];
    const auto estimate = SampleAnalysis::analysePitch (TestSignals::toBuffer (x), sr);
    EXPECT_TRUE (estimate.found);
    EXPECT_NEAR (estimate.frequency, 55.0f, 0.5f);
    EXPECT_EQ (estimate.note, 33);
    EXPECT_EQ (estimate.noteName, "A1");
}

TEST (SampleAnalysis, LoudestWindowSearch)
{
    std::vector<float> x (1000, 0.0f);
    for (int i = 600; i < 700; ++i)
        x[(size_t) i] = 1.0f;
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (x.data(), 1000, 100), 600);
    // Equally loud windows: the earliest wins; a window ending exactly at the end is not used.
    std::vector<float> flat (1000, 0.5f);
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (flat.data(), 1000, 100), 0);
    std::vector<float> tail (1000, 0.0f);
    for (int i = 900; i < 1000; ++i)
        tail[(size_t) i] = 1.0f;
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (tail.data(), 1000, 100), 850);
    // A rate below 40 Hz gives a hop of 0; the search is skipped instead of looping.
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (x.data(), 1000, 1), 0);
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (x.data(), 1000, 0), 0);

    // On a fine hop the search carries a running sum; it finds the window a plain sum of each
    // window finds, down to the single sample, on a decaying 808 as on a block.
    const auto eightOhEight = TestSignals::eightOhEight (55.0, 44100.0, 44100);
    const auto plainSearch = [] (const std::vector<float>& v, int window, int hop)
    {
        int bestStart = 0;
        double best = -1.0;
        for (int start = 0; start + window < (int) v.size(); start += hop)
        {
            double sum = 0.0;
            for (int i = start; i < start + window; ++i)
                sum += (double) v[(size_t) i] * v[(size_t) i];
            if (sum > best)
                std::tie (best, bestStart) = std::pair { sum, start };
        }
        return bestStart;
    };
    std::vector<float> click (1000, 0.0f), noise (5000);
    click[500] = 1.0f; // every window that holds it ties: the earliest is the first to reach it
    juce::Random random (808);
    for (auto& sample : noise)
        sample = random.nextFloat() - 0.5f;
    for (const auto& [signal, window, hop] : { std::tuple { &eightOhEight, 2205, 44 },
                                               { &eightOhEight, 2205, 1 },
                                               { &x, 100, 7 },
                                               { &click, 100, 1 },
                                               { &click, 100, 3 },
                                               { &noise, 300, 5 } })
        EXPECT_EQ (SampleAnalysis::findLoudestWindow (signal->data(), (int) signal->size(), window, hop),
                   plainSearch (*signal, window, hop))
            << "window " << window << ", hop " << hop;
    EXPECT_EQ (SampleAnalysis::findLoudestWindow (x.data(), 1000, 100, 1), 600);
}

TEST (SampleAnalysis, UnreadableInputs)
{
    TempDir dir;
    dir.file ("notes.wav").replaceWithText ("this is not audio");
    dir.file ("empty.wav").create();
    dir.file ("folder.wav").createDirectory();
    for (const auto& name : { "notes.wav", "empty.wav", "folder.wav", "missing.wav" })
        decode (dir.file (name), DecodeOutcome::unreadable);

    DecodedSample result;
    EXPECT_EQ (SampleAnalysis::decodeAndAnalyse (fixture ("sine_a1.mp3"), result, [] { return true; }), DecodeOutcome::cancelled);
}

//==============================================================================
// The root of an 808 or a kick is the note its body sits on, past the falling attack: the
// in-test table, a few notes of each kind at every rate (scripts/analysis_grid.sh runs the
// full set). Before it looked for the body, the analysis read each of these 10 to 125 cents
// sharp, or found no pitch in it.
TEST (SampleAnalysis, EightOhEightsAndKicksReadTheNoteTheirBodySitsOn)
{
    struct Case
    {
        const char* name;
        Drum drum;
        int channels;
        double tolerance = 5.0; // cents
    };
    auto saturated = makeDrum (Drum::Kind::saturated808, noteHz (33, 30), 3.0, 10.0, 2.0);
    saturated.drive = 6.0;
    auto harmonic = makeDrum (Drum::Kind::harmonic808, noteHz (43, -30), 2.5, 8.0, 1.0);
    harmonic.harmonicDb = 0.0;
    auto noisy = makeDrum (Drum::Kind::noisy808, noteHz (48), 3.0, 12.0, 0.6);
    noisy.noiseDb = -30.0;
    const Case cases[] {
        // A slow glide in a short sound: the body is reached only 20 dB down.
        { "clean E1, 4x, 15 ms glide, 0.4 s", makeDrum (Drum::Kind::clean808, noteHz (28), 4.0, 15.0, 0.4), 1 },
        { "saturated A1 +30", saturated, 2 },
        { "harmonic G2 -30, 2nd harmonic as loud", harmonic, 1 },
        { "noisy C3, noise 30 dB down", noisy, 2 },
        // A low kick with a fast decay: the decay alone would pull the period short.
        { "kick C1, 0.3 s", makeDrum (Drum::Kind::kick, noteHz (24), 4.0, 4.0, 0.3), 1 },
        { "kick F#2 +30", makeDrum (Drum::Kind::kick, noteHz (42, 30), 4.0, 2.5, 0.5), 2 },
        // Near the top of the range: the attack reads above 250 Hz.
        { "clean G3, 3x, 10 ms", makeDrum (Drum::Kind::clean808, noteHz (55), 3.0, 10.0, 1.0), 1 },
        // Drifting on through the body: the truth is where the energy of its loud part sits,
        // which the reading, weighted more evenly over the body, approaches.
        { "clean D2 drifting 40 c", makeDrum (Drum::Kind::clean808, noteHz (38), 3.0, 8.0, 1.5, 40.0), 1, 12.0 },
        { "kick A1 drifting 20 c", makeDrum (Drum::Kind::kick, noteHz (33), 4.0, 3.0, 0.6, 20.0), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto drum = c.drum;
        drum.channels = c.channels;
        const double truth = TestSignals::truthHz (drum);
        double lowest = 1e9, highest = -1e9;
        for (const double rate : allRates)
        {
            SCOPED_TRACE (rate);
            const auto audio = TestSignals::drum (drum, rate, std::min (2.0, 1.2 * drum.decaySeconds + 0.2));
            const auto estimate = SampleAnalysis::analysePitch (audio, rate);
            ASSERT_TRUE (estimate.found);
            const double error = centsOff (estimate.frequency, truth);
            EXPECT_NEAR (error, 0.0, c.tolerance);
            EXPECT_EQ (estimate.note, Notes::frequencyToMidiNote ((float) truth));
            EXPECT_GE (estimate.clarity, SampleAnalysis::minClarity);
            EXPECT_LE (estimate.clarity, 1.0f);
            EXPECT_TRUE (SampleAnalysis::isClearReading (estimate));
            lowest = std::min (lowest, error);
            highest = std::max (highest, error);
        }
        // The same sound at every rate reads the same.
        EXPECT_LE (highest - lowest, 3.0);
    }

    // A kick cut short: the stretch read ends with the sample.
    const auto kick = makeDrum (Drum::Kind::kick, noteHz (31), 4.0, 3.0, 0.3);
    for (const double seconds : { 0.3, 0.25, 0.2 })
    {
        const auto estimate = SampleAnalysis::analysePitch (TestSignals::drum (kick, 44100.0, seconds), 44100.0);
        ASSERT_TRUE (estimate.found) << seconds;
        EXPECT_NEAR (centsOff (estimate.frequency, kick.f0), 0.0, 5.0) << seconds;
    }
}

// Each format through the decoder: the same 808 reads the same from each.
TEST (SampleAnalysis, AnEightOhEightReadsItsRootFromEveryFormat)
{
    TempDir dir;
    const auto drum = makeDrum (Drum::Kind::clean808, noteHz (35, -30), 3.5, 12.0, 0.8);
    const double truth = TestSignals::truthHz (drum);
    const auto audio = TestSignals::drum (drum, 48000.0, 1.2);
    const std::pair<const char*, int> formats[] { { "wav", 16 }, { "aiff", 24 }, { "flac", 24 }, { "ogg", 16 } };
    for (const auto& [format, bits] : formats)
    {
        SCOPED_TRACE (format);
        const auto file = dir.file (juce::String ("808.") + format);
        TestSignals::writeAudioFile (file, audio, 48000.0, format, bits);
        const auto result = decode (file);
        ASSERT_TRUE (result.pitch.found);
        EXPECT_NEAR (centsOff (result.pitch.frequency, truth), 0.0, 3.0);
        EXPECT_TRUE (SampleAnalysis::isClearReading (result.pitch));
    }

    // The committed MP3: a decaying A1 sine.
    const auto mp3 = decode (fixture ("sine_a1.mp3"));
    ASSERT_TRUE (mp3.pitch.found);
    EXPECT_NEAR (centsOff (mp3.pitch.frequency, 55.0), 0.0, 3.0);
    EXPECT_TRUE (SampleAnalysis::isClearReading (mp3.pitch));
}

// A steady tone is its own body: it reads its own pitch, clear, at every rate.
TEST (SampleAnalysis, SteadyTonesReadTheirOwnPitch)
{
    int channels = 1;
    for (const double rate : allRates)
        for (const double hz : { 20.6, 27.5, 41.2, 55.0, 98.0, 146.8, 196.0, 246.9 })
        {
            channels = 3 - channels;
            const auto audio = TestSignals::toBuffer (TestSignals::sine (hz, rate, (int) (2.0 * rate)), channels);
            const auto estimate = SampleAnalysis::analysePitch (audio, rate);
            ASSERT_TRUE (estimate.found) << hz << " Hz at " << rate;
            EXPECT_NEAR (centsOff (estimate.frequency, hz), 0.0, 0.3) << hz << " Hz at " << rate;
            EXPECT_TRUE (SampleAnalysis::isClearReading (estimate)) << hz << " Hz at " << rate << ": " << estimate.clarity;
        }
}

// A minimum at either end of runYin's lag range is the edge of the search, not a period: a
// 19 Hz tone read 20.00 Hz at 44.1 kHz and up, a 260 Hz tone 250.00 Hz at 48 and 96 kHz.
TEST (SampleAnalysis, ReadingsPinnedAtEitherEndOfTheSearchAreNoReadings)
{
    struct Case
    {
        double hz, rate;
        float pinned;
    };
    const Case cases[] { { 19.0, 44100.0, 44100.0f / 2205.0f }, { 19.0, 48000.0, 48000.0f / 2400.0f },
                         { 19.0, 96000.0, 96000.0f / 4800.0f }, { 260.0, 48000.0, 48000.0f / 192.0f },
                         { 260.0, 96000.0, 96000.0f / 384.0f }, { 260.0, 44100.0, 44100.0f / 176.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz at " + juce::String (c.rate));
        const auto audio = TestSignals::toBuffer (TestSignals::sine (c.hz, c.rate, (int) (2.0 * c.rate)));
        const auto estimate = SampleAnalysis::analysePitch (audio, c.rate);
        EXPECT_FALSE (estimate.found);
        EXPECT_EQ (estimate.frequency, c.pinned);
        EXPECT_EQ (estimate.note, -1);
        EXPECT_EQ (estimate.noteName, "");
        EXPECT_EQ (estimate.clarity, 0.0f);
        EXPECT_FALSE (SampleAnalysis::isClearReading (estimate));
    }
}

// An acoustic kick's inharmonic modes give no single period: whatever it reads is marked.
TEST (SampleAnalysis, ClarityMarksWhatHasNoSinglePeriod)
{
    for (const int note : { 27, 36, 51 })
    {
        SCOPED_TRACE (note);
        auto acoustic = makeDrum (Drum::Kind::acousticKick, noteHz (note), 1.3, 10.0, 0.5);
        const auto estimate = SampleAnalysis::analysePitch (TestSignals::drum (acoustic, 44100.0, 1.0), 44100.0);
        EXPECT_LT (estimate.clarity, SampleAnalysis::minClarity);
        EXPECT_FALSE (SampleAnalysis::isClearReading (estimate));
    }

    // Noise and silence give nothing, and nothing is never clear.
    const auto noise = SampleAnalysis::analysePitch (TestSignals::toBuffer (TestSignals::noise (88200)), 44100.0);
    EXPECT_FALSE (SampleAnalysis::isClearReading (noise));
    juce::AudioBuffer<float> silent (1, 88200);
    silent.clear();
    const auto silence = SampleAnalysis::analysePitch (silent, 44100.0);
    EXPECT_FALSE (silence.found);
    EXPECT_EQ (silence.clarity, 0.0f);
    EXPECT_FALSE (SampleAnalysis::isClearReading (silence));
    // Samples too large to square (a float file may hold them) give nothing unsafe.
    auto huge = TestSignals::eightOhEight (55.0, 44100.0, 88200);
    for (auto& v : huge)
        v *= 3.0e38f;
    const auto overflowing = SampleAnalysis::analysePitch (TestSignals::toBuffer (huge), 44100.0);
    EXPECT_GE (overflowing.clarity, 0.0f);
    EXPECT_LE (overflowing.clarity, 1.0f);

    PitchEstimate unclear;
    unclear.found = true;
    unclear.clarity = std::nextafter (SampleAnalysis::minClarity, 0.0f);
    EXPECT_FALSE (SampleAnalysis::isClearReading (unclear));
    unclear.clarity = SampleAnalysis::minClarity;
    EXPECT_TRUE (SampleAnalysis::isClearReading (unclear));
}

//==============================================================================
// Sounds outside the five kinds, each with the pitch it was generated to settle on. Either the
// reading is clear and within 10 cents of it, or, where the sound's loud part does not stand on
// one pitch, the reading says it is unsure (or there is none): a confident wrong note is worse
// than a question mark. TARVIK_ANALYSIS_TABLE=1 prints the table.
namespace
{
enum class Expect
{
    clear,   // found, clear, within 10 cents of the truth
    unclear, // not found, or not clear
    notWrong // either of the two: whether to be sure is a judgement, a clear wrong note is not
};

struct ShapeCase
{
    std::string name;
    std::function<juce::AudioBuffer<float> (double rate)> render;
    double truth; // Hz: the pitch the sound was generated to settle on
    Expect expect;
    double tolerance = 10.0; // cents, for a clear reading
};

Drum bent (double f0, double fromCents, double toCents, double startSeconds, double seconds, double decaySeconds)
{
    auto d = makeDrum (Drum::Kind::clean808, f0, 2.0, 6.0, decaySeconds);
    d.bendFromCents = fromCents;
    d.bendToCents = toCents;
    d.bendStartSeconds = startSeconds;
    d.bendSeconds = seconds;
    return d;
}

auto rendered (const Drum& d, double seconds)
{
    return [d, seconds] (double rate) { return TestSignals::drum (d, rate, seconds); };
}

// A slide the reading must be unsure of: its truth is where it comes to rest within the sound
// or, for one that never stops, where its loud energy sits.
ShapeCase slideCase (const std::string& name, const Drum& d, double seconds)
{
    const bool rests = d.bendStartSeconds + d.bendSeconds < seconds;
    return { name, rendered (d, seconds), rests ? TestSignals::truthHz (d) : TestSignals::loudBodyHz (d), Expect::unclear };
}

// A tone that slides by `cents` at a steady rate (in cents, or in Hz) from its start for
// `seconds`, its level falling by 60 dB over decaySeconds or in a straight line to silence then.
Drum sliding (double f0, double cents, double seconds, double decaySeconds, Drum::Fade fade, Drum::BendShape shape)
{
    auto d = bent (f0, 0.0, cents, 0.0, seconds, decaySeconds);
    d.startMultiple = 1.0;
    d.fade = fade;
    d.bendShape = shape;
    return d;
}

void checkShapes (const std::vector<ShapeCase>& cases, std::initializer_list<double> rates)
{
    const bool print = juce::SystemStats::getEnvironmentVariable ("TARVIK_ANALYSIS_TABLE", {}).isNotEmpty();
    for (const auto& c : cases)
        for (const double rate : rates)
        {
            SCOPED_TRACE (c.name + " at " + std::to_string (rate));
            const auto estimate = SampleAnalysis::analysePitch (c.render (rate), rate);
            const double error = estimate.found ? centsOff (estimate.frequency, c.truth) : 0.0;
            if (print)
                std::printf ("| %-56s | %8.2f | %6.0f | %8.2f | %+7.1f | %5.2f%s |\n", c.name.c_str(), c.truth, rate,
                             estimate.frequency, error, estimate.clarity, SampleAnalysis::isClearReading (estimate) ? "" : " ?");
            // Every unclear reading says why; a clear one has nothing to say.
            if (SampleAnalysis::hasReading (estimate))
            {
                EXPECT_EQ (SampleAnalysis::isClearReading (estimate), estimate.reason.kind == UnclearReason::Kind::none)
                    << SampleAnalysis::describe (estimate.reason);
                // Two notes are two: a rise into the note it lands on is not "A1, then A1".
                if (estimate.reason.kind == UnclearReason::Kind::twoNotes)
                {
                    EXPECT_NE (estimate.reason.firstNote, estimate.reason.secondNote)
                        << SampleAnalysis::describe (estimate.reason);
                }
            }
            if (c.expect == Expect::clear)
            {
                EXPECT_TRUE (estimate.found);
                EXPECT_NEAR (error, 0.0, c.tolerance);
                EXPECT_TRUE (SampleAnalysis::isClearReading (estimate)) << estimate.clarity;
            }
            else if (c.expect == Expect::unclear)
            {
                EXPECT_FALSE (SampleAnalysis::isClearReading (estimate))
                    << estimate.frequency << " Hz, " << error << " c, clarity " << estimate.clarity;
            }
            else if (SampleAnalysis::isClearReading (estimate))
            {
                EXPECT_NEAR (error, 0.0, c.tolerance);
            }
        }
}
} // namespace

// A constant offset and a tone at the top of the band (samples alternating +-1) hold nothing in
// the range a pitch is read in: no reading at any rate, where once they read E0 and G#3.
TEST (SampleAnalysis, AConstantOrAToneAtTheTopOfTheBandHasNoPitch)
{
    for (const double rate : allRates)
    {
        SCOPED_TRACE (rate);
        const int length = (int) rate;
        std::vector<float> alternating ((size_t) length);
        for (int i = 0; i < length; ++i)
            alternating[(size_t) i] = i % 2 == 0 ? 1.0f : -1.0f;
        for (const auto& [name, samples] :
             { std::pair { "offset 0.5", std::vector<float> ((size_t) length, 0.5f) },
               std::pair { "offset -1", std::vector<float> ((size_t) length, -1.0f) }, std::pair { "alternating", alternating } })
        {
            SCOPED_TRACE (name);
            const auto estimate = SampleAnalysis::analysePitch (TestSignals::toBuffer (samples), rate);
            EXPECT_FALSE (estimate.found) << estimate.frequency;
            EXPECT_FALSE (SampleAnalysis::hasReading (estimate));
        }
    }
}

// A stereo 808 whose right channel is its left inverted cancels in the mix; it reads as its left
// channel does, where once it read no pitch. A little of the two channels left over in the
// mix is still a cancelled mix.
TEST (SampleAnalysis, ChannelsThatCancelInTheMixAreReadFromAChannel)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const float inverted : { -1.0f, -0.98f })
        {
            SCOPED_TRACE (std::to_string (rate) + ", right " + std::to_string (inverted) + " x left");
            const auto left = TestSignals::eightOhEight (55.0, rate, (int) rate);
            juce::AudioBuffer<float> stereo (2, (int) left.size());
            for (int i = 0; i < (int) left.size(); ++i)
            {
                stereo.setSample (0, i, left[(size_t) i]);
                stereo.setSample (1, i, inverted * left[(size_t) i]);
            }
            const auto alone = SampleAnalysis::analysePitch (TestSignals::toBuffer (left), rate);
            const auto estimate = SampleAnalysis::analysePitch (stereo, rate);
            ASSERT_TRUE (SampleAnalysis::isClearReading (alone));
            EXPECT_TRUE (SampleAnalysis::isClearReading (estimate)) << estimate.clarity;
            EXPECT_EQ (estimate.frequency, alone.frequency);
        }
}

TEST (SampleAnalysis, ReadsRightOrSaysItIsUnsure)
{
    const double a1 = noteHz (33), f1 = noteHz (29), d2 = noteHz (38);
    auto vibrato = makeDrum (Drum::Kind::clean808, d2, 2.0, 6.0, 1.5);
    vibrato.vibratoCents = 40.0;
    auto slowGlide = makeDrum (Drum::Kind::clean808, f1, 1.5, 100.0, 4.0);
    constexpr auto exponential = Drum::Fade::exponential, linear = Drum::Fade::linear;
    constexpr auto inHz = Drum::BendShape::linearHz, inCents = Drum::BendShape::linearCents;
    const std::vector<ShapeCase> cases {
        // The loud part is the motion: no pitch to stand on.
        { "slide down 1 st over 600 ms", rendered (bent (d2, 0.0, -100.0, 0.03, 0.6, 1.5), 1.5), d2 / std::exp2 (1.0 / 12.0),
          Expect::unclear },
        slideCase ("scoop up 3 st that never lands", sliding (a1 / std::exp2 (0.25), 300.0, 1.2, 1.0, exponential, inCents), 1.2),
        // A rise that lands on its note is read where it lands only when the landing holds the
        // energy: these two spend nearly all of it (99 % and 96 %) in the rise, so a reading
        // of them may be unsure, never a clear note away from where they land.
        { "scoop -1 st into the note over 600 ms", rendered (bent (f1, -100.0, 0.0, 0.03, 0.6, 2.0), 2.0), f1, Expect::notWrong },
        { "scoop -1 st into the note over 400 ms", rendered (bent (a1, -100.0, 0.0, 0.03, 0.4, 1.0), 1.2), a1, Expect::notWrong },
        { "slide up 1 st over 300 ms", rendered (bent (a1, 0.0, 100.0, 0.03, 0.3, 1.0), 1.2), a1 * std::exp2 (1.0 / 12.0),
          Expect::notWrong },
        { "vibrato 2 Hz, 40 c either way", rendered (vibrato, 1.5), d2, Expect::unclear },
        // A slide at a steady rate through the loud part and on: whether the level falls fast
        // or slowly, in a straight line or exponentially, the sound moves too far for any one
        // reading to be within a quarter tone of it.
        // Falling 100 dB/s, its loud part moves no further than a steady pitch may: it may read
        // sure, where that loud part's energy sits as a recording's spectrum shows it.
        { "up 2 st, steady in Hz, over 1 s, falling 100 dB/s", rendered (sliding (a1, 200.0, 1.0, 0.6, exponential, inHz), 1.0),
          TestSignals::spectralPeakHz (sliding (a1, 200.0, 1.0, 0.6, exponential, inHz)), Expect::notWrong },
        slideCase ("up 2 st, steady in Hz, over 1 s, 60 dB in 1 s", sliding (a1, 200.0, 1.0, 1.0, exponential, inHz), 1.0),
        slideCase ("E2 down 3 st, steady in cents, over 1 s, 60 dB in 1 s",
                   sliding (noteHz (40), -300.0, 1.0, 1.0, exponential, inCents), 1.0),
        slideCase ("E1 down 1 st over 600 ms, fading out linearly in 600 ms",
                   sliding (noteHz (28), -100.0, 0.6, 0.6, linear, inCents), 0.6),
        // It stops only 36 dB down: the loud part was the slide.
        slideCase ("C2 up 1 st, steady, over 300 ms, 60 dB in 0.5 s",
                   sliding (noteHz (36), 100.0, 0.3, 0.5, exponential, inCents), 0.6),
        // Too fast to count as settled anywhere: the fallback's reading is unsure too.
        slideCase ("A1 down 2 st over its whole 300 ms", sliding (a1, -200.0, 0.3, 0.3, linear, inCents), 0.3),
        // A held note that then slides away holds two notes: it may read the held one, unsure.
        { "held 300 ms, then up an octave over 400 ms", rendered (bent (a1, 0.0, 1200.0, 0.3, 0.4, 1.5), 1.5), 2.0 * a1,
          Expect::unclear },
        // A glide so slow that much of the loud part is still more than a quarter tone sharp.
        { "glide of tau = 100 ms into a long note", rendered (slowGlide, 2.0), f1, Expect::notWrong, 15.0 },
        // Lands an octave up: where it lands is the root, if it reads sure.
        { "slide up an octave over 400 ms", rendered (bent (f1, 0.0, 1200.0, 0.03, 0.4, 1.5), 1.5), 2.0 * f1, Expect::notWrong },
        // Two pitches at once while the kick lasts: the 808's may be read, unsure.
        { "loud kick C2 layered over an 808 F1",
          [=] (double rate)
          {
              const auto kick = TestSignals::drum (makeDrum (Drum::Kind::kick, noteHz (36), 4.0, 3.0, 0.25), rate, 0.3);
              return TestSignals::mix (TestSignals::drum (makeDrum (Drum::Kind::clean808, f1, 2.0, 6.0, 2.0), rate, 2.0), kick,
                                       1.5f);
          },
          f1, Expect::notWrong },
        // A room's beats keep the kick's loud part wobbling by tens of cents; what holds still is
        // the room's tail, far down: reading that tail is no sure reading of the kick.
        { "kick E1 in a room (0.5 s, -20 dB)",
          [=] (double rate)
          {
              return TestSignals::withReverb (
                  TestSignals::drum (makeDrum (Drum::Kind::kick, noteHz (28), 4.0, 3.0, 0.4), rate, 1.0), rate, 0.5, -20.0);
          },
          noteHz (28), Expect::notWrong, 20.0 },
        // Wet rooms whose tails outlast an 808 E1: its loud part swings with the beats and never
        // settles, and what holds still is the tail, tens of cents off; reading that tail is no
        // sure reading of the 808.
        { "808 E1, 0.4 s, in a wet room (0.5 s, -12 dB)",
          [=] (double rate)
          {
              return TestSignals::withReverb (
                  TestSignals::drum (makeDrum (Drum::Kind::clean808, noteHz (28), 3.0, 8.0, 0.4), rate, 1.0), rate, 0.5, -12.0);
          },
          noteHz (28), Expect::notWrong },
        { "808 E1, 0.5 s, in a wet room (1 s, -12 dB)",
          [=] (double rate)
          {
              return TestSignals::withReverb (
                  TestSignals::drum (makeDrum (Drum::Kind::clean808, noteHz (28), 3.0, 8.0, 0.5), rate, 1.0), rate, 1.0, -12.0);
          },
          noteHz (28), Expect::notWrong },
        // Too short for a body: no reading, an unsure one, or a right one.
        { "kick G1, 80 ms", rendered (makeDrum (Drum::Kind::kick, noteHz (31), 4.0, 3.0, 0.08), 0.08), noteHz (31),
          Expect::notWrong },
        { "kick D2, 60 ms", rendered (makeDrum (Drum::Kind::kick, noteHz (38), 4.0, 3.0, 0.06), 0.06), noteHz (38),
          Expect::notWrong },
    };
    checkShapes (cases, { 44100.0, 96000.0 });
}

// Why a reading is unclear, in what to listen for: a slide says which way and how far its
// body moves, an acoustic kick that it has no single period, and a clear 808 says nothing.
// A drum whose pitch starts `cents` above f0 and falls towards it ever more slowly, as a kick's.
Drum falling (double f0, double cents, double fallMs, double decaySeconds)
{
    auto d = makeDrum (Drum::Kind::clean808, f0, 1.0, 6.0, decaySeconds);
    d.fallCents = cents;
    d.fallMs = fallMs;
    return d;
}

TEST (SampleAnalysis, AnUnclearReadingSaysWhatToListenFor)
{
    using Kind = UnclearReason::Kind;
    const double a1 = noteHz (33);
    constexpr auto exponential = Drum::Fade::exponential;
    struct ReasonCase
    {
        const char* name;
        Drum drum;
        double seconds;
        Kind kind;
    };
    const ReasonCase cases[] {
        { "E2 down 3 st over 1 s", sliding (noteHz (40), -300.0, 1.0, 1.0, exponential, Drum::BendShape::linearCents), 1.0,
          Kind::falls },
        { "A1 up 2 st over 1 s", sliding (a1, 200.0, 1.0, 1.0, exponential, Drum::BendShape::linearHz), 1.0, Kind::rises },
        { "acoustic kick", makeDrum (Drum::Kind::acousticKick, noteHz (36), 1.3, 10.0, 0.5), 1.0, Kind::inharmonic },
        // Its halves each sit close about their own mean, but neither holds a note: it falls.
        { "A1 falling 3 semitones, slowing (tau 180 ms)", falling (noteHz (33), 300.0, 180.0, 0.4), 1.0, Kind::falls },
        { "808 A1", makeDrum (Drum::Kind::clean808, a1, 3.0, 8.0, 1.0), 1.2, Kind::none },
    };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (rate));
            const auto estimate = SampleAnalysis::analysePitch (TestSignals::drum (c.drum, rate, c.seconds), rate);
            ASSERT_TRUE (SampleAnalysis::hasReading (estimate));
            EXPECT_EQ (estimate.reason.kind, c.kind) << SampleAnalysis::describe (estimate.reason);
            if (c.kind == Kind::falls || c.kind == Kind::rises)
            {
                EXPECT_GE (estimate.reason.semitones, 1);
                EXPECT_TRUE (SampleAnalysis::describe (estimate.reason).endsWith (" through the body"));
            }
        }
    UnclearReason twoNotes { Kind::twoNotes, 0, 33, 36 };
    EXPECT_EQ (SampleAnalysis::describe (twoNotes), "two notes: A1, then C2");
    EXPECT_EQ (SampleAnalysis::describe (twoNotes, true), "two notes: A1, then C2");
    EXPECT_EQ (SampleAnalysis::describe ({ Kind::falls, 4, -1, -1 }), "pitch falls 4 semitones through the body");
    EXPECT_EQ (SampleAnalysis::describe ({ Kind::rises, 1, -1, -1 }), "pitch rises 1 semitone through the body");
    EXPECT_EQ (SampleAnalysis::describe ({ Kind::tooShort, 0, -1, -1 }), "too short to judge");
    EXPECT_EQ (SampleAnalysis::describe ({ Kind::octaveUnsure, 0, -1, -1 }), "octave unsure");
    EXPECT_EQ (SampleAnalysis::describe ({ Kind::inharmonic, 0, -1, -1 }), "no single period (inharmonic)");
    EXPECT_TRUE (SampleAnalysis::describe ({}).isEmpty());
}

// A 808 that holds A1 for half a second, three quarters of its energy, then bends up three
// semitones and stays there reads A1, where its energy is, not where a window over the whole
// stretch weighs most (it once read C2, clear); unsure, it says it holds two notes.
TEST (SampleAnalysis, ANoteHeldForMostOfTheEnergyThenBentReadsTheHeldNote)
{
    const double a1 = noteHz (33);
    // 19 dB/s: the first half second holds three quarters of the energy of the first two.
    const auto held = bent (a1, 0.0, 300.0, 0.5, 0.1, 60.0 / 19.0);
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto estimate = SampleAnalysis::analysePitch (TestSignals::drum (held, rate, 2.0), rate);
        ASSERT_TRUE (SampleAnalysis::hasReading (estimate));
        EXPECT_EQ (estimate.note, 33) << estimate.frequency;
        EXPECT_NEAR (centsOff (estimate.frequency, a1), 0.0, 10.0);
        if (! SampleAnalysis::isClearReading (estimate))
        {
            EXPECT_EQ (SampleAnalysis::describe (estimate.reason), "two notes: A1, then C2");
        }
    }
}

// 808 slides whose energy is in the slide and whose frames end on a quiet note: the reading
// (where the spectrum holds the energy, mid-slide) is not the note the frames judged, and is
// never clear. Falling 60 dB a second, F2 down to F1 over 400 ms (straight in Hz) once read B1,
// clear, held on F1 or not; an octave or a fifth down onto a held A1 (straight in cents) read
// D2 and C2.
TEST (SampleAnalysis, ASlideWhoseEnergyIsAwayFromTheNoteItEndsOnIsNotClear)
{
    constexpr double pi = 3.14159265358979323846;
    const double f1 = noteHz (29), f2 = noteHz (41), a1 = noteHz (33);
    struct SlideCase
    {
        const char* name;
        std::function<double (double)> hzAt; // the pitch at a time in seconds
        double seconds;
    };
    const auto inHz = [=] (double t) { return f2 + (f1 - f2) * std::min (1.0, t / 0.4); };
    const auto onto = [=] (double semitones)
    { return [=] (double t) { return a1 * std::exp2 (semitones * std::max (0.0, 1.0 - t / 0.4) / 12.0); }; };
    const SlideCase cases[] { { "F2 to F1 over 400 ms", inHz, 0.7 },
                              { "F2 to F1 over 400 ms, 300 ms on F1", inHz, 1.0 },
                              { "A2 to A1 over 400 ms, 300 ms on A1", onto (12.0), 0.71 },
                              { "E2 to A1 over 400 ms, 300 ms on A1", onto (7.0), 0.71 } };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (rate));
            std::vector<float> samples ((size_t) (c.seconds * rate));
            double phase = 0.0;
            for (size_t i = 0; i < samples.size(); ++i)
            {
                const double t = (double) i / rate;
                phase += 2.0 * pi * c.hzAt (t) / rate;
                samples[i] = (float) (0.8 * std::min (1.0, t / 0.002) * std::pow (10.0, -3.0 * t) * std::sin (phase));
            }
            const auto estimate = SampleAnalysis::analysePitch (TestSignals::toBuffer (samples), rate);
            EXPECT_FALSE (SampleAnalysis::isClearReading (estimate))
                << estimate.noteName << " " << estimate.frequency << " Hz, clarity " << estimate.clarity;
            if (SampleAnalysis::hasReading (estimate))
            {
                EXPECT_NE (estimate.reason.kind, UnclearReason::Kind::none);
            }
        }
}

// Sounds that stand on one pitch, however they are made: each reads clear and within 10 cents.
TEST (SampleAnalysis, SoundsThatStandOnOnePitchReadClear)
{
    std::vector<ShapeCase> cases;
    for (const double db : { 9.0, 12.0 })
        for (const int note : { 28, 33, 38, 45 })
        {
            auto d = makeDrum (Drum::Kind::harmonic808, noteHz (note), 2.5, 8.0, 1.5);
            d.harmonicDb = db;
            cases.push_back ({ "2nd harmonic +" + std::to_string ((int) db) + " dB, note " + std::to_string (note),
                               rendered (d, 1.5), d.f0, Expect::clear });
        }
    const double g3 = noteHz (55), a1 = noteHz (33);
    cases.push_back ({ "steady G3",
                       [=] (double rate) { return TestSignals::toBuffer (TestSignals::sine (g3, rate, (int) (2.0 * rate))); }, g3,
                       Expect::clear });
    cases.push_back ({ "808 G3", rendered (makeDrum (Drum::Kind::clean808, g3, 2.0, 6.0, 1.0), 1.2), g3, Expect::clear });
    for (const double seconds : { 0.12, 0.15, 0.2, 0.25 })
    {
        cases.push_back ({ "kick G1, " + std::to_string ((int) (seconds * 1000.0)) + " ms",
                           rendered (makeDrum (Drum::Kind::kick, noteHz (31), 4.0, 3.0, seconds), seconds), noteHz (31),
                           Expect::clear });
    }
    cases.push_back ({ "kick A1 drifting 30 c", rendered (makeDrum (Drum::Kind::kick, a1, 4.0, 3.0, 0.5, 30.0), 0.6),
                       TestSignals::truthHz (makeDrum (Drum::Kind::kick, a1, 4.0, 3.0, 0.5, 30.0)), Expect::clear });
    // A room's beats move the pitch of an 808's decay by tens of cents, faster than a glide
    // settles; the room is the same at every rate, and so is the reading.
    cases.push_back ({ "808 E1, 0.5 s, in a room (0.5 s, -20 dB)",
                       [=] (double rate)
                       {
                           return TestSignals::withReverb (
                               TestSignals::drum (makeDrum (Drum::Kind::clean808, noteHz (28), 3.0, 8.0, 0.5), rate, 1.0), rate,
                               0.5, -20.0);
                       },
                       noteHz (28), Expect::clear, 20.0 });
    // A wet room's beats keep the loud part from settling; where it sits still agrees.
    cases.push_back ({ "808 E1, 0.8 s, in a wet room (0.5 s, -12 dB)",
                       [=] (double rate)
                       {
                           return TestSignals::withReverb (
                               TestSignals::drum (makeDrum (Drum::Kind::clean808, noteHz (28), 3.0, 8.0, 0.8), rate, 1.0), rate,
                               0.5, -12.0);
                       },
                       noteHz (28), Expect::clear });
    cases.push_back ({ "808 A1 in a room (1 s, -20 dB)",
                       [=] (double rate)
                       {
                           return TestSignals::withReverb (
                               TestSignals::drum (makeDrum (Drum::Kind::clean808, a1, 3.0, 8.0, 1.5), rate, 2.0), rate, 1.0,
                               -20.0);
                       },
                       a1, Expect::clear });
    cases.push_back ({ "808 A1 hit twice",
                       [=] (double rate) {
                           return TestSignals::twoHits (
                               TestSignals::drum (makeDrum (Drum::Kind::clean808, a1, 3.0, 8.0, 0.6), rate, 2.0), rate, 0.7);
                       },
                       a1, Expect::clear });
    checkShapes (cases, { 44100.0, 96000.0 });
}

// One sound reads the same at every rate from 8 kHz to 768 kHz: the stretch is read at no more
// than 192 kHz, where runYin's window and longest lag fit its 65536 samples.
TEST (SampleAnalysis, EveryRateReadsTheSameSound)
{
    auto drifting = makeDrum (Drum::Kind::clean808, noteHz (36, 20), 3.0, 8.0, 1.0, 20.0);
    const Drum drums[] { makeDrum (Drum::Kind::clean808, noteHz (33), 3.0, 8.0, 1.0),
                         makeDrum (Drum::Kind::kick, noteHz (40, -30), 4.0, 3.0, 0.4), drifting,
                         makeDrum (Drum::Kind::clean808, noteHz (28), 3.0, 8.0, 0.5) };
    for (const auto& drum : drums)
    {
        const double truth = TestSignals::truthHz (drum);
        // The 808 E1 in a room, whose response fills the band up to 11 kHz: from 22.05 kHz.
        const bool inARoom = &drum == &drums[3];
        double lowest = 1e9, highest = -1e9;
        for (const double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 88200.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0 })
        {
            if (inARoom && rate < 22050.0)
                continue;
            SCOPED_TRACE (juce::String (truth) + " Hz at " + juce::String (rate) + (inARoom ? " in a room" : ""));
            auto audio = TestSignals::drum (drum, rate, 1.0);
            if (inARoom)
                audio = TestSignals::withReverb (audio, rate, 0.5, -20.0);
            const auto estimate = SampleAnalysis::analysePitch (audio, rate);
            ASSERT_TRUE (estimate.found);
            EXPECT_TRUE (SampleAnalysis::isClearReading (estimate)) << estimate.clarity;
            const double error = centsOff (estimate.frequency, truth);
            // A room's beats pull the pitch of the decay about; the same at every rate.
            EXPECT_NEAR (error, 0.0, inARoom ? 20.0 : 10.0);
            lowest = std::min (lowest, error);
            highest = std::max (highest, error);
        }
        EXPECT_LE (highest - lowest, 3.0) << truth;
    }
}

// Look-alikes of real kicks and 808s, shaped as real ones move: kicks whose pitch keeps falling
// ever more slowly through their body (the fall an exponential in cents, the level a straight
// line in dB), 808s that hold within ±20 cents, and a kick with a short punch layered on top.
// Each reads clear, near where its energy sits by its generator's own measure: the peak of the
// spectrum of its body, as real kicks are measured. The two ways to say where a moving pitch's
// energy sits (the spectrum's peak, a YIN median) disagree by up to 30 cents on real kicks; a
// kick read more than 25 cents off would be a wrong note.
namespace
{
Drum fallingKick (double f0, double fallCents, double fallMs, double dbPerSecond)
{
    auto d = makeDrum (Drum::Kind::clean808, f0, 1.0, 1.0, 60.0 / dbPerSecond);
    d.fallCents = fallCents;
    d.fallMs = fallMs;
    return d;
}

Drum holding808 (double f0, double wobbleCents, double wobbleHz, double decaySeconds)
{
    auto d = makeDrum (Drum::Kind::clean808, f0, 2.5, 8.0, decaySeconds);
    d.vibratoCents = wobbleCents;
    d.vibratoHz = wobbleHz;
    return d;
}
} // namespace

TEST (SampleAnalysis, KicksAndEightOhEightsReadWhereTheirEnergySits)
{
    struct Case
    {
        std::string name;
        Drum drum;
        double seconds;
        double tolerance; // cents
    };
    const Case cases[] {
        { "kick 50 Hz, +250 c, tau 86 ms, 78 dB/s", fallingKick (50.0, 250.0, 86.0, 78.0), 0.45, 20.0 },
        { "kick 45 Hz, +150 c, tau 40 ms, 144 dB/s", fallingKick (45.0, 150.0, 40.0, 144.0), 0.3, 20.0 },
        { "kick 55 Hz, +300 c, tau 45 ms, 100 dB/s", fallingKick (55.0, 300.0, 45.0, 100.0), 0.4, 20.0 },
        { "kick 38 Hz, +200 c, tau 50 ms, 90 dB/s", fallingKick (38.0, 200.0, 50.0, 90.0), 0.5, 20.0 },
        { "kick 62 Hz, +120 c, tau 34 ms, 120 dB/s", fallingKick (62.0, 120.0, 34.0, 120.0), 0.35, 20.0 },
        { "808 F1 wobbling 20 c at 1.5 Hz", holding808 (noteHz (29), 20.0, 1.5, 2.0), 1.5, 10.0 },
        { "808 C2 wobbling 15 c at 3 Hz", holding808 (noteHz (36), 15.0, 3.0, 1.2), 1.2, 10.0 },
    };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (c.name + " at " + std::to_string ((int) rate));
            const auto estimate = SampleAnalysis::analysePitch (TestSignals::drum (c.drum, rate, c.seconds), rate);
            ASSERT_TRUE (estimate.found);
            EXPECT_NEAR (centsOff (estimate.frequency, TestSignals::spectralPeakHz (c.drum)), 0.0, c.tolerance);
            EXPECT_TRUE (SampleAnalysis::isClearReading (estimate)) << estimate.clarity;
        }

    // A kick with a short, higher punch layered over its start: the body is the kick's.
    const auto body = fallingKick (48.0, 200.0, 60.0, 90.0);
    for (const double rate : { 44100.0, 96000.0 })
    {
        const auto punch = TestSignals::drum (makeDrum (Drum::Kind::kick, 130.0, 3.0, 2.0, 0.06), rate, 0.08);
        const auto estimate = SampleAnalysis::analysePitch (TestSignals::mix (TestSignals::drum (body, rate, 0.5), punch, 0.8f),
                                                            rate);
        ASSERT_TRUE (estimate.found) << rate;
        EXPECT_NEAR (centsOff (estimate.frequency, TestSignals::spectralPeakHz (body)), 0.0, 20.0) << rate;
        EXPECT_TRUE (SampleAnalysis::isClearReading (estimate)) << rate << ": " << estimate.clarity;
    }
}

// One sound played faster or slower is the same sound: the same samples taken at a rate r
// times higher play r times faster and r times higher, and read that many semitones away with
// the same verdict. Kicks that keep falling through their body, kicks with a fast glide,
// 808s of every kind, short and long, and a rising kick, each 2, 4 and 7 semitones either way.
TEST (SampleAnalysis, OneSoundAtAnotherSpeedReadsThatManySemitonesAwayWithTheSameVerdict)
{
    struct Case
    {
        std::string name;
        Drum drum;
        double seconds;
    };
    auto saturated = makeDrum (Drum::Kind::saturated808, noteHz (31), 3.0, 10.0, 1.5);
    auto harmonic = makeDrum (Drum::Kind::harmonic808, noteHz (36, 20), 2.5, 8.0, 1.0);
    harmonic.harmonicDb = 0.0;
    auto noisy = makeDrum (Drum::Kind::noisy808, noteHz (33), 3.0, 12.0, 0.8);
    auto rising = makeDrum (Drum::Kind::clean808, noteHz (31), 1.0, 1.0, 0.8);
    rising.bendFromCents = -110.0;
    rising.bendSeconds = 0.06;
    const Case cases[] {
        { "kick 50 Hz, +250 c, tau 86 ms, 78 dB/s", fallingKick (50.0, 250.0, 86.0, 78.0), 0.45 },
        { "kick 45 Hz, +150 c, tau 40 ms, 144 dB/s", fallingKick (45.0, 150.0, 40.0, 144.0), 0.3 },
        { "kick 62 Hz, +120 c, tau 34 ms, 120 dB/s", fallingKick (62.0, 120.0, 34.0, 120.0), 0.35 },
        { "kick G1, fast glide, 0.3 s", makeDrum (Drum::Kind::kick, noteHz (31), 4.0, 3.0, 0.3), 0.3 },
        { "kick C2 drifting 20 c", makeDrum (Drum::Kind::kick, noteHz (36), 4.0, 3.0, 0.6, 20.0), 0.7 },
        { "clean 808 E1, 15 ms glide, 0.4 s", makeDrum (Drum::Kind::clean808, noteHz (28), 4.0, 15.0, 0.4), 0.5 },
        { "clean 808 A1, 2 s", makeDrum (Drum::Kind::clean808, noteHz (33), 3.0, 8.0, 2.0), 2.0 },
        { "saturated 808 G1", saturated, 1.5 },
        { "harmonic 808 C2 +20, 2nd harmonic as loud", harmonic, 1.0 },
        { "noisy 808 A1", noisy, 1.0 },
        { "808 F1 wobbling 20 c at 1.5 Hz", holding808 (noteHz (29), 20.0, 1.5, 2.0), 1.5 },
        { "808 G1 rising 110 c into its note", rising, 0.8 },
    };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (c.name + " at " + std::to_string ((int) rate));
            const auto audio = TestSignals::drum (c.drum, rate, c.seconds);
            const auto original = SampleAnalysis::analysePitch (audio, rate);
            ASSERT_TRUE (original.found);
            EXPECT_TRUE (SampleAnalysis::isClearReading (original)) << original.clarity;
            for (const int semitones : { -7, -4, -2, 2, 4, 7 })
            {
                const double speed = std::exp2 (semitones / 12.0);
                const auto copy = SampleAnalysis::analysePitch (audio, rate * speed);
                ASSERT_TRUE (copy.found) << semitones;
                EXPECT_NEAR (centsOff (copy.frequency, original.frequency * speed), 0.0, 3.0) << semitones << " st";
                EXPECT_EQ (SampleAnalysis::isClearReading (copy), SampleAnalysis::isClearReading (original))
                    << semitones << " st: clarity " << copy.clarity << " against " << original.clarity;
            }
        }
}

// The loud part decides: an 808 that holds A1 for half a second (nearly 90 % of its energy)
// and then bends up three semitones reads A1, never the quiet end; a kick after 140 ms of
// silence reads as it does right after its start.
TEST (SampleAnalysis, TheLoudPartDecidesAndSilenceBeforeItDoesNotCount)
{
    const double a1 = noteHz (33);
    const auto bendAfterTheBody = bent (a1, 0.0, 300.0, 0.5, 0.2, 3.26);
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto estimate = SampleAnalysis::analysePitch (TestSignals::drum (bendAfterTheBody, rate, 1.2), rate);
        ASSERT_TRUE (estimate.found);
        EXPECT_NEAR (centsOff (estimate.frequency, a1), 0.0, 10.0) << estimate.clarity;

        // Against the kick 10 ms in, whose attack is whole from its first sample.
        const auto kick = TestSignals::drum (fallingKick (50.0, 250.0, 86.0, 78.0), rate, 0.45);
        const auto after = [&] (double seconds)
        {
            const int lead = (int) std::lround (seconds * rate);
            juce::AudioBuffer<float> late (kick.getNumChannels(), lead + kick.getNumSamples());
            late.clear();
            for (int c = 0; c < kick.getNumChannels(); ++c)
                late.copyFrom (c, lead, kick, c, 0, kick.getNumSamples());
            return SampleAnalysis::analysePitch (late, rate);
        };
        const auto plain = after (0.01), afterSilence = after (0.14);
        ASSERT_TRUE (plain.found);
        ASSERT_TRUE (afterSilence.found);
        EXPECT_NEAR (centsOff (afterSilence.frequency, plain.frequency), 0.0, 1.0);
        EXPECT_EQ (SampleAnalysis::isClearReading (afterSilence), SampleAnalysis::isClearReading (plain)) << afterSilence.clarity;
    }
}

// A kick whose pitch keeps falling through its body, slowing as real kicks' does, is one note
// when its energy settles on one: however many semitones the fall passes, it reads clear where
// its spectrum holds the energy, and the trace says how much of the body sits within a
// semitone of the reading. A fall onto a held note spreads the energy over the notes passed.
TEST (SampleAnalysis, AKickWhoseFallSettlesOnOneNoteIsClearHoweverFarItFalls)
{
    struct Case
    {
        double fallCents, fallMs, decaySeconds;
    };
    // Four semitones with a time constant of 250 ms, 60 dB in 1.2 s, once read clarity 0.58 ("pitch
    // falls 3 semitones"), 1 cent from its spectrum's peak.
    for (const auto& c : { Case { 450.0, 60.0, 0.6 }, Case { 400.0, 250.0, 1.2 }, Case { 350.0, 90.0, 1.0 } })
        for (const double rate : { 44100.0, 96000.0 })
        {
            auto d = makeDrum (Drum::Kind::clean808, noteHz (33), 1.0, 6.0, c.decaySeconds);
            d.fallCents = c.fallCents;
            d.fallMs = c.fallMs;
            SCOPED_TRACE (std::to_string ((int) c.fallCents) + " c, tau " + std::to_string ((int) c.fallMs) + " ms at "
                          + std::to_string (rate));
            AnalysisTrace trace;
            const auto estimate = SampleAnalysis::analysePitch (TestSignals::drum (d, rate, 1.0), rate, &trace);
            EXPECT_TRUE (SampleAnalysis::isClearReading (estimate))
                << estimate.clarity << " " << SampleAnalysis::describe (estimate.reason);
            EXPECT_NEAR (centsOff (estimate.frequency, TestSignals::spectralPeakHz (d)), 0.0, 25.0);
            EXPECT_GE (trace.shareOnTheReading, 0.5);
        }
}

// A kick whose pitch falls through all of its loud part, never slowing to a body's pace, and yet
// slows all the way as real kicks' does: its fall is judged as the body's, and it reads clear
// where its energy sits (these read "pitch falls 1 semitone", unclear at 0.7).
TEST (SampleAnalysis, AKickThatFallsThroughAllOfItsLoudPartAndSlowsIsClear)
{
    for (const double fallCents : { 1200.0, 1500.0 })
        for (const double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (std::to_string ((int) fallCents) + " c at " + std::to_string (rate));
            auto d = makeDrum (Drum::Kind::clean808, 52.8, 1.0, 6.0, 60.0 / 70.0);
            d.fallCents = fallCents;
            d.fallMs = 70.0;
            const auto estimate = SampleAnalysis::analysePitch (TestSignals::drum (d, rate, 0.6), rate);
            EXPECT_TRUE (SampleAnalysis::isClearReading (estimate))
                << estimate.clarity << " " << SampleAnalysis::describe (estimate.reason);
            EXPECT_NEAR (centsOff (estimate.frequency, TestSignals::spectralPeakHz (d)), 0.0, 10.0);
        }
}

// A slide onto a note held for 300 ms is a moving pitch, however long it holds: the loud part
// was the slide, or the slide ran through it. It says that it falls, and reads the note it
// holds, not a peak pulled above it by the slide's energy (an octave or a fifth over 200 or
// 400 ms read the held note 11 to 35 cents sharp, clear).
TEST (SampleAnalysis, ASlideOntoAHeldNoteIsUnclearAndReadsTheNoteItHolds)
{
    constexpr double pi = 3.14159265358979323846;
    const double a1 = noteHz (33);
    for (const double semitones : { 12.0, 7.0 })
        for (const double slideSeconds : { 0.2, 0.4 })
            for (const double dbPerSecond : { 20.0, 60.0 })
                for (const double rate : { 44100.0, 96000.0 })
                {
                    SCOPED_TRACE (std::to_string ((int) semitones) + " st over " + std::to_string ((int) (slideSeconds * 1000.0))
                                  + " ms, " + std::to_string ((int) dbPerSecond) + " dB/s at " + std::to_string (rate));
                    std::vector<float> samples ((size_t) ((slideSeconds + 0.3) * rate));
                    double phase = 0.0;
                    for (size_t i = 0; i < samples.size(); ++i)
                    {
                        const double t = (double) i / rate;
                        phase += 2.0 * pi * a1 * std::exp2 (semitones * (1.0 - std::min (1.0, t / slideSeconds)) / 12.0) / rate;
                        samples[i] = (float) (0.8 * std::min (1.0, t / 0.002) * std::pow (10.0, -dbPerSecond / 20.0 * t)
                                              * std::sin (phase));
                    }
                    const auto estimate = SampleAnalysis::analysePitch (TestSignals::toBuffer (samples), rate);
                    ASSERT_TRUE (SampleAnalysis::hasReading (estimate));
                    EXPECT_FALSE (SampleAnalysis::isClearReading (estimate)) << estimate.clarity;
                    EXPECT_EQ (estimate.reason.kind, UnclearReason::Kind::falls) << SampleAnalysis::describe (estimate.reason);
                    // The frames start a little into the slide, at its loudest 50 ms.
                    EXPECT_GE (estimate.reason.semitones, (int) semitones / 2);
                    EXPECT_NEAR (centsOff (estimate.frequency, a1), 0.0, 10.0);
                }
}

// A tom whose fundamental rings on under a mode a fifth above it that dies sooner: while both
// sound, the two repeat at half the fundamental's rate and the frames follow that period, but
// the spectrum holds nothing there, and the frames find the fundamental once the mode fades. It
// reads its fundamental, clear (these read "octave unsure"), and so does one whose pitch falls
// two semitones onto its fundamental, with the frames that follow twice its period drifting
// along. Two partials a fifth apart that ring on together repeat at that half rate
// throughout: which octave is heard stays unsure.
TEST (SampleAnalysis, ATomWhoseFramesFollowTwoPeriodsAtOnceReadsItsFundamental)
{
    constexpr double pi = 3.14159265358979323846;
    // Its pitch may fall onto f0 through its body (by fallCents, settling in 0.15 s), as a struck
    // tom's does, and so do the frames that follow twice its period.
    const auto tom = [] (double f0, double rate, double fifthSeconds, double fallCents = 0.0)
    {
        std::vector<float> samples ((size_t) rate);
        double phase = 0.0;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const double t = (double) i / rate;
            samples[i] = (float) (0.45 * std::min (1.0, t / 0.002)
                                  * (std::sin (phase) * std::exp (-t / 0.25)
                                     + 0.8 * std::sin (1.5 * phase) * std::exp (-t / fifthSeconds)));
            phase += 2.0 * pi * f0 * std::exp2 (fallCents * std::exp (-t / 0.15) / 1200.0) / rate;
        }
        return TestSignals::toBuffer (samples);
    };
    for (const double f0 : { 70.0, 100.0, 150.0 })
        for (const double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (std::to_string ((int) f0) + " Hz at " + std::to_string (rate));
            const auto fading = SampleAnalysis::analysePitch (tom (f0, rate, 0.15), rate);
            EXPECT_TRUE (SampleAnalysis::isClearReading (fading)) << SampleAnalysis::describe (fading.reason);
            EXPECT_NEAR (centsOff (fading.frequency, f0), 0.0, 5.0);
            const auto ringing = SampleAnalysis::analysePitch (tom (f0, rate, 0.25), rate);
            EXPECT_FALSE (SampleAnalysis::isClearReading (ringing)) << ringing.frequency;
            const auto falling = SampleAnalysis::analysePitch (tom (f0, rate, 0.15, 200.0), rate);
            EXPECT_TRUE (SampleAnalysis::isClearReading (falling)) << SampleAnalysis::describe (falling.reason);
            EXPECT_NEAR (centsOff (falling.frequency, f0), 0.0, 25.0);
        }
}

// A held bass that swells under a slow tremolo is loudest at the end of the two seconds read, or
// past it: what follows its loudest moment there is too little to judge, so it is read from
// where it first grows as loud as its body. It holds one note from start to end, and reads it
// clear at every rate.
TEST (SampleAnalysis, AHeldNoteThatSwellsToTheEndOfWhatIsReadReadsClear)
{
    const double f1 = noteHz (29);
    for (const double rate : { 44100.0, 96000.0 })
        for (const double loudestAt : { 1.97, 2.2, 3.0 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, loudest at " + juce::String (loudestAt) + " s");
            juce::AudioBuffer<float> held (1, (int) (4.0 * rate));
            for (int i = 0; i < held.getNumSamples(); ++i)
            {
                const double t = i / rate, phase = 2.0 * juce::MathConstants<double>::pi * f1 * t;
                // 6 dB up over 2.5 s to its loudest, then down again.
                const double towards = std::clamp ((t - loudestAt) / 2.5, -1.0, 1.0);
                const double level = juce::Decibels::decibelsToGain (
                    -6.0 + 6.0 * std::cos (towards * juce::MathConstants<double>::halfPi));
                held.setSample (
                    0, i,
                    (float) (0.4 * level * (std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase))));
            }
            const auto estimate = SampleAnalysis::analysePitch (held, rate);
            ASSERT_TRUE (estimate.found);
            EXPECT_NEAR (centsOff (estimate.frequency, f1), 0.0, 2.0);
            EXPECT_TRUE (SampleAnalysis::isClearReading (estimate))
                << estimate.clarity << ", " << SampleAnalysis::describe (estimate.reason, false);
        }
}
