#include "core/analysis/PitchDetector.h"
#include "core/music/Notes.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The detector written out plainly, one lag after another: the production detector must
// return the very same float on every input.
float referenceYin (const float* x, int numSamples, double sampleRate)
{
    const int n = std::min (numSamples, 65536);
    if (n < 64)
        return 0.0f;
    int minLag = (int) std::floor (sampleRate / 250.0);
    if (minLag < 2)
        minLag = 1;
    const int maxLag = (int) std::ceil (sampleRate / 20.0);
    const int w = n / 2;
    if (w <= maxLag || minLag >= maxLag)
        return 0.0f;

    std::vector<float> d ((size_t) maxLag + 1, 0.0f), c ((size_t) maxLag + 1, 0.0f);
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        float sum = 0.0f;
        for (int j = 0; j < w; ++j)
        {
            const float diff = x[j] - x[j + tau];
            sum += diff * diff;
        }
        d[(size_t) tau] = sum;
    }
    PitchDetector::normaliseDifference (d.data(), maxLag, c.data());
    const float lag = PitchDetector::pickPeriod (c.data(), minLag, maxLag);
    return lag < 1.0f ? 0.0f : (float) sampleRate / lag;
}

std::vector<float> glide (double f0, double sr, int n) { return TestSignals::eightOhEight (f0, sr, n); }

uint32_t bitsOf (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}
} // namespace

TEST (PitchDetector, BitIdenticalToThePlainDifferenceFunction)
{
    const PitchDetector detector;
    const double rates[] { 22050.0, 44100.0, 48000.0, 96000.0 };
    const int lengths[] { 63, 64, 4411, 4412, 65536, 100000 };

    for (const double sr : rates)
    {
        for (const int length : lengths)
        {
            struct Signal
            {
                const char* name;
                std::vector<float> samples;
            };
            const Signal signals[] {
                { "sine 20", TestSignals::sine (20.0, sr, length) },
                { "sine 55", TestSignals::sine (55.0, sr, length) },
                { "sine 131", TestSignals::sine (131.0, sr, length) },
                { "sine 250", TestSignals::sine (250.0, sr, length) },
                { "808 glide 41", glide (41.2, sr, length) },
                { "noise", TestSignals::noise (length) },
                { "silence", std::vector<float> ((size_t) length, 0.0f) },
                { "dc", std::vector<float> ((size_t) length, 0.25f) },
            };
            for (const auto& signal : signals)
            {
                const float expected = referenceYin (signal.samples.data(), length, sr);
                const float actual = detector.runYin (signal.samples.data(), length, sr);
                EXPECT_EQ (bitsOf (actual), bitsOf (expected))
                    << signal.name << " at " << sr << " Hz, " << length << " samples: " << actual << " vs " << expected;
            }
        }
    }
}

TEST (PitchDetector, DifferenceFunctionMatchesEveryLagIncludingTheScalarTail)
{
    // maxLag values that leave every possible remainder after the vector blocks.
    const auto x = TestSignals::noise (5000, 7);
    for (int maxLag = 1; maxLag <= 70; ++maxLag)
    {
        std::vector<float> d ((size_t) maxLag + 1);
        PitchDetector::differenceFunction (x.data(), 1000, maxLag, d.data());
        EXPECT_EQ (d[0], 0.0f);
        for (int tau = 1; tau <= maxLag; ++tau)
        {
            float sum = 0.0f;
            for (int j = 0; j < 1000; ++j)
            {
                const float diff = x[(size_t) j] - x[(size_t) (j + tau)];
                sum += diff * diff;
            }
            ASSERT_EQ (bitsOf (d[(size_t) tau]), bitsOf (sum)) << "maxLag " << maxLag << " tau " << tau;
        }
    }
}

TEST (PitchDetector, SinesAcrossTheRangeAtEveryRate)
{
    const PitchDetector detector;
    for (const double sr : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (const double f : { 20.5, 27.5, 41.2, 55.0, 87.3, 110.0, 146.8, 196.0, 246.9 })
        {
            const auto x = TestSignals::sine (f, sr, 65536);
            EXPECT_NEAR (detector.runYin (x.data(), 65536, sr), f, 0.05 * f / 55.0 + 0.05) << f << " Hz at " << sr;
        }

    const auto a1 = TestSignals::sine (55.0, 44100.0, 65536);
    EXPECT_NEAR (detector.runYin (a1.data(), 65536, 44100.0), 55.0, 0.02);
}

TEST (PitchDetector, EightOhEightGlidesWithinTenCentsOfTheirFundamental)
{
    const PitchDetector detector;
    for (const double sr : { 44100.0, 48000.0 })
        for (const double f0 : { 32.7, 41.2, 49.0, 55.0, 65.4, 82.4 })
        {
            const auto x = glide (f0, sr, 88200);
            const float f = detector.runYin (x.data(), 88200, sr);
            ASSERT_GT (f, 0.0f);
            EXPECT_NEAR (1200.0 * std::log2 (f / f0), 0.0, 10.0) << f0 << " Hz at " << sr;
        }
}

TEST (PitchDetector, UnusableInputsGiveZero)
{
    const PitchDetector detector;
    const auto sine = TestSignals::sine (55.0, 44100.0, 100000);
    EXPECT_EQ (detector.runYin (sine.data(), 63, 44100.0), 0.0f);
    EXPECT_EQ (detector.runYin (sine.data(), -5, 44100.0), 0.0f);
    EXPECT_EQ (detector.runYin (nullptr, 5000, 44100.0), 0.0f);
    // Too short for 20 Hz: 2 * (maxLag + 1) samples are needed.
    EXPECT_EQ (detector.runYin (sine.data(), 4411, 44100.0), 0.0f);
    EXPECT_GT (detector.runYin (sine.data(), 4412, 44100.0), 0.0f);
    EXPECT_EQ (detector.runYin (sine.data(), 4801, 48000.0), 0.0f);

    const std::vector<float> silence (20000, 0.0f), dc (20000, 0.5f);
    EXPECT_EQ (detector.runYin (silence.data(), 20000, 44100.0), 0.0f);
    EXPECT_EQ (detector.runYin (dc.data(), 20000, 44100.0), 0.0f);
}

TEST (PitchDetector, OnlyTheFirst65536SamplesCount)
{
    const PitchDetector detector;
    auto x = glide (55.0, 44100.0, 100000);
    const float whole = detector.runYin (x.data(), 100000, 44100.0);
    for (size_t i = 65536; i < x.size(); ++i)
        x[i] = 1.0f;
    EXPECT_EQ (detector.runYin (x.data(), 100000, 44100.0), whole);
    EXPECT_EQ (detector.runYin (x.data(), 65536, 44100.0), whole);
}

// A tone below 20 Hz or above 250 Hz leaves the minimum on an end of the lag range, and runYin
// returns that lag unrefined: exactly sampleRate / maxLag or sampleRate / minLag, which the
// analysis recognises as no reading.
TEST (PitchDetector, AMinimumOnAnEndOfTheLagRangeComesBackAsThatLag)
{
    const PitchDetector detector;
    struct Case
    {
        double hz, rate;
        int lag;
    };
    const Case cases[] { { 19.0, 44100.0, 2205 }, { 19.0, 48000.0, 2400 }, { 19.0, 96000.0, 4800 },
                         { 260.0, 44100.0, 176 }, { 260.0, 48000.0, 192 }, { 260.0, 96000.0, 384 } };
    for (const auto& c : cases)
    {
        const auto x = TestSignals::sine (c.hz, c.rate, 65536);
        EXPECT_EQ (detector.runYin (x.data(), 65536, c.rate), (float) c.rate / (float) c.lag) << c.hz << " Hz at " << c.rate;
    }
}

TEST (PitchDetector, PeriodSelectionOnConstructedCurves)
{
    const int minLag = 10, maxLag = 40;
    auto flat = [] (float value) { return std::vector<float> (41, value); };

    {
        // The first lag below the threshold, then down the valley to its floor.
        auto c = flat (0.9f);
        c[20] = 0.11f;
        c[21] = 0.05f;
        c[22] = 0.08f;
        const float a = c[20], b = c[21], e = c[22];
        const float expected = 21.0f + (a - e) / (2.0f * ((a - 2.0f * b) + e));
        EXPECT_FLOAT_EQ (PitchDetector::pickPeriod (c.data(), minLag, maxLag), expected);
    }
    {
        // Nothing under 0.3: the global minimum, exactly 0.45, is still accepted.
        auto c = flat (0.9f);
        c[25] = 0.45f;
        c[30] = 0.45f;
        EXPECT_FLOAT_EQ (PitchDetector::pickPeriod (c.data(), minLag, maxLag), 25.0f);
        c[25] = c[30] = 0.4501f;
        EXPECT_EQ (PitchDetector::pickPeriod (c.data(), minLag, maxLag), 0.0f);
    }
    {
        // A detection at the shortest lag is not refined.
        auto c = flat (0.9f);
        c[minLag] = 0.1f;
        c[minLag + 1] = 0.2f;
        EXPECT_EQ (PitchDetector::pickPeriod (c.data(), minLag, maxLag), (float) minLag);
    }
    {
        // The walk stops on equal neighbours and at maxLag.
        auto c = flat (0.9f);
        c[15] = 0.1f;
        c[16] = 0.1f;
        EXPECT_FLOAT_EQ (PitchDetector::pickPeriod (c.data(), minLag, maxLag),
                         15.0f + (0.9f - 0.1f) / (2.0f * ((0.9f - 0.2f) + 0.1f)));
        auto falling = flat (0.9f);
        for (int tau = 30; tau <= maxLag; ++tau)
            falling[(size_t) tau] = 0.2f - 0.01f * (float) (tau - 30);
        EXPECT_EQ (PitchDetector::pickPeriod (falling.data(), minLag, maxLag), (float) maxLag);
    }
    {
        // The thresholds are tried in turn, strictest first: a later lag under 0.12 wins over
        // an earlier one that is only under 0.3, and one under 0.2 over one under 0.3.
        auto c = flat (0.9f);
        c[15] = 0.25f;
        c[30] = 0.1f;
        EXPECT_FLOAT_EQ (PitchDetector::pickPeriod (c.data(), minLag, maxLag), 30.0f);
        c[30] = 0.15f;
        EXPECT_FLOAT_EQ (PitchDetector::pickPeriod (c.data(), minLag, maxLag), 30.0f);
    }
}

TEST (PitchDetector, AToneJustAboveTheRangeReadsAtTheShortestLag)
{
    // At 44.1 kHz the shortest lag is 176; a 252 Hz tone finds its dip there and is not
    // refined, so it reads sr / 176, about 250.57 Hz, just above what the loader accepts.
    const PitchDetector detector;
    const auto tone = TestSignals::sine (252.0, 44100.0, 20000);
    const float reading = detector.runYin (tone.data(), 20000, 44100.0);
    EXPECT_FLOAT_EQ (reading, 44100.0f / 176.0f);
    EXPECT_GT (reading, 250.0f);
}

TEST (NoteNames, NamesAndTheFrequencyToNoteRule)
{
    const std::pair<int, const char*> names[] { { 0, "C-1" }, { 11, "B-1" }, { 12, "C0" }, { 60, "C4" }, { 61, "C#4" },
                                                { 69, "A4" }, { 127, "G9" }, { -1, "?" },  { 128, "?" } };
    for (auto [note, name] : names)
        EXPECT_EQ (PitchDetector::midiNoteToName (note), name) << note;

    const std::pair<float, int> notes[] { { 55.0f, 33 },  { 56.0f, 33 }, { 250.0f, 59 }, { 20.0f, 15 },
                                          { 440.0f, 69 }, { 0.0f, -1 },  { -3.0f, -1 } };
    for (auto [hz, note] : notes)
        EXPECT_EQ (Notes::frequencyToMidiNote (hz), note) << hz;

    EXPECT_EQ (Notes::frequencyToMidiNote (432.0f, 432.0f), 69);
    EXPECT_NEAR (Notes::centsFromNote (56.0f, 33), 31.2f, 0.1f);
}

// Notes as a producer writes them: names with # and b or the signs ♯ and ♭, MIDI numbers, and
// frequencies from a tuner, which name their nearest note; anything else is no note.
TEST (NoteNames, ParsedAsAProducerWritesThem)
{
    struct Case
    {
        const char* text;
        int note;
        double hz; // 0: given as a name
    };
    const Case cases[] {
        { "A1", 33, 0.0 },
        { "F#1", 30, 0.0 },
        { "F\xe2\x99\xaf"
          "1",
          30, 0.0 },
        { "B\xe2\x99\xad"
          "0",
          22, 0.0 },
        { "bb0", 22, 0.0 },
        { "33", 33, 0.0 },
        { "51.6Hz", 32, 51.6 },
        { "43.65 Hz", 29, 43.65 },
        { " 55hz ", 33, 55.0 },
        { "12543.85Hz", 127, 12543.85 },
        { "13000Hz", -1, 13000.0 },
        { "99999Hz", -1, 99999.0 },
        { "Hz", -1, 0.0 },
        { "-51Hz", -1, 0.0 },
        { "1e2Hz", -1, 0.0 },
        { "5.1.6Hz", -1, 0.0 },
        { "H2", -1, 0.0 },
        { "128", -1, 0.0 },
        { "F\xe2\x99\xaf", -1, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        double hz = -1.0;
        EXPECT_EQ (Notes::parseNoteOrFrequency (juce::String::fromUTF8 (c.text), Notes::standardA4Hz, hz), c.note);
        EXPECT_DOUBLE_EQ (hz, c.hz);
    }
    EXPECT_EQ (Notes::parsePitchClass (juce::String::fromUTF8 ("F\xe2\x99\xaf")), 6);
    EXPECT_EQ (Notes::parsePitchClass (juce::String::fromUTF8 ("B\xe2\x99\xad")), 10);
    EXPECT_EQ (Notes::nearestNote (51.6, 432.0f), 32); // 51.6 Hz is G#1 against 432 Hz too
}
