// The generated set: 808s and kicks of known root, at every rate, in every format.
//
//   tarvik_analysis_grid generate DIR   writes DIR/manifest.tsv and one WAV per sound and rate;
//                                       the manifest names the format each is to be read in
//   tarvik_analysis_grid analyse DIR    reads every file as the plug-in and the tool do, and
//                                       prints the error table and its summary
//   tarvik_analysis_grid memory         the same table, each sound analysed in memory: no files
//   tarvik_analysis_grid files FILE...  each file's reading, clarity and the kind of shape its
//                                       body is nearest to (and why, when unclear), one line per file
//
// scripts/analysis_grid.sh runs both and makes the AIFF, FLAC, MP3 and Ogg files in between.

#include "core/analysis/PitchDetector.h"
#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "tests/support/TestSignals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

namespace
{
using TestSignals::Drum;

// The position in this list is the rate's identity: the manifest stores it and the readings are
// indexed by it. Reordering the list makes an already written manifest point at the wrong rates,
// and numRates must match its length.
constexpr double rates[] { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int numRates = 5;
// formatOf indexes this list modulo a literal 5, so a change in its length needs a change there
// too.
const char* const formats[] { "wav", "aiff", "flac", "mp3", "ogg" };

// What the analysis must meet on the set.
constexpr double within = 50.0, close = 10.0, agreeCents = 0.2, steadyCents = 1.0, medianGoal = 1.0;

// Decides which results a sound counts towards in analyse. Drums fill the error tallies, the
// spread and the unclear count; steady tones feed the largest steady error; unclear sounds add to
// the clarity table. A file that can't be read counts against the goal whatever its family.
enum class Family
{
    drum,   // one of the five kinds the goal is about
    steady, // a steady sine: must read its own frequency
    unclear // an acoustic kick: for the clarity threshold only
};

struct Sound
{
    // The sound's index in the vector theSet returns. analyse finds a sound's row of readings by
    // it, and formatOf and generate derive the format and bit depth from it.
    int id = 0;
    Family family = Family::drum;
    Drum recipe;
    int note = 0;
    int detune = 0;
    double seconds = 2.0;
    // The reference, in Hz, that errors in cents are taken against. It is measured for drums and
    // set by formula for the other two families.
    double truth = 0.0;
};

// Positive when hz is sharp of the reference: 110 against 55 gives 1200. Both must be above zero,
// which is why errorOf tests for a missing reading first.
double cents (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

// Every kind, on every MIDI note 24..59, on the note and 30 cents either side (those above
// 250 Hz left out); the other properties spread over their ranges by a fixed seed, each one's
// truth measured on its audio as a recording's is (the peak of its body's spectrum). Then
// steady sines and acoustic kicks.
std::vector<Sound> theSet()
{
    std::vector<Sound> sounds;
    // generate and analyse each build the set anew, so both runs must draw the same numbers in the
    // same order. Adding, removing or moving a draw changes the sounds after it, and files
    // generated earlier then no longer match their truths. The distribution's output may also
    // differ between standard libraries.
    std::mt19937 random (12);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    auto between = [&] (double low, double high) { return low + (high - low) * unit (random); };
    // Even in ratio rather than in difference: between 0.3 and 3.0 the midpoint draw 0.5 gives 0.3
    // × √10, about 0.95, where the linear version would give 1.65. Short decays are thus as well
    // covered as long ones.
    auto logBetween = [&] (double low, double high) { return low * std::pow (high / low, unit (random)); };

    const Drum::Kind kinds[] { Drum::Kind::clean808, Drum::Kind::saturated808, Drum::Kind::harmonic808, Drum::Kind::noisy808,
                               Drum::Kind::kick };
    int index = 0;
    for (const auto kind : kinds)
        for (int note = 24; note <= 59; ++note)
            for (const int detune : { -30, 0, 30 })
            {
                Sound s;
                s.family = Family::drum;
                s.note = note;
                s.detune = detune;
                auto& d = s.recipe;
                d.kind = kind;
                // Note 33 with no detune is 36 semitones below A4, three octaves, so 440 / 8 = 55
                // Hz. Detune is in cents, hence the division by 100 to get semitones.
                d.f0 = 440.0 * std::pow (2.0, (note - 69 + detune / 100.0) / 12.0);
                const bool kick = kind == Drum::Kind::kick;
                d.startMultiple = kick ? between (3.5, 4.5) : between (1.5, 4.0);
                d.glideMs = kick ? between (2.0, 5.0) : between (3.0, 15.0);
                d.decaySeconds = kick ? logBetween (0.3, 0.8) : logBetween (0.3, 3.0);
                // The draw is made just for the sounds that drift, so this condition also fixes
                // how many numbers the sequence uses. The index steps once per detune and there
                // are three detunes, so the drifting third is the one at +30 cents.
                d.driftCents = index % 3 == 2 ? between (10.0, 40.0) : 0.0;
                d.noiseDb = -between (30.0, 40.0);
                d.harmonicDb = between (-6.0, 0.0);
                d.drive = between (2.0, 8.0);
                d.channels = 1 + index % 2;
                d.seed = (unsigned) (index + 1);
                // Long enough for most of the decay, within limits: a decay of 0.3 s would give
                // 0.36 s and is raised to 0.5 s, while 3.0 s would give 3.6 s and is cut to 3.0 s.
                s.seconds = std::clamp (1.2 * d.decaySeconds, 0.5, 3.0);
                // Judged as a recording is: where the spectrum of its body peaks, noise and all.
                constexpr double truthRate = 16000.0;
                // One low-rate render serves as the reference for all five rates, because a recipe
                // sounds the same at each of them within the band.
                const auto audio = TestSignals::drum (d, truthRate, s.seconds);
                std::vector<float> mono ((size_t) audio.getNumSamples());
                for (int c = 0; c < audio.getNumChannels(); ++c)
                    for (int i = 0; i < audio.getNumSamples(); ++i)
                        mono[(size_t) i] += audio.getSample (c, i) / (float) audio.getNumChannels();
                // The search stays near the nominal root, so a peak an octave below can't be
                // taken: for f0 = 55 Hz it runs from about 36.7 to 110 Hz.
                s.truth = TestSignals::spectralPeakHz (mono, truthRate, d.f0 / 1.5, d.f0 * 2.0);
                // Stepped before the test below, so a sound that is left out still uses up its
                // index. Drift, channel count and seed of later sounds therefore don't depend on
                // which ones were dropped.
                ++index;
                if (s.truth > SampleAnalysis::maxFrequency)
                    continue;
                sounds.push_back (s);
            }

    for (int note = 24; note <= 59; note += 5)
        for (const int detune : { -30, 0, 30 })
        {
            // These sounds draw no random numbers. Their recipe keeps the default kind, so code
            // that needs to tell them from clean 808s must look at the family.
            Sound s;
            s.family = Family::steady;
            s.note = note;
            s.detune = detune;
            s.truth = 440.0 * std::pow (2.0, (note - 69 + detune / 100.0) / 12.0);
            s.recipe.f0 = s.truth;
            s.recipe.channels = 1 + (note % 2);
            if (s.truth <= SampleAnalysis::maxFrequency)
                sounds.push_back (s);
        }

    for (int note = 24; note <= 59; note += 3)
    {
        // Drawn after the drums, so changing the number or order of draws here leaves the drums as
        // they were.
        Sound s;
        s.family = Family::unclear;
        s.note = note;
        auto& d = s.recipe;
        d.kind = Drum::Kind::acousticKick;
        d.f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        d.startMultiple = between (1.1, 1.5);
        d.glideMs = between (5.0, 15.0);
        d.decaySeconds = logBetween (0.3, 1.0);
        d.seed = (unsigned) (1000 + note);
        s.seconds = 1.0;
        // A nominal value for the printed row; errors against it enter no tally and don't affect
        // the goal.
        s.truth = d.f0;
        sounds.push_back (s);
    }

    // Numbered once the vector is complete, so that ids have no gaps and equal the positions even
    // where sounds were left out.
    for (size_t i = 0; i < sounds.size(); ++i)
        sounds[i].id = (int) i;
    return sounds;
}

juce::String kindOf (const Sound& s)
{
    // Tested before the kind, since a steady tone's recipe would otherwise name it a clean 808.
    // The returned name is also the key of the tables by kind.
    if (s.family == Family::steady)
        return "steady tone";
    return TestSignals::kindName (s.recipe.kind);
}

const char* formatOf (const Sound& s, int rateIndex)
{
    // Moves on one format per rate, so a sound meets all five across the rates before the MP3
    // exception. Sound 3 at rate index 4 gives 7 % 5 = 2, "flac"; sound 0 at index 3 gives "mp3",
    // which at 96 kHz becomes "ogg".
    const char* format = formats[(s.id + rateIndex) % 5];
    // MP3 stops at 48 kHz.
    if (juce::String (format) == "mp3" && rates[rateIndex] > 48000.0)
        return "ogg";
    return format;
}

juce::String baseName (const Sound& s, int rateIndex)
{
    // Unique for each pair of sound and rate, for example "s12_44100", which lets the threads in
    // generate write without sharing a file.
    return "s" + juce::String (s.id) + "_" + juce::String ((int) rates[rateIndex]);
}

juce::AudioBuffer<float> render (const Sound& s, double rate)
{
    // Steady tones last two seconds at any rate; their seconds field is not used here.
    if (s.family == Family::steady)
        return TestSignals::toBuffer (TestSignals::sine (s.truth, rate, (int) (2.0 * rate)), s.recipe.channels);
    return TestSignals::drum (s.recipe, rate, s.seconds);
}

int generate (const juce::File& dir)
{
    dir.createDirectory();
    const auto sounds = theSet();
    juce::String manifest;
    // The name listed carries the extension of the format to be read, whereas the loop further
    // down writes a .wav under the same base name in all cases.
    for (const auto& s : sounds)
        for (int r = 0; r < numRates; ++r)
            manifest << s.id << "\t" << r << "\t" << formatOf (s, r) << "\t" << baseName (s, r) << "." << formatOf (s, r) << "\n";

    // Shared by all the threads: each increment hands out a different job, so no job is done twice
    // and no lock is needed. A thread stops when the number it gets is past the end.
    std::atomic<int> next { 0 };
    auto work = [&]
    {
        for (int i = next++; i < (int) sounds.size() * numRates; i = next++)
        {
            // A job number packs sound and rate together: job 13 is sound 2 at rate index 3, 96
            // kHz.
            const auto& s = sounds[(size_t) (i / numRates)];
            const int r = i % numRates;
            // WAVs to be read as WAV vary in depth; the others are converted from 24 bits.
            const juce::String format = formatOf (s, r);
            const int bits = format == "wav" ? (s.id % 3 == 0 ? 16 : s.id % 3 == 1 ? 24 : 32) : 24;
            TestSignals::writeAudioFile (dir.getChildFile (baseName (s, r) + ".wav"), render (s, rates[r]), rates[r], "wav",
                                         bits);
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the count is unknown, and at least one thread is
    // needed to do any work. The lambda is copied into each thread but holds references, so they
    // all use the one counter, and the locals it refers to must outlive the joins.
    for (unsigned t = 0; t < std::max (1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back (work);
    for (auto& t : threads)
        t.join();
    // Written after the joins, so a run cut short while rendering doesn't leave a new manifest
    // behind. Tabs and line feeds are what analyse splits on.
    dir.getChildFile ("manifest.tsv").replaceWithText (manifest, false, false, "\n");
    std::printf ("%d sounds, %d files in %s\n", (int) sounds.size(), (int) sounds.size() * numRates,
                 dir.getFullPathName().toRawUTF8());
    return 0;
}

// The former analysis, for the comparison: the loudest 50 ms onward, then the
// whole two seconds.
float todaysReading (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int length = audio.getNumSamples(), channels = audio.getNumChannels();
    // Zero stands for "no pitch" throughout this function, as errorOf expects.
    if (length < SampleAnalysis::minSamplesToAnalyse || channels == 0)
        return 0.0f;
    const int analysed = std::min ((int) (SampleAnalysis::analysisSeconds * sampleRate), length);
    std::vector<float> mono ((size_t) analysed, 0.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < analysed; ++i)
            mono[(size_t) i] += audio.getSample (c, i) * (1.0f / (float) channels);
    const int start = SampleAnalysis::findLoudestWindow (mono.data(), analysed,
                                                         (int) (SampleAnalysis::windowSeconds * sampleRate));
    if (analysed - start < SampleAnalysis::minSegmentSamples)
        return 0.0f;
    const PitchDetector detector;
    float f = detector.runYin (mono.data() + start, analysed - start, sampleRate);
    // A result outside the accepted range, zero included, leads to a second try on the whole
    // analysed stretch, where the quieter start may help. The return below applies the same range
    // again, so a failed second try also gives 0.
    if (f < SampleAnalysis::minFrequency || f > SampleAnalysis::maxFrequency)
        f = detector.runYin (mono.data(), analysed, sampleRate);
    return f >= SampleAnalysis::minFrequency && f <= SampleAnalysis::maxFrequency ? f : 0.0f;
}

// One sound at one rate. The defaults are what a failed or absent file leaves behind: unread, no
// pitch and not clear, so it counts as a miss in each of those respects.
struct Reading
{
    bool read = false; // the file decoded
    // The first two are in Hz, with 0 for no pitch: now comes from the current analysis, before
    // from todaysReading.
    float now = 0.0f, before = 0.0f, clarity = 0.0f;
    bool clear = false;
    juce::String format;
};

// The large value takes the place of the logarithm of zero and lies outside every limit, so a
// missing pitch counts as a miss instead of dropping out of the tally.
double errorOf (float hz, double truth) { return hz > 0.0f ? cents (hz, truth) : 9999.0; }

// Collects sizes of errors, without their sign. Both lists grow together, so the file count
// printed from the first holds for the second as well.
struct Tally
{
    std::vector<double> errors, beforeErrors;
    void add (double e, double b)
    {
        errors.push_back (std::abs (e));
        beforeErrors.push_back (std::abs (b));
    }
    // Takes a copy because it sorts, leaving the caller's order alone. An even count averages the
    // middle two: 1, 2, 4, 10 gives 3.
    static double median (std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::sort (v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
    static int count (const std::vector<double>& v, double limit)
    {
        return (int) std::count_if (v.begin(), v.end(), [=] (double e) { return e <= limit; });
    }
    void print (const juce::String& name) const
    {
        const auto worst = errors.empty() ? 0.0 : *std::max_element (errors.begin(), errors.end());
        std::printf ("  %-15s %5d   %5d  %5d  %7.2f  %8.2f   | %5d  %5d  %7.2f\n", name.toRawUTF8(), (int) errors.size(),
                     count (errors, within), count (errors, close), median (errors), worst, count (beforeErrors, within),
                     count (beforeErrors, close), median (beforeErrors));
    }
};

// The column widths repeat those in Tally::print, and the "<=50c" and "<=10c" labels repeat the
// constants within and close as text, so they have to be changed together.
void printTallyHeader (const char* title)
{
    std::printf ("\n%s\n  %-15s %5s   %5s  %5s  %7s  %8s   | %5s  %5s  %7s\n", title, "", "files", "<=50c", "<=10c", "median",
                 "worst", "<=50c", "<=10c", "median");
    std::printf ("  %-15s %5s   %-41s| %s\n", "", "", "now (cents)", "before (cents)");
}

// Fills every reading: from the files in dir, or, with no dir, from each sound rendered in
// memory and analysed without a file (quicker; no formats).
int analyse (const juce::File* dir)
{
    const auto sounds = theSet();
    // Sized in full before any thread starts and never resized, so the pointers the workers take
    // stay valid. Different jobs fill different cells, which is why no lock guards them.
    std::vector<std::array<Reading, numRates>> readings (sounds.size());
    juce::StringArray lines;
    // Trimming removes the final line break, so it can't turn into an empty job. Sounds with no
    // line in the manifest keep their default readings and are counted as unread.
    if (dir != nullptr)
        lines = juce::StringArray::fromLines (dir->getChildFile ("manifest.tsv").loadFileAsString().trim());
    const int jobs = dir != nullptr ? lines.size() : (int) sounds.size() * numRates;

    std::atomic<int> next { 0 };
    auto work = [&]
    {
        for (int i = next++; i < jobs; i = next++)
        {
            DecodedSample decoded;
            Reading* reading = nullptr;
            if (dir != nullptr)
            {
                // The fields are sound id, rate index, format and file name, in the order generate
                // writes them. The cell is chosen from the fields and not from the line number, so
                // the lines may be in any order.
                const auto fields = juce::StringArray::fromTokens (lines[i], "\t", "");
                reading = &readings[(size_t) fields[0].getIntValue()][(size_t) fields[1].getIntValue()];
                // Set before decoding, so that a file that fails is still tallied under its
                // format.
                reading->format = fields[2];
                if (SampleAnalysis::decodeAndAnalyse (dir->getChildFile (fields[3]), decoded) != DecodeOutcome::decoded)
                    continue;
            }
            else
            {
                const auto& s = sounds[(size_t) (i / numRates)];
                reading = &readings[(size_t) s.id][(size_t) (i % numRates)];
                reading->format = "mem";
                decoded.sampleRate = rates[i % numRates];
                decoded.audio = render (s, decoded.sampleRate);
                decoded.pitch = SampleAnalysis::analysePitch (decoded.audio, decoded.sampleRate);
            }
            reading->read = true;
            reading->now = decoded.pitch.found ? decoded.pitch.frequency : 0.0f;
            reading->clarity = decoded.pitch.clarity;
            reading->clear = SampleAnalysis::isClearReading (decoded.pitch);
            // Runs on the same decoded audio as the new analysis, so a difference between the two
            // comes from the method and not from the file.
            reading->before = todaysReading (decoded.audio, decoded.sampleRate);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max (1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back (work);
    // The tables below read the cells without synchronisation, which is sound only once all the
    // workers have finished.
    for (auto& t : threads)
        t.join();

    // The error table: one line per sound, its error in cents at each rate (the former reading
    // in brackets).
    std::printf ("%-4s %-13s %4s %4s %5s %5s %5s %5s %7s %8s |", "id", "kind", "note", "det", "start", "glide", "decay", "drift",
                 "truth", "clarity");
    for (const double r : rates)
        std::printf (" %16.0f", r);
    std::printf ("\n");

    std::map<juce::String, Tally> byKind, byRate, byFormat;
    Tally all;
    int unread = 0, spreadOver = 0, unclearDrums = 0;
    double worstSpread = 0.0, worstSteadyError = 0.0;
    std::map<juce::String, std::vector<double>> clarities;
    for (const auto& s : sounds)
    {
        const auto& row = readings[(size_t) s.id];
        const auto& d = s.recipe;
        // The bounds start crossed, lowest above highest, so that a sound with no pitch at any
        // rate can be recognised after the loop.
        double lowest = 1e9, highest = -1e9, minClarity = 1.0;
        std::printf ("%-4d %-13s %4d %+4d %5.2f %5.1f %5.2f %5.1f %7.2f", s.id, kindOf (s).toRawUTF8(), s.note, s.detune,
                     s.family == Family::steady ? 1.0 : d.startMultiple, s.family == Family::steady ? 0.0 : d.glideMs,
                     s.family == Family::steady ? 0.0 : d.decaySeconds, d.driftCents, s.truth);
        for (const auto& reading : row)
            minClarity = std::min (minClarity, (double) reading.clarity);
        std::printf (" %8.3f |", minClarity);
        for (int r = 0; r < numRates; ++r)
        {
            const auto& reading = row[(size_t) r];
            const double e = errorOf (reading.now, s.truth), b = errorOf (reading.before, s.truth);
            // Clamped to keep the columns in line; the tallies below receive the full values.
            std::printf (" %4s %+6.1f(%+5.0f)", reading.format.toRawUTF8(), std::max (-999.0, std::min (999.0, e)),
                         std::max (-999.0, std::min (999.0, b)));
            unread += reading.read ? 0 : 1;
            // Done before the family tests, so steady tones and acoustic kicks appear in the
            // clarity table too. An unread file adds its default of 0.
            clarities[kindOf (s)].push_back (reading.clarity);
            if (s.family == Family::steady)
            {
                worstSteadyError = std::max (worstSteadyError, std::abs (errorOf (reading.now, s.truth)));
                continue;
            }
            if (s.family != Family::drum)
                continue;
            all.add (e, b);
            byKind[kindOf (s)].add (e, b);
            byRate[juce::String ((int) rates[r])].add (e, b);
            byFormat[reading.format].add (e, b);
            unclearDrums += reading.clear ? 0 : 1;
            // Readings without a pitch are kept out of the spread, where 9999 would swamp the real
            // differences. They still fail the goal through the error tally.
            if (reading.now > 0.0f)
            {
                lowest = std::min (lowest, e);
                highest = std::max (highest, e);
            }
        }
        std::printf ("\n");
        if (s.family == Family::drum)
        {
            // Signed errors are used, so readings on opposite sides of the truth count in full:
            // -0.05, 0.10 and 0.25 cents spread over 0.30, more than the 0.2 allowed. With no
            // pitch at any rate the bounds are still crossed and the sound counts as disagreeing.
            const double spread = highest >= lowest ? highest - lowest : 9999.0;
            worstSpread = std::max (worstSpread, spread);
            spreadOver += spread > agreeCents ? 1 : 0;
        }
    }

    std::printf ("\nSUMMARY: %d drums at %d rates; %d files could not be read\n", (int) all.errors.size() / numRates, numRates,
                 unread);
    printTallyHeader ("By kind");
    for (const auto& [name, tally] : byKind)
        tally.print (name);
    all.print ("all");
    printTallyHeader ("By rate");
    // Goes through the rates and not the map, whose text keys would put "192000" before "22050".
    for (const double r : rates)
        byRate[juce::String ((int) r)].print (juce::String (r / 1000.0, 2) + " kHz");
    printTallyHeader ("By format");
    for (const auto& [name, tally] : byFormat)
        tally.print (name);

    std::printf ("\nSame sound at every rate: widest spread %.2f c; %d of %d sounds spread more than %.1f c\n", worstSpread,
                 spreadOver, (int) all.errors.size() / numRates, agreeCents);
    std::printf ("Steady tones: the largest error is %.4f c (limit %.1f c)\n", worstSteadyError, steadyCents);

    std::printf ("\nClarity by kind: minimum, 1st percentile, median\n");
    for (auto& [name, values] : clarities)
    {
        // Sorted in place, which the lines below rely on to pick values by position. For fewer
        // than 100 values the 1st percentile index is 0, the minimum; the 60 acoustic kick
        // readings are such a case. The median here is the upper of the middle two when the count
        // is even, unlike Tally::median.
        std::sort (values.begin(), values.end());
        std::printf ("  %-15s %6.3f  %6.3f  %6.3f\n", name.toRawUTF8(), values.front(), values[values.size() / 100],
                     values[values.size() / 2]);
    }
    std::printf ("Drum readings marked unclear: %d of %d\n", unclearDrums, (int) all.errors.size());

    // The 50-cent count and the former readings are for information and don't enter into this.
    // Median, spread and steady error are tested beside the 10-cent limit because all drums could
    // be within it and still miss those.
    const bool met = Tally::count (all.errors, close) == (int) all.errors.size() && unclearDrums == 0
                     && Tally::median (all.errors) <= medianGoal && spreadOver == 0 && worstSteadyError <= steadyCents
                     && unread == 0;
    std::printf (
        "\nGoal (all within %.0f c and clear, median <= %.1f c, rates agree within %.1f c, steady tones within %.1f c): %s\n",
        close, medianGoal, agreeCents, steadyCents, met ? "met" : "NOT met");
    // Becomes the exit status, so a script can tell a missed goal from a met one.
    return met ? 0 : 1;
}

const char* shapeName (BodyShape shape)
{
    switch (shape)
    {
        case BodyShape::steady:
            return "steady";
        case BodyShape::kickShaped:
            return "kick-shaped";
        case BodyShape::landing:
            return "landing";
        case BodyShape::none:
            break;
    }
    return "-";
}

// Reads the files one after another, in the order given. One that can't be decoded gets its own
// line and doesn't stop the rest or change the exit status.
int readFiles (int count, char** paths)
{
    for (int i = 0; i < count; ++i)
    {
        DecodedSample decoded;
        // getChildFile returns an absolute path unchanged, so both relative and absolute arguments
        // work.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (paths[i]);
        if (SampleAnalysis::decodeAndAnalyse (file, decoded) != DecodeOutcome::decoded)
        {
            std::printf ("%s\tunreadable\n", paths[i]);
            continue;
        }
        const auto& pitch = decoded.pitch;
        // The fields are separated by tabs. The question mark column appears for unclear readings
        // alone, ahead of the reason, so it can be searched for.
        std::printf ("%s\t%.2f\t%.3f\t%s%s%s\n", paths[i], pitch.found ? pitch.frequency : 0.0f, pitch.clarity,
                     shapeName (pitch.shape), SampleAnalysis::isClearReading (pitch) ? "" : "\t?\t",
                     SampleAnalysis::describe (pitch.reason).toRawUTF8());
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The one mode that takes a variable number of arguments, at least one; the others need an
    // exact count and otherwise fall through to the usage text.
    if (argc >= 3 && juce::String (argv[1]) == "files")
        return readFiles (argc - 2, argv + 2);
    if (argc == 3 && juce::String (argv[1]) == "generate")
        return generate (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    if (argc == 3 && juce::String (argv[1]) == "analyse")
    {
        const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        return analyse (&dir);
    }
    if (argc == 2 && juce::String (argv[1]) == "memory")
        return analyse (nullptr);
    std::fprintf (stderr, "usage: %s generate DIR | analyse DIR | memory | files FILE...\n", argv[0]);
    // Differs from the 1 that analyse returns for a missed goal, so wrong arguments aren't
    // mistaken for a poor result.
    return 2;
}
