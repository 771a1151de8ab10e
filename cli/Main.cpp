// tarvik-tune: the plug-in's analysis and tuned export for whole folders of samples.
// Parsing and printing live here; decoding, analysis and rendering are the plug-in's own code.

#include "CommandLine.h"

#include "PitchDetector.h"
#include "SampleAnalysis.h"
#include "TunedRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
struct FileResult
{
    bool ok = false;
    juce::String text;  // the line for stdout
    juce::String error; // the reason for stderr when !ok
};

juce::String displayName (const juce::File& file)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (cwd) ? file.getRelativePathFrom (cwd) : file.getFullPathName();
}

juce::String formatCents (float cents)
{
    const int rounded = juce::roundToInt (cents);
    return (rounded > 0 ? "+" : "") + juce::String (rounded) + " ct";
}

// Files named on the command line, with folders expanded to the audio files inside them.
juce::Array<juce::File> collectFiles (const juce::StringArray& paths)
{
    juce::Array<juce::File> files;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (const auto& path : paths)
    {
        const auto file = cwd.getChildFile (path);
        if (! file.isDirectory())
        {
            files.add (file);
            continue;
        }
        juce::Array<juce::File> found;
        for (const auto& entry : juce::RangedDirectoryIterator (file, true, "*", juce::File::findFiles))
            if (SampleAnalysis::hasAcceptedExtension (entry.getFile()))
                found.add (entry.getFile());
        std::sort (found.begin(), found.end());
        files.addArray (found);
    }
    return files;
}

struct Analysis
{
    DecodedSample sample;
    int note = -1;
    float cents = 0.0f;
};

// Decodes and analyses one file; the note is renamed against the chosen A4.
bool analyseFile (const juce::File& file, float a4, Analysis& out, juce::String& error)
{
    if (! file.exists())
    {
        error = "not found";
        return false;
    }
    if (SampleAnalysis::decodeAndAnalyse (file, out.sample) != DecodeOutcome::decoded)
    {
        error = file.isDirectory() ? "is a folder" : "not audio";
        return false;
    }
    const auto& pitch = out.sample.pitch;
    if (pitch.found)
    {
        out.note = frequencyToMidiNote (pitch.frequency, a4);
        out.cents = centsFromNote (pitch.frequency, out.note, a4);
    }
    return true;
}

FileResult analyseCommand (const CommandLine& cl, const juce::File& file)
{
    FileResult result;
    Analysis analysis;
    juce::String error;
    result.ok = analyseFile (file, cl.a4, analysis, error);
    const auto& pitch = analysis.sample.pitch;
    const bool found = result.ok && pitch.found && analysis.note >= 0;

    if (cl.json)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("file", displayName (file));
        object->setProperty ("found", found);
        object->setProperty ("hz", result.ok ? std::round (pitch.frequency * 100.0) / 100.0 : 0.0);
        object->setProperty ("note", found ? juce::var (analysis.note) : juce::var());
        object->setProperty ("name", found ? juce::var (PitchDetector::midiNoteToName (analysis.note)) : juce::var());
        object->setProperty ("cents", found ? juce::var (std::round (analysis.cents * 10.0) / 10.0) : juce::var());
        if (! result.ok)
            object->setProperty ("error", error);
        result.text = juce::JSON::toString (juce::var (object), true);
    }
    else if (found)
    {
        result.text = displayName (file) + "  " + PitchDetector::midiNoteToName (analysis.note) + "  "
                      + juce::String (pitch.frequency, 2) + " Hz  " + formatCents (analysis.cents);
    }
    else if (result.ok)
    {
        result.text = displayName (file) + "  no pitch found";
    }

    result.error = error;
    return result;
}

juce::File tunedOutputFile (const CommandLine& cl, const juce::File& input)
{
    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (cl.outputDir);
    return outDir.getChildFile (input.getFileNameWithoutExtension() + "_" + PitchDetector::midiNoteToName (cl.targetNote)
                                + ".wav");
}

FileResult tuneCommand (const CommandLine& cl, const juce::File& file, const juce::Array<juce::File>& inputs)
{
    FileResult result;
    Analysis analysis;
    if (! analyseFile (file, cl.a4, analysis, result.error))
        return result;

    const auto& pitch = analysis.sample.pitch;
    const int root = cl.rootNote >= 0 ? cl.rootNote : analysis.note;
    if (root < 0)
    {
        result.error = "no pitch found (give --root)";
        return result;
    }

    // Whole semitones, as the plug-in's export; --fine measures from the detected frequency.
    double ratio = TunedRender::speedRatio (cl.targetNote - root);
    if (cl.fine && cl.rootNote < 0)
        ratio = (double) midiNoteToFrequency (cl.targetNote, cl.a4) / (double) pitch.frequency;

    const auto noteName = PitchDetector::midiNoteToName (cl.targetNote);
    const auto target = tunedOutputFile (cl, file);
    const auto outDir = target.getParentDirectory();

    if (inputs.contains (target))
    {
        result.error = "would overwrite an input file: " + displayName (target);
        return result;
    }
    if (target.exists() && ! cl.force)
    {
        result.error = "exists (use --force): " + displayName (target);
        return result;
    }
    if (! outDir.isDirectory() && ! outDir.createDirectory().wasOk())
    {
        result.error = "cannot write: " + displayName (outDir);
        return result;
    }

    const auto written = TunedRender::writeTunedWav (target, analysis.sample.audio, analysis.sample.sampleRate, ratio);
    if (written.failed())
    {
        result.error = written.getErrorMessage();
        return result;
    }

    const double shift = 12.0 * std::log2 (ratio);
    result.ok = true;
    result.text = displayName (file) + "  " + (root == analysis.note ? pitch.noteName : PitchDetector::midiNoteToName (root))
                  + " -> " + noteName + "  " + (shift >= 0 ? "+" : "") + juce::String (shift, 2) + " st  "
                  + displayName (target);
    return result;
}

// Shows "[####----] 3/8" on stderr, redrawn in place.
void drawProgress (int done, int total)
{
    constexpr int width = 30;
    const int filled = total > 0 ? done * width / total : width;
    std::fprintf (stderr, "\r[%s%s] %d/%d", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '-').c_str(), done, total);
    if (done == total)
        std::fprintf (stderr, "\r%s\r", std::string (width + 20, ' ').c_str());
    std::fflush (stderr);
}

int run (const CommandLine& cl)
{
    const auto files = collectFiles (cl.paths);
    const int total = files.size();
    if (total == 0)
    {
        std::fprintf (stderr, "tarvik-tune: no audio files found\n");
        return 1;
    }

    const int jobs = juce::jlimit (1, total, cl.jobs > 0 ? cl.jobs : (int) std::thread::hardware_concurrency());
    const bool progress = total > 1 && isatty (STDERR_FILENO);

    std::vector<FileResult> results ((size_t) total);
    std::vector<bool> finished ((size_t) total, false);

    // Inputs with the same stem would write one output; the first keeps it, the others fail
    // before any work starts, so no result silently replaces another.
    if (cl.command == CommandLine::Command::tune)
    {
        std::map<juce::String, int> firstWithTarget;
        for (int i = 0; i < total; ++i)
        {
            const auto target = tunedOutputFile (cl, files[i]).getFullPathName();
            const auto [it, inserted] = firstWithTarget.emplace (target, i);
            if (! inserted)
            {
                results[(size_t) i].error = "same output file as " + displayName (files[it->second]) + ": "
                                            + displayName (juce::File (target));
                finished[(size_t) i] = true;
            }
        }
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> next { 0 };

    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w)
        workers.emplace_back ([&]
        {
            for (int i = next++; i < total; i = next++)
            {
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    if (finished[(size_t) i])
                        continue;
                }
                auto result = cl.command == CommandLine::Command::tune ? tuneCommand (cl, files[i], files)
                                                                       : analyseCommand (cl, files[i]);
                const std::lock_guard<std::mutex> lock (mutex);
                results[(size_t) i] = std::move (result);
                finished[(size_t) i] = true;
                changed.notify_all();
            }
        });

    // Printed in input order, each as soon as it and all before it are done.
    int failures = 0;
    for (int i = 0; i < total; ++i)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&] { return finished[(size_t) i]; });
        const auto result = results[(size_t) i];
        lock.unlock();

        if (progress)
            std::fprintf (stderr, "\r%s\r", std::string (50, ' ').c_str());
        if (result.text.isNotEmpty())
            std::printf ("%s\n", result.text.toRawUTF8());
        if (! result.ok)
        {
            ++failures;
            std::fprintf (stderr, "tarvik-tune: %s: %s\n", displayName (files[i]).toRawUTF8(), result.error.toRawUTF8());
        }
        std::fflush (stdout);
        if (progress)
            drawProgress (i + 1, total);
    }

    for (auto& worker : workers)
        worker.join();
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto cl = CommandLine::parse (args, error);
    if (! cl.has_value())
    {
        std::fprintf (stderr, "tarvik-tune: %s\n\n%s", error.toRawUTF8(), CommandLine::usage().toRawUTF8());
        return 2;
    }

    switch (cl->command)
    {
        case CommandLine::Command::help:
            std::printf ("%s", CommandLine::usage().toRawUTF8());
            return 0;
        case CommandLine::Command::version:
            std::printf ("tarvik-tune %s\n", JucePlugin_VersionString);
            return 0;
        case CommandLine::Command::analyse:
        case CommandLine::Command::tune:
            break;
    }
    return run (*cl);
}
