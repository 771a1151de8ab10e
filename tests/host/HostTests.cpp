// Hosts the built VST3 and LV2 bundles through JUCE's plug-in hosting and checks what a host
// sees: identity, the ten parameters, state round trips and rendering with MIDI.

#include "tests/support/AudioChecks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

using AudioChecks::OutputCheck;
using AudioChecks::randomMidi;
using AudioChecks::saneBound;

namespace
{
struct ExpectedParameter
{
    const char* name;
    float min, max, step, skew, defaultValue;
};

const ExpectedParameter expectedParameters[] {
    { "Attack", 0.001f, 4.0f, 0.001f, 0.4f, 0.01f }, { "Decay", 0.001f, 4.0f, 0.001f, 0.4f, 0.1f },
    { "Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.8f },   { "Release", 0.001f, 8.0f, 0.001f, 0.4f, 0.5f },
    { "Drive", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },     { "Gain", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "Fine", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f },   { "Root", -1.0f, 127.0f, 1.0f, 1.0f, -1.0f },
    { "TargetKey", 0.0f, 11.0f, 1.0f, 1.0f, 9.0f },  { "TargetOctave", 0.0f, 5.0f, 1.0f, 1.0f, 1.0f },
};

// The plug-in's own parameters, found by name: a VST3 host also sees JUCE's MIDI-controller
// parameters, which carry pitch wheel and controllers into the plug-in.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// The plug-in's ten parameters as the host sees them, in table order.
std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> own;
    for (const auto& expected : expectedParameters)
        if (auto* p = findParameter (plugin, expected.name))
            own.push_back (p);
    return own;
}

class HostedPlugin : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        formats.addDefaultFormats();
        const juce::String kind (GetParam());
        format = nullptr;
        for (auto* f : formats.getFormats())
            if (f->getName() == kind)
                format = f;
        ASSERT_NE (format, nullptr) << kind << " hosting not available";

#if JUCE_WINDOWS
        const juce::String identifier = TARVIK_VST3_BUNDLE; // VST3 only on Windows
#else
        const juce::String identifier = kind == "VST3" ? TARVIK_VST3_BUNDLE : TARVIK_LV2_URI;
#endif
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, identifier);
        ASSERT_EQ (found.size(), 1) << "no plug-in found at " << identifier;
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->prepareToPlay (sampleRate, blockSize);
        }
        return instance;
    }

    static void render (juce::AudioPluginInstance& plugin, juce::MidiBuffer midi = {}, int numSamples = 512)
    {
        juce::AudioBuffer<float> audio (std::max (2, plugin.getTotalNumOutputChannels()), numSamples);
        audio.clear();
        plugin.processBlock (audio, midi);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (c, i)));
    }

    // Renders totalSamples in blocks of random sizes between minSize and maxSize with random
    // MIDI, keeping a note sounding now and then.
    static void renderRun (juce::AudioPluginInstance& plugin, std::mt19937& random, int minSize, int maxSize, int totalSamples,
                           OutputCheck& out)
    {
        std::uniform_int_distribution<int> size (minSize, maxSize);
        juce::AudioBuffer<float> audio (std::max (2, plugin.getTotalNumOutputChannels()), maxSize);
        for (int done = 0, block = 0; done < totalSamples; ++block)
        {
            const int n = size (random);
            audio.setSize (audio.getNumChannels(), n, false, false, true);
            audio.clear();
            auto midi = randomMidi (random, n);
            if (block % 16 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 33 + block % 24, (juce::uint8) 100), 0);
            plugin.processBlock (audio, midi);
            out.check (audio);
            done += n;
        }
    }

    bool isVst3() const { return juce::String (GetParam()) == "VST3"; }

    // A parameter's normalised value in its own units, as this format maps it.
    float plainValue (const ExpectedParameter& expected, float normalised) const
    {
        if (isVst3())
            return juce::NormalisableRange<float> (expected.min, expected.max, 0.0f, expected.skew).convertFrom0to1 (normalised);
        return expected.min + normalised * (expected.max - expected.min);
    }

    juce::AudioPluginFormatManager formats;
    juce::AudioPluginFormat* format = nullptr;
    juce::PluginDescription description;
};
} // namespace

TEST_P (HostedPlugin, IsAnInstrumentNamedTarvikTuner)
{
    EXPECT_EQ (description.name, "TarvikTuner");
    // JUCE 7's LV2 host takes the class from the manifest, where its own LV2 wrapper writes
    // lv2:Plugin; the bundle's description says lv2:InstrumentPlugin (checked with lilv).
    if (juce::String (GetParam()) == "VST3")
    {
        EXPECT_TRUE (description.isInstrument);
    }
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "TarvikTuner");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_P (HostedPlugin, ExposesTheTenParametersWithTheirRanges)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.name);
        auto* p = findParameter (*plugin, expected.name);
        ASSERT_NE (p, nullptr);
        // VST3 normalises with the parameter's own skew; LV2 carries plain values between
        // minimum and maximum, which JUCE's LV2 host maps linearly.
        const juce::NormalisableRange<float> range (expected.min, expected.max, expected.step, expected.skew);
        const float normalisedDefault = juce::String (GetParam()) == "VST3"
                                            ? range.convertTo0to1 (expected.defaultValue)
                                            : (expected.defaultValue - expected.min) / (expected.max - expected.min);
        EXPECT_NEAR (p->getDefaultValue(), normalisedDefault, 1e-4f);
        EXPECT_NEAR (p->getValue(), normalisedDefault, 1e-4f);
        EXPECT_TRUE (p->isAutomatable());
    }
}

TEST_P (HostedPlugin, StateRoundTripsThroughTheHost)
{
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    auto* gain = findParameter (*plugin, "Gain");
    auto* key = findParameter (*plugin, "TargetKey");
    ASSERT_TRUE (gain != nullptr && key != nullptr);
    gain->setValueNotifyingHost (0.25f);
    key->setValueNotifyingHost (2.0f / 11.0f);
    render (*plugin); // LV2 takes parameter changes inside run()
    const auto saved = stateOf (*plugin);

    auto restored = create();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    render (*restored);
    EXPECT_NEAR (findParameter (*restored, "Gain")->getValue(), 0.25f, 1e-3f);
    EXPECT_NEAR (findParameter (*restored, "TargetKey")->getValue(), 2.0f / 11.0f, 1e-3f);
    EXPECT_EQ (stateOf (*restored), saved);
}

TEST_P (HostedPlugin, RendersBlocksWithMidi)
{
    auto plugin = create (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 50);
    render (*plugin, midi, 256);
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 45), 10);
    off.addEvent (juce::MidiMessage::allNotesOff (1), 20);
    for (int i = 0; i < 20; ++i)
        render (*plugin, i == 0 ? off : juce::MidiBuffer(), 256);
    plugin->releaseResources();
}

// The host asks for the VST3's editor and gets it at its fixed size. The Windows check (under
// Wine and Xvfb) also shows it in a window and closes it; on Linux only its making and size are
// checked, which needs no display.
TEST_P (HostedPlugin, OpensItsEditorAt880By720AndClosesIt)
{
    if (! isVst3())
        GTEST_SKIP() << "JUCE 7's LV2 host cannot make an editor here: it crashes without a display "
                        "and fails on a bare Xvfb one (X error BadAtom)";
    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 880);
    EXPECT_EQ (editor->getHeight(), 720);
#if JUCE_WINDOWS
    ASSERT_FALSE (juce::Desktop::getInstance().getDisplays().displays.isEmpty());
    {
        juce::DocumentWindow window ("TarvikTuner editor", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_EQ (editor->getWidth(), 880);
        EXPECT_EQ (editor->getHeight(), 720);
        window.clearContentComponent();
    }
#endif
    editor.reset();
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}

//==============================================================================
// Host abuse. Through the plug-in interface no sample can be loaded, so the plug-in must stay
// silent whatever it is fed; loading mid-run and the window are covered in-process.

// Every rate with fixed block sizes from 1 to 4096 and sizes varying block to block, with
// releaseResources / prepareToPlay between the runs.
TEST_P (HostedPlugin, AbuseEveryRateAndBlockSize)
{
    std::mt19937 random (11);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = create (rate, 512);
        ASSERT_NE (plugin, nullptr);
        OutputCheck out;
        const int run = (int) rate / 8;
        for (const int size : { 1, 64, 512, 1024, 4096 })
        {
            SCOPED_TRACE (size);
            plugin->releaseResources();
            plugin->prepareToPlay (rate, size);
            renderRun (*plugin, random, size, size, std::max (run, 4 * size), out);
        }

        plugin->releaseResources();
        plugin->prepareToPlay (rate, 512);
        renderRun (*plugin, random, 1, 512, run, out); // varying within one run
        plugin->releaseResources();

        out.expectClean();
        EXPECT_EQ (out.peak.load(), 0.0f) << "no sample is loaded, so nothing may sound";
    }
}

// A host that sends blocks twice the size it prepared for.
TEST_P (HostedPlugin, AbuseBlocksTwiceThePreparedSize)
{
    // VST3 forbids more samples than the maxSamplesPerBlock of setupProcessing, and JUCE 7.0.5's
    // VST3 wrapper relies on it: it hands the processor its scratch buffer, sized for the
    // prepared block, with the host's larger sample count, so the processor's first write
    // runs past the end of the heap block. Nothing in the processor can tell; the in-process
    // tests cover longer blocks for the processor itself.
    if (isVst3())
        GTEST_SKIP() << "a VST3 host may not exceed maxSamplesPerBlock (JUCE's wrapper overruns its buffer)";

    std::mt19937 random (12);
    OutputCheck out;
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = create (rate, 512);
        ASSERT_NE (plugin, nullptr);
        renderRun (*plugin, random, 1024, 1024, (int) rate / 4, out);
        plugin->releaseResources();
    }
    out.expectClean();
    EXPECT_EQ (out.peak.load(), 0.0f);
}

// Random values for all ten parameters from a second thread while the audio thread renders.
TEST_P (HostedPlugin, AbuseParametersFuzzedFromAnotherThread)
{
    auto plugin = create (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = ownParameters (*plugin);
    ASSERT_EQ (parameters.size(), std::size (expectedParameters));

    std::atomic<bool> automationDone { false };
    std::thread automation (
        [&]
        {
            std::mt19937 random (5);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            for (int i = 0; i < 4000; ++i)
            {
                parameters[(size_t) i % parameters.size()]->setValue (value (random));
                if (i % 8 == 0)
                    std::this_thread::yield();
            }
            automationDone.store (true);
        });

    OutputCheck out;
    std::mt19937 random (9);
    for (int block = 0; block < 1000000 && (! automationDone.load() || block < 200); ++block)
        renderRun (*plugin, random, 1, 256, 256, out);
    automation.join();
    renderRun (*plugin, random, 256, 256, 256, out);

    for (auto* parameter : parameters)
    {
        EXPECT_GE (parameter->getValue(), 0.0f);
        EXPECT_LE (parameter->getValue(), 1.0f);
    }
    out.expectClean();
    EXPECT_EQ (out.peak.load(), 0.0f);
}

// Sample-accurate automation as a host does it: the block is cut into small sub-blocks and
// the parameters move between them. The last value of each reaches the plug-in: it is what
// its state holds.
TEST_P (HostedPlugin, AbuseSampleAccurateAutomationInSubBlocks)
{
    auto plugin = create (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = ownParameters (*plugin);
    ASSERT_EQ (parameters.size(), std::size (expectedParameters));

    std::mt19937 random (21);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    std::uniform_int_distribution<int> subBlock (1, 32), which (0, (int) parameters.size() - 1);
    std::vector<float> last;
    for (auto* parameter : parameters)
        last.push_back (parameter->getValue());

    OutputCheck out;
    for (int block = 0; block < 48; ++block)
        for (int done = 0; done < 512;)
        {
            const int n = std::min (subBlock (random), 512 - done);
            const int index = which (random);
            last[(size_t) index] = value (random);
            parameters[(size_t) index]->setValue (last[(size_t) index]);
            renderRun (*plugin, random, n, n, n, out);
            done += n;
        }
    renderRun (*plugin, random, 512, 512, 512, out);
    out.expectClean();

    const auto saved = stateOf (*plugin);
    auto restored = create (48000.0, 512);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    render (*restored);
    const auto restoredParameters = ownParameters (*restored);
    ASSERT_EQ (restoredParameters.size(), parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.name);
        EXPECT_NEAR (plainValue (expected, restoredParameters[i]->getValue()), plainValue (expected, last[i]),
                     0.51f * expected.step + 1e-4f);
    }
}

// Every parameter moved, saved, restored into a fresh instance and saved again: the same bytes.
TEST_P (HostedPlugin, AbuseStateOfEveryParameterRoundTripsByteForByte)
{
    std::mt19937 random (33);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto plugin = create();
        ASSERT_NE (plugin, nullptr);
        for (auto* parameter : ownParameters (*plugin))
            parameter->setValue (value (random));
        render (*plugin);
        const auto saved = stateOf (*plugin);

        auto restored = create();
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        render (*restored);
        EXPECT_EQ (stateOf (*restored), saved);
    }
}

// The host restores saved states, and damaged copies of them, while its audio thread renders.
TEST_P (HostedPlugin, AbuseStateRestoredWhileProcessing)
{
    std::mt19937 random (44);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    std::vector<juce::MemoryBlock> states;
    for (int i = 0; i < 3; ++i)
    {
        auto source = create();
        ASSERT_NE (source, nullptr);
        for (auto* parameter : ownParameters (*source))
            parameter->setValue (value (random));
        render (*source);
        states.push_back (stateOf (*source));
    }
    // Damaged copies: truncated, and with bytes flipped in the second half.
    std::vector<juce::MemoryBlock> damaged;
    for (const auto& state : states)
    {
        damaged.emplace_back (state.getData(), state.getSize() / 2);
        auto flipped = state;
        for (int k = 0; k < 4; ++k)
        {
            const auto at = state.getSize() / 2 + random() % (state.getSize() / 2);
            flipped[(int) at] = (char) (flipped[(int) at] ^ (1 << (k + 2)));
        }
        damaged.push_back (flipped);
    }

    auto plugin = create (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    OutputCheck out;
    std::atomic<bool> restoring { true };
    std::thread audio (
        [&]
        {
            std::mt19937 audioRandom (45);
            for (int block = 0; block < 1000000 && (restoring.load() || block < 100); ++block)
                renderRun (*plugin, audioRandom, 1, 256, 256, out);
        });
    for (int i = 0; i < 120; ++i)
    {
        const auto& state = i % 3 == 2 ? damaged[(size_t) i % damaged.size()] : states[(size_t) i % states.size()];
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        std::this_thread::yield();
    }
    restoring.store (false);
    audio.join();
    out.expectClean();

    plugin->setStateInformation (states[0].getData(), (int) states[0].getSize());
    render (*plugin, {}, 256);
    EXPECT_EQ (stateOf (*plugin), states[0]);
}

#if JUCE_WINDOWS
// Windows hosts load VST3; there is no LV2 build for Windows.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values ("VST3"));
#else
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values ("VST3", "LV2"));
#endif

int main (int argc, char** argv)
{
#if ! JUCE_WINDOWS
    // JUCE's LV2 host scans only ~/.lv2 and the system folders: give it a home whose .lv2
    // holds the freshly built bundle.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("tarvik-host-" + juce::Uuid().toString()); // unique: ctest runs several at once
    home.getChildFile (".lv2").createDirectory();
    juce::File (TARVIK_LV2_BUNDLE).createSymbolicLink (home.getChildFile (".lv2/TarvikTuner.lv2"), true);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
#if ! JUCE_WINDOWS
    home.deleteRecursively();
#endif
    return result;
}
