// Hosts the built VST3 and LV2 bundles through JUCE's plug-in hosting and checks what a host
// sees: identity, the ten parameters, state round trips and rendering with MIDI.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
// The range and default are in the parameter's own units, not the host's 0 to 1 scale. The test
// that walks the table converts the default for each format before it compares.
struct ExpectedParameter
{
    const char* name;
    float min, max, step, skew, defaultValue;
};

// The names must match what the host reports exactly, because findParameter compares whole
// strings.
const ExpectedParameter expectedParameters[] {
    { "Attack", 0.001f, 4.0f, 0.001f, 0.4f, 0.01f },      { "Decay", 0.001f, 4.0f, 0.001f, 0.4f, 0.1f },
    { "Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.8f },        { "Release", 0.001f, 8.0f, 0.001f, 0.4f, 0.5f },
    { "Drive", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },          { "Gain", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "Fine", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f },        { "Root", -1.0f, 127.0f, 1.0f, 1.0f, -1.0f },
    { "TargetKey", 0.0f, 11.0f, 1.0f, 1.0f, 9.0f },      { "TargetOctave", 0.0f, 5.0f, 1.0f, 1.0f, 1.0f },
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

// Returning the block by value lets a test keep one snapshot and compare it byte for byte with the
// state of another instance.
juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// Runs each test once per plug-in format, with GetParam() naming the format. SetUp locates the
// plug-in and fills description, and create() then builds as many independent instances from it as
// a test needs.
class HostedPlugin : public ::testing::TestWithParam<const char*>
{
protected:
    // A fatal assertion here also keeps the test body from running, so the tests can rely on
    // description being filled in.
    void SetUp() override
    {
        formats.addDefaultFormats();
        const juce::String kind (GetParam());
        format = nullptr;
        for (auto* f : formats.getFormats())
            if (f->getName() == kind)
                format = f;
        ASSERT_NE (format, nullptr) << kind << " hosting not available";

        // The two formats are looked up differently: VST3 by the path of its bundle, LV2 by its
        // URI.
        const juce::String identifier = kind == "VST3" ? TARVIK_VST3_BUNDLE : TARVIK_LV2_URI;
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, identifier);
        ASSERT_EQ (found.size(), 1) << "no plug-in found at " << identifier;
        // Copied by value, because found owns the descriptions and deletes them when SetUp
        // returns.
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
        // A non-fatal check, since the ASSERT macros only work in functions that return void.
        // Callers therefore test the returned pointer themselves.
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
        {
            // Bus layouts have to be settled before prepareToPlay, so this order matters.
            instance->enableAllBuses();
            instance->prepareToPlay (sampleRate, blockSize);
        }
        return instance;
    }

    // Takes the MIDI buffer by value because processBlock receives it as a modifiable reference.
    // numSamples must not exceed the block size given to create(): both default to 512, and a test
    // that prepares 256 also renders 256.
    static void render (juce::AudioPluginInstance& plugin, juce::MidiBuffer midi = {}, int numSamples = 512)
    {
        juce::AudioBuffer<float> audio (std::max (2, plugin.getTotalNumOutputChannels()), numSamples);
        audio.clear();
        plugin.processBlock (audio, midi);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (c, i)));
    }

    juce::AudioPluginFormatManager formats;
    // Points into the list owned by formats, so it must not be deleted here.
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
        // The difference matters for skewed parameters. Attack has a linear proportion of (0.01 -
        // 0.001) / 3.999, about 0.00225. LV2 reports that figure, while VST3 raises it to the
        // power 0.4 and reports about 0.087. Gain has a skew of 1, so both formats give 24 / 36.
        const float normalisedDefault = juce::String (GetParam()) == "VST3"
                                            ? range.convertTo0to1 (expected.defaultValue)
                                            : (expected.defaultValue - expected.min) / (expected.max - expected.min);
        EXPECT_NEAR (p->getDefaultValue(), normalisedDefault, 1e-4f);
        // No value has been set on this instance yet, so the current value must equal the default.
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
    // Both values lie on a step of their ranges, so snapping does not move them: 0.25 of -24 to 12
    // is -15, and 2/11 of 0 to 11 is key 2. Neither range is skewed, so the same numbers hold in
    // both formats.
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
    // Compares the whole state, so a parameter other than the two changed above would also show a
    // difference.
    EXPECT_EQ (stateOf (*restored), saved);
}

TEST_P (HostedPlugin, RendersBlocksWithMidi)
{
    auto plugin = create (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 3);
    // Wheel values have 14 bits with the centre at 8192, so 12000 bends upwards in the middle of
    // the block.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 50);
    render (*plugin, midi, 256);
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 45), 10);
    off.addEvent (juce::MidiMessage::allNotesOff (1), 20);
    // Only the first block carries the note-off events. The other 19 are empty, so the plug-in
    // keeps rendering for 4864 samples, about 110 ms, with no further input.
    for (int i = 0; i < 20; ++i)
        render (*plugin, i == 0 ? off : juce::MidiBuffer(), 256);
    plugin->releaseResources();
}

// The strings serve both as format names for SetUp to match and as the switch for the
// format-specific expectations.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values ("VST3", "LV2"));

int main (int argc, char** argv)
{
    // JUCE's LV2 host scans only ~/.lv2 and the system folders: give it a home whose .lv2
    // holds the freshly built bundle.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarvik-host", "");
    home.getChildFile (".lv2").createDirectory();
    juce::File (TARVIK_LV2_BUNDLE).createSymbolicLink (home.getChildFile (".lv2/TarvikTuner.lv2"), true);
    // This has to happen before the tests create a format manager, because the search for LV2
    // bundles depends on the home folder.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        // The inner scope shuts JUCE down before the temporary home is removed.
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Symbolic links are not followed by default, so this removes the link and leaves the built
    // bundle in place.
    home.deleteRecursively();
    return result;
}
