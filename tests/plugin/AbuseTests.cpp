// The processor as a careless host and an impatient user drive it: samples loaded while notes
// play, the window opened and closed while the audio thread runs, calls before prepareToPlay,
// and the loader hammered from the message thread while other threads render and read.
// Tests whose name contains "Concurrency" run under ThreadSanitizer in the sanitizer build.

#include "plugin/ui/PluginEditor.h"
#include "tests/plugin/ProcessorRig.h"
#include "tests/support/AudioChecks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using AudioChecks::OutputCheck;
using AudioChecks::randomMidi;
using AudioChecks::saneBound;
using TestSignals::TempDir;

namespace
{
// One of the ten parameters to a random value, as host automation would set it.
void setRandomParameter (TarvikTunerAudioProcessor& processor, std::mt19937& random)
{
    const auto& parameters = processor.getParameters();
    std::uniform_int_distribution<int> which (0, parameters.size() - 1);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    parameters[which (random)]->setValueNotifyingHost (value (random));
}

// The sample files the loader is fed: good ones in two formats, one too short to analyse,
// and the kinds of bad input a user drops.
struct SampleFiles
{
    SampleFiles()
    {
        TestSignals::writeAudioFile (a1, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 22050)), 44100.0);
        TestSignals::writeAudioFile (d2, TestSignals::toBuffer (TestSignals::sine (73.42, 48000.0, 24000), 2), 48000.0, "flac");
        TestSignals::writeAudioFile (tiny, TestSignals::toBuffer (TestSignals::sine (55.0, 44100.0, 50)), 44100.0);
        textAsWav.replaceWithText ("this is text, not audio\n");
        folder.createDirectory();
    }

    juce::Array<juce::File> all() const { return { a1, d2, tiny, textAsWav, missing, folder }; }

    TempDir dir;
    juce::File a1 = dir.file ("kick_a1.wav"), d2 = dir.file ("sub_d2.flac"), tiny = dir.file ("tiny.wav"),
               textAsWav = dir.file ("notes.wav"), missing = dir.file ("gone.wav"), folder = dir.file ("folder.wav");
};

// Renders on its own thread, as a host's audio callback, until told to stop and at least
// minBlocks have run: random MIDI, block sizes up to the prepared size, and now and then a
// parameter change from the same thread.
class AudioThread
{
public:
    AudioThread (TarvikTunerAudioProcessor& p, int maxBlock, OutputCheck& out, int minBlocks = 50, bool changeParameters = true)
        : thread (
            [this, &p, maxBlock, &out, minBlocks, changeParameters]
            {
                std::mt19937 random (7);
                std::uniform_int_distribution<int> size (1, maxBlock);
                juce::AudioBuffer<float> audio (2, maxBlock);
                for (int block = 0; block < 1000000 && (! stop.load() || block < minBlocks); ++block)
                {
                    const int n = size (random);
                    audio.setSize (2, n, false, false, true);
                    auto midi = randomMidi (random, n);
                    // Keep something sounding most of the time.
                    if (block % 8 == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 33 + block % 24, (juce::uint8) 110), 0);
                    p.processBlock (audio, midi);
                    out.check (audio);
                    if (changeParameters && block % 5 == 0)
                        setRandomParameter (p, random);
                    rendered.store (block + 1);
                }
            })
    {
    }

    ~AudioThread() { join(); }

    void join()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
    }

    // Waits, bounded by a block count rather than a time, until the thread has rendered.
    void waitForBlocks (int count) const
    {
        for (int i = 0; i < 100000 && rendered.load() < count; ++i)
            std::this_thread::yield();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> rendered { 0 };

private:
    std::thread thread;
};

bool isValidPublishedName (const juce::String& name)
{
    if (name.isEmpty())
        return true;
    for (int note = 0; note < 128; ++note)
        if (name == PitchDetector::midiNoteToName (note))
            return true;
    return false;
}
} // namespace

//==============================================================================
// Loads good and bad files over and over from the message thread while one thread renders
// with notes and parameter changes and another reads everything the window reads. Nothing
// crashes or races, the published state is always well formed, and a last good load wins.
TEST (LoaderConcurrency, LoadsRenderingAndReadersTogether)
{
    SampleFiles files;
    ProcessorRig rig (48000.0, 256);
    auto& p = rig.processor;
    OutputCheck out;

    std::atomic<bool> stopReading { false };
    std::atomic<int> malformed { 0 }, reads { 0 };
    std::thread reader (
        [&]
        {
            for (int i = 0; i < 10000000 && ! stopReading.load(); ++i)
            {
                const int root = p.rootNote.load();
                const auto name = p.rootNoteName.get();
                const float hz = p.rootFrequency.load();
                const int shift = p.getSemitoneShift();
                // The flags are only read, as the window does; any value is legal mid-load.
                juce::ignoreUnused (p.pitchFound.load(), p.sampleLoaded.load());
                const bool ok = root >= -1 && root <= 127 && isValidPublishedName (name) && std::isfinite (hz) && hz >= 0.0f
                                && std::abs (shift) <= 140;
                if (! ok)
                    malformed.fetch_add (1);
                reads.fetch_add (1);
            }
        });

    {
        AudioThread audio (p, 256, out);
        audio.waitForBlocks (10);
        const auto all = files.all();
        for (int i = 0; i < 36; ++i)
        {
            p.loadSampleFromFile (all[i % all.size()]);
            // Sometimes the next load interrupts this one, sometimes it runs to its end.
            if (i % 3 == 2)
                rig.waitForLoader();
            // The window's refresh reads these on the message thread too.
            EXPECT_TRUE (isValidPublishedName (p.rootNoteName.get()));
        }
        rig.waitForLoader();
        const int before = audio.rendered.load();
        audio.waitForBlocks (before + 20);
    }
    stopReading.store (true);
    reader.join();

    out.expectClean();
    EXPECT_EQ (malformed.load(), 0);
    EXPECT_GT (reads.load(), 0);

    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    // A bad file after the storm keeps the good sample that a good load left behind.
    rig.loadAndPublish (files.a1);
    rig.loadAndPublish (files.textAsWav);
    EXPECT_TRUE (p.sampleLoaded.load());
    EXPECT_TRUE (p.pitchFound.load());
    EXPECT_EQ (p.rootNote.load(), 33);
    EXPECT_EQ (p.rootNoteName.get(), "A1");
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
    EXPECT_GT (rig.block (note).getMagnitude (0, 256), 0.01f);
}

// A sample arrives while the host renders blocks of changing sizes (up to twice the prepared
// size) with notes at each sample rate; it is published by a later block and then plays.
TEST (ProcessorAbuseConcurrency, SampleLoadedMidRunAtEachRate)
{
    SampleFiles files;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ProcessorRig rig (rate, 512);
        auto& p = rig.processor;
        OutputCheck out;
        std::mt19937 random (3);
        std::uniform_int_distribution<int> size (1, 1024);

        auto renderSome = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                const int n = size (random);
                auto midi = randomMidi (random, n);
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b % 12, (juce::uint8) 100), n / 2);
                out.check (rig.block (midi, n));
            }
        };

        renderSome (20);
        p.loadSampleFromFile (files.a1);
        renderSome (40); // the loader is decoding meanwhile
        rig.waitForLoader();
        renderSome (1);
        EXPECT_TRUE (p.sampleLoaded.load());
        EXPECT_EQ (p.rootNote.load(), 33);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 33, (juce::uint8) 100), 1);
        const auto played = rig.block (midi, 2048);
        out.check (played);
        EXPECT_GT (played.getMagnitude (0, 2048), 0.01f);
        renderSome (40);
        out.expectClean();
    }
}

//==============================================================================
// The window is opened and closed again and again, as a user toggling it does, while the
// audio thread renders with notes and parameter changes and a sample loads in between.
TEST (EditorConcurrency, OpenedAndClosedManyTimesWhileProcessing)
{
    SampleFiles files;
    ProcessorRig rig (48000.0, 512);
    auto& p = rig.processor;
    OutputCheck out;
    {
        AudioThread audio (p, 512, out);
        for (int i = 0; i < 40; ++i)
        {
            if (i == 10)
                p.loadSampleFromFile (files.a1);
            std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (p.getActiveEditor(), editor.get());
            auto* window = dynamic_cast<TarvikTunerAudioProcessorEditor*> (editor.get());
            ASSERT_NE (window, nullptr);
            window->timerCallback();
            if (i % 8 == 0)
            {
                juce::Image image (juce::Image::ARGB, window->getWidth(), window->getHeight(), true, juce::SoftwareImageType());
                juce::Graphics g (image);
                window->paintEntireComponent (g, false);
            }
            editor.reset();
            EXPECT_EQ (p.getActiveEditor(), nullptr);
        }
        rig.waitForLoader();
    }
    out.expectClean();
}

// A host may open the window and call processBlock before it ever calls prepareToPlay, when
// sample rate and block size are still 0: nothing crashes and nothing but finite audio comes
// out, and the processor plays normally once it is prepared.
TEST (ProcessorAbuse, EditorAndBlocksBeforePrepareToPlay)
{
    SampleFiles files;
    TarvikTunerAudioProcessor p;
    ASSERT_EQ (p.getSampleRate(), 0.0);
    ASSERT_EQ (p.getBlockSize(), 0);
    OutputCheck out;

    auto render = [&] (int numSamples, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        p.processBlock (audio, midi);
        out.check (audio);
        return audio;
    };

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        static_cast<TarvikTunerAudioProcessorEditor*> (editor.get())->timerCallback();
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
    for (const int size : { 1, 512, 4096, 0 })
        render (size, noteOn);

    // A sample loaded and published before any preparation.
    p.loadSampleFromFile (files.a1);
    while (p.loadingThread->isThreadRunning())
        std::this_thread::yield();
    render (64);
    EXPECT_EQ (p.rootNote.load(), 33);
    for (const int size : { 1, 512, 8192 })
        render (size, noteOn);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        static_cast<TarvikTunerAudioProcessorEditor*> (editor.get())->timerCallback();
    }
    out.expectClean();

    p.prepareToPlay (48000.0, 512);
    render (512); // release whatever held on
    juce::MidiBuffer fresh;
    fresh.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    fresh.addEvent (juce::MidiMessage::noteOn (1, 33, (juce::uint8) 100), 1);
    const auto played = render (512, fresh);
    EXPECT_GT (played.getMagnitude (0, 512), 0.01f);
    out.expectClean();
}
