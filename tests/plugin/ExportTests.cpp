#include "core/render/Retune.h"
#include "core/render/TunedRender.h"
#include "tests/plugin/ProcessorRig.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

// EXPORT TUNED from the processor: what it takes from the processor and what it writes.
using TestSignals::ramp;
using TestSignals::readWav;
using TestSignals::TempDir;

//==============================================================================
namespace
{
struct LoadedRig
{
    LoadedRig()
    {
        file = dir.file ("808.wav");
        TestSignals::writeAudioFile (file, ramp (2, 44100), 44100.0);
        juce::AudioBuffer<float> audio (ramp (2, 44100));
        rig.processor.samplerSound->replaceSample (audio, 44100.0, 33);
    }
    TempDir dir;
    juce::File file;
    ProcessorRig rig;
};
} // namespace

TEST (Export, WritesTheSampleAtTheTargetNote)
{
    LoadedRig loaded;
    auto& p = loaded.rig.processor;
    p.setTargetKey (4); // E2, MIDI 40: +7 from A1
    p.setTargetOctave (2);

    ASSERT_TRUE (p.exportTunedTo (loaded.dir.file ("kick")).wasOk());
    auto reader = readWav (loaded.dir.file ("kick.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 29433);
    EXPECT_EQ (reader->bitsPerSample, 24u);

    // Another extension keeps its name and still gets WAV data.
    ASSERT_TRUE (p.exportTunedTo (loaded.dir.file ("kick.aiff")).wasOk());
    EXPECT_NE (readWav (loaded.dir.file ("kick.aiff")), nullptr);

    // The root override parameter wins over the sample's root, which stays 33: 40 to E2 is
    // no shift.
    auto* rootOverride = p.apvts.getParameter ("rootoverride");
    rootOverride->setValueNotifyingHost (rootOverride->convertTo0to1 (40.0f));
    ASSERT_EQ (p.samplerSound->getSample()->rootNote, 33);
    ASSERT_TRUE (p.exportTunedTo (loaded.dir.file ("same.wav")).wasOk());
    EXPECT_EQ (readWav (loaded.dir.file ("same.wav"))->lengthInSamples, 44100);
}

// A drag out checks the size of what it is about to render, then renders it. Whatever the
// host or a load changes between the two, the render is the sample and shift that were
// checked: never a pair the check did not see, such as a root moved by automation that makes
// the output many times longer than the limit allowed.
TEST (Export, WhatIsTakenIsWhatIsRendered)
{
    struct Case
    {
        const char* name;
        std::function<void (TarvikTunerAudioProcessor&)> change;
    };
    const Case cases[] = {
        { "target key moved", [] (TarvikTunerAudioProcessor& p) { p.setTargetKey (0); } },
        { "target octave moved", [] (TarvikTunerAudioProcessor& p) { p.setTargetOctave (0); } },
        { "root override automated to 127 (a render 128 times longer)",
          [] (TarvikTunerAudioProcessor& p)
          {
              auto* rootOverride = p.apvts.getParameter ("rootoverride");
              rootOverride->setValueNotifyingHost (rootOverride->convertTo0to1 (127.0f));
          } },
        { "manual root set", [] (TarvikTunerAudioProcessor& p) { p.setManualRoot (60); } },
        { "another sample loaded",
          [] (TarvikTunerAudioProcessor& p)
          {
              juce::AudioBuffer<float> longer (ramp (1, 200000));
              p.samplerSound->replaceSample (longer, 48000.0, 21);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoadedRig loaded;
        auto& p = loaded.rig.processor;
        p.setTargetKey (4); // E2: +7 from A1
        p.setTargetOctave (2);

        const auto taken = p.takeTunedExport();
        ASSERT_TRUE (taken.has_value());
        ASSERT_EQ (taken->shift, 7);
        ASSERT_EQ (taken->targetNote, 40);
        ASSERT_EQ (taken->outputFrames(), 29433);

        c.change (p);
        const auto now = p.takeTunedExport();
        ASSERT_TRUE (now.has_value());
        ASSERT_NE (now->outputFrames(), taken->outputFrames()); // the change matters

        const auto file = loaded.dir.file ("taken.wav");
        ASSERT_TRUE (p.writeTunedExport (file, *taken).wasOk());
        auto reader = readWav (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 29433);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        const auto expected = TunedRender::render (ramp (2, 44100), Retune::speedRatio (7));
        juce::AudioBuffer<float> back (2, 29433);
        reader->read (&back, 0, 29433, 0, true, true);
        for (int i = 0; i < 29433; i += 101)
            ASSERT_NEAR (back.getSample (1, i), expected.getSample (1, i), 1.0f / (1 << 22)) << i;
    }
}

// EXPORT TUNED and the dragged file carry what the tool's outputs carry: a smpl chunk with the
// pitch the file really has (the detected pitch moved by the shift, or the target itself when
// the root is set by hand) and the software mark by which the tool knows them as tuned.
TEST (Export, CarriesTheTruePitchAndTheSoftwareMark)
{
    struct Case
    {
        const char* name;
        int rootOverride;
        int unityNote;
        double centsAbove;
    };
    // The sample reads A1 (33) at 56 Hz, 31 cents sharp; the target is E2 (40), 7 semitones up.
    const Case cases[] { { "detected root", -1, 40, 31.2 }, { "root set by hand", 33, 40, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoadedRig loaded;
        auto& p = loaded.rig.processor;
        p.rootNote.store (33);
        p.rootFrequency.store (56.0f);
        p.setTargetKey (4);
        p.setTargetOctave (2);
        if (c.rootOverride >= 0)
        {
            auto* rootOverride = p.apvts.getParameter ("rootoverride");
            rootOverride->setValueNotifyingHost (rootOverride->convertTo0to1 ((float) c.rootOverride));
        }

        const auto taken = p.takeTunedExport();
        ASSERT_TRUE (taken.has_value());
        const juce::File files[] { loaded.dir.file ("exported.wav"), loaded.dir.file ("dragged.wav") };
        ASSERT_TRUE (p.exportTunedTo (files[0]).wasOk());
        ASSERT_TRUE (p.writeTunedExport (files[1], *taken).wasOk());
        for (const auto& file : files)
        {
            SCOPED_TRACE (file.getFileName());
            auto reader = readWav (file);
            ASSERT_NE (reader, nullptr);
            const auto& metadata = reader->metadataValues;
            EXPECT_EQ (metadata["MidiUnityNote"], juce::String (c.unityNote)) << metadata.getDescription();
            const double cents = (double) (juce::uint32) metadata["MidiPitchFraction"].getIntValue() / 4294967296.0 * 100.0;
            EXPECT_NEAR (cents, c.centsAbove, 0.2) << metadata.getDescription();
            EXPECT_TRUE (metadata[juce::WavAudioFormat::riffInfoSoftware].startsWith (TunedRender::softwareMark + " "))
                << metadata.getDescription();
            EXPECT_EQ (reader->lengthInSamples, 29433);
        }
    }
}

TEST (Export, NothingIsWrittenWithoutASampleOrARoot)
{
    TempDir dir;
    ProcessorRig rig;
    EXPECT_FALSE (rig.processor.exportTunedTo (dir.file ("a.wav")).wasOk());
    EXPECT_FALSE (rig.processor.exportTunedTo (juce::File()).wasOk());

    juce::AudioBuffer<float> audio (ramp (1, 1000));
    rig.processor.samplerSound->replaceSample (audio, 44100.0, -1);
    EXPECT_FALSE (rig.processor.exportTunedTo (dir.file ("b.wav")).wasOk());
    EXPECT_FALSE (dir.file ("b.wav").exists());
}

TEST (Export, HugeDownwardShiftCompletesWithBoundedMemory)
{
    // Root override 127 to C0 is -115 semitones, about 767 times the length. A short sample
    // keeps the file small while the render still runs through many blocks.
    TempDir dir;
    ProcessorRig rig;
    juce::AudioBuffer<float> audio (ramp (1, 400));
    rig.processor.samplerSound->replaceSample (audio, 44100.0, 40);
    rig.processor.setManualRoot (127);
    rig.processor.setTargetKey (0);
    rig.processor.setTargetOctave (0);
    ASSERT_TRUE (rig.processor.exportTunedTo (dir.file ("deep.wav")).wasOk());
    const auto expected = TunedRender::outputLength (400, Retune::speedRatio (-115));
    EXPECT_GT (expected, 300000);
    EXPECT_EQ (readWav (dir.file ("deep.wav"))->lengthInSamples, expected);
}

TEST (Export, RefusesBeforeWritingAnOutputTooLongForWav)
{
    // 2 M frames shifted down 115 semitones is about 1.5 G frames, some 4.6 GB as 24-bit mono.
    TempDir dir;
    ProcessorRig rig;
    auto& p = rig.processor;
    juce::AudioBuffer<float> audio (ramp (1, 2000000));
    p.samplerSound->replaceSample (audio, 44100.0, 40);
    auto* rootOverride = p.apvts.getParameter ("rootoverride");
    rootOverride->setValueNotifyingHost (rootOverride->convertTo0to1 (127.0f));
    p.setTargetKey (0);
    p.setTargetOctave (0);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = p.exportTunedTo (dir.file ("huge.wav"));
    EXPECT_FALSE (result.wasOk());
    EXPECT_TRUE (result.getErrorMessage().contains ("too long")) << result.getErrorMessage();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

namespace
{
void waitWhileExporting (TarvikTunerAudioProcessor& p)
{
    for (int i = 0; i < 30000 && p.isExporting(); ++i)
        juce::Thread::sleep (1);
}
} // namespace

TEST (ExportJob, WritesOnItsOwnThreadAndRefusesASecondWhileRunning)
{
    LoadedRig loaded;
    auto& p = loaded.rig.processor;
    EXPECT_FALSE (p.isExporting());

    ASSERT_TRUE (p.startExportTo (loaded.dir.file ("first")));
    waitWhileExporting (p);
    ASSERT_TRUE (p.getLastExportResult().wasOk()) << p.getLastExportResult().getErrorMessage();
    EXPECT_EQ (readWav (loaded.dir.file ("first.wav"))->lengthInSamples, 44100);

    // A longer render (7.7 M frames): a second export is refused while it runs.
    juce::AudioBuffer<float> audio (ramp (1, 10000));
    p.samplerSound->replaceSample (audio, 44100.0, 127);
    p.setTargetKey (0);
    p.setTargetOctave (0);
    ASSERT_TRUE (p.startExportTo (loaded.dir.file ("long.wav")));
    EXPECT_TRUE (p.isExporting());
    EXPECT_FALSE (p.startExportTo (loaded.dir.file ("second.wav")));
    waitWhileExporting (p);
    EXPECT_TRUE (p.getLastExportResult().wasOk());
    EXPECT_FALSE (loaded.dir.file ("second.wav").exists());
}

TEST (ExportJob, DestroyingTheProcessorCancelsItAndRemovesItsTemporaryFile)
{
    // About 77 M frames, 230 MB as 24-bit mono: far from done when the processor goes.
    TempDir dir;
    auto p = std::make_unique<TarvikTunerAudioProcessor>();
    juce::AudioBuffer<float> audio (ramp (1, 100000));
    p->samplerSound->replaceSample (audio, 44100.0, 127);
    p->setTargetKey (0);
    p->setTargetOctave (0);

    ASSERT_TRUE (p->startExportTo (dir.file ("long.wav")));
    // Until the temporary file beside the target has appeared and grown.
    for (int i = 0; i < 5000; ++i)
    {
        const auto files = dir.get().findChildFiles (juce::File::findFiles, false, "*");
        if (! files.isEmpty() && files[0].getSize() > 1000000)
            break;
        juce::Thread::sleep (1);
    }
    ASSERT_TRUE (p->isExporting());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    p.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
    EXPECT_EQ (dir.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}
