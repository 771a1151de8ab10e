#include "core/decoding/SampleDecoding.h"
#include "tests/plugin/ProcessorRig.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#if ! JUCE_WINDOWS
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
struct ParameterRow
{
    const char* id;
    const char* name;
    float min, max, step, skew, defaultValue;
    const char* label;
    bool isInt;
};

const ParameterRow parameterTable[] {
    { "attack", "Attack", 0.001f, 4.0f, 0.001f, 0.4f, 0.01f, "s", false },
    { "decay", "Decay", 0.001f, 4.0f, 0.001f, 0.4f, 0.1f, "s", false },
    { "sustain", "Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.8f, "", false },
    { "release", "Release", 0.001f, 8.0f, 0.001f, 0.4f, 0.5f, "s", false },
    { "drive", "Drive", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "", false },
    { "gain", "Gain", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB", false },
    { "finetune", "Fine", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, "ct", false },
    { "rootoverride", "Root", -1.0f, 127.0f, 1.0f, 1.0f, -1.0f, "", true },
    { "targetkey", "TargetKey", 0.0f, 11.0f, 1.0f, 1.0f, 9.0f, "", true },
    { "targetoctave", "TargetOctave", 0.0f, 5.0f, 1.0f, 1.0f, 1.0f, "", true },
};

void setPlain (TarvikTunerAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::MemoryBlock stateOf (TarvikTunerAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock binaryState (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

TEST (Processor, FixedAnswersToTheHost)
{
    TarvikTunerAudioProcessor p;
    EXPECT_EQ (p.getName(), "TarvikTuner");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 2.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.synth.getNumVoices(), 8);
    EXPECT_EQ (p.synth.getNumSounds(), 1);
    ASSERT_NE (p.samplerSound, nullptr);
    EXPECT_FALSE (p.sampleLoaded.load());
    EXPECT_EQ (p.rootNote.load(), -1);
    EXPECT_EQ (p.rootNoteName.get(), "");
}

TEST (Processor, TenParametersInHostOrderWithTheirRangesAndDefaults)
{
    TarvikTunerAudioProcessor p;
    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr, row.isInt);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        if (! row.isInt)
        {
            EXPECT_FLOAT_EQ (range.interval, row.step);
            EXPECT_FLOAT_EQ (range.skew, row.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }
        EXPECT_FLOAT_EQ (p.getParameterValue (row.id), row.defaultValue);
    }
}

TEST (Processor, AcceptsStereoOrMonoOutputOnly)
{
    TarvikTunerAudioProcessor p;
    auto layoutWith = [] (const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (! output.isDisabled())
            layout.outputBuses.add (output);
        return layout;
    };
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::disabled())));
}

TEST (ProcessorState, RoundTripRestoresEveryParameterButNoSample)
{
    TarvikTunerAudioProcessor source;
    const std::pair<const char*, float> values[] { { "attack", 0.5f },      { "decay", 1.25f },        { "sustain", 0.3f },
                                                   { "release", 6.0f },     { "drive", 0.42f },        { "gain", -6.5f },
                                                   { "finetune", -12.3f },  { "rootoverride", 40.0f }, { "targetkey", 2.0f },
                                                   { "targetoctave", 4.0f } };
    for (auto [id, value] : values)
        setPlain (source, id, value);

    const auto saved = stateOf (source);

    TarvikTunerAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    for (auto [id, value] : values)
        EXPECT_NEAR (restored.getParameterValue (id), source.getParameterValue (id), 1e-6f) << id;
    EXPECT_FALSE (restored.sampleLoaded.load());
    EXPECT_EQ (restored.rootNote.load(), -1);
    EXPECT_EQ (stateOf (restored), saved);
}

TEST (ProcessorState, BytesAreMagicLengthXmlAndATerminatingZero)
{
    TarvikTunerAudioProcessor p;
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const auto length = (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    EXPECT_EQ (block.getSize(), 8 + length + 1);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TarvikTuner");
    EXPECT_EQ (xml->getNumChildElements(), 10);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
    EXPECT_EQ (xml->getChildByAttribute ("id", "targetkey")->getStringAttribute ("value"), "9.0");
}

TEST (ProcessorState, UnusableStatesChangeNothing)
{
    TarvikTunerAudioProcessor p;
    setPlain (p, "gain", -3.0f);
    const auto before = stateOf (p);

    auto otherTag = binaryState (R"(<Other><PARAM id="gain" value="6"/></Other>)");
    juce::MemoryBlock wrongMagic (before);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock notXml;
    {
        juce::MemoryOutputStream out (notXml, false);
        out.writeInt (0x21324356);
        out.writeInt (5);
        out.write ("hello", 6);
    }
    const juce::MemoryBlock eightBytes (before.getData(), 8);
    // Text that is not UTF-8: the framework's parser would read past its end.
    juce::MemoryBlock badEncoding (before);
    static_cast<unsigned char*> (badEncoding.getData())[20] = 0xff;

    for (const juce::MemoryBlock* block :
         std::initializer_list<const juce::MemoryBlock*> { &otherTag, &wrongMagic, &notXml, &eightBytes, &badEncoding })
    {
        p.setStateInformation (block->getData(), (int) block->getSize());
        EXPECT_EQ (stateOf (p), before);
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (stateOf (p), before);
}

TEST (ProcessorState, RootTagIsComparedIgnoringCase)
{
    TarvikTunerAudioProcessor p;
    auto block = binaryState (R"(<tarviktuner><PARAM id="gain" value="-7.5"/></tarviktuner>)");
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (p.getParameterValue ("gain"), -7.5f);
}

TEST (ProcessorMidi, QueuedEventsBeyondTheBlockAreDropped)
{
    TarvikTunerAudioProcessor p;
    p.prepareToPlay (48000.0, 1);
    p.queuePlayNote (33);

    juce::AudioBuffer<float> audio (2, 1);
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);

    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto event = *midi.begin();
    EXPECT_EQ (event.samplePosition, 0);
    EXPECT_TRUE (event.getMessage().isAllNotesOff());

    juce::MidiBuffer next;
    p.processBlock (audio, next);
    EXPECT_TRUE (next.isEmpty());
}

TEST (ProcessorMidi, PlayQueuesAllNotesOffThenTheNoteAndStopOnlyAllNotesOff)
{
    TarvikTunerAudioProcessor p;
    p.queuePlayNote (33);
    {
        const juce::SpinLock::ScopedLockType lock (p.midiLock);
        std::vector<std::pair<int, std::vector<juce::uint8>>> events;
        for (const auto e : p.pendingMidi)
            events.push_back ({ e.samplePosition, { e.data, e.data + e.numBytes } });
        ASSERT_EQ (events.size(), 2u);
        EXPECT_EQ (events[0], (std::pair<int, std::vector<juce::uint8>> { 0, { 0xB0, 0x7B, 0x00 } }));
        EXPECT_EQ (events[1], (std::pair<int, std::vector<juce::uint8>> { 1, { 0x90, 33, 0x64 } }));
    }
    p.queueAllNotesOff();
    const juce::SpinLock::ScopedLockType lock (p.midiLock);
    EXPECT_EQ (p.pendingMidi.getNumEvents(), 1);
}

TEST (ProcessorPublication, FoundNoteIsPublishedAndTheTargetRequested)
{
    struct Case
    {
        int note, key, octave;
    };
    for (const auto c : { Case { 33, 9, 1 }, Case { 95, 11, 5 }, Case { 5, 5, 0 }, Case { 127, 7, 5 } })
    {
        TarvikTunerAudioProcessor p;
        p.prepareToPlay (44100.0, 64);
        p.pendingNote = c.note;
        p.pendingNoteName = PitchDetector::midiNoteToName (c.note);
        p.pendingFrequency = 55.0f;
        p.pendingPitchFound = true;
        p.pendingSampleLoaded = true;
        p.resultsReady.store (true);

        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        p.processBlock (audio, midi);

        EXPECT_EQ (p.rootNote.load(), c.note);
        EXPECT_EQ (p.rootNoteName.get(), PitchDetector::midiNoteToName (c.note));
        EXPECT_FLOAT_EQ (p.rootFrequency.load(), 55.0f);
        EXPECT_TRUE (p.pitchFound.load());
        EXPECT_TRUE (p.sampleLoaded.load());
        EXPECT_FALSE (p.resultsReady.load());
        EXPECT_EQ (p.pendingTargetKey.load(), c.key) << c.note;
        EXPECT_EQ (p.pendingTargetOctave.load(), c.octave) << c.note;
    }
}

TEST (ProcessorPublication, NoTargetRequestWithoutAPitch)
{
    TarvikTunerAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    p.pendingSampleLoaded = true;
    p.resultsReady.store (true);
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    EXPECT_TRUE (p.sampleLoaded.load());
    EXPECT_FALSE (p.pitchFound.load());
    EXPECT_EQ (p.pendingTargetKey.load(), -1);
    EXPECT_EQ (p.pendingTargetOctave.load(), -1);
}

// Without audio callbacks the window publishes finished results itself, by the same
// exchange: whichever side comes first publishes, the other finds nothing to do.
TEST (ProcessorPublication, MessageThreadPublishesWhatTheAudioThreadHasNotTaken)
{
    TarvikTunerAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    EXPECT_FALSE (p.publishPendingResultsNow());

    p.pendingNote = 33;
    p.pendingNoteName = "A1";
    p.pendingFrequency = 55.0f;
    p.pendingPitchFound = true;
    p.pendingSampleLoaded = true;
    p.resultsReady.store (true);
    EXPECT_TRUE (p.publishPendingResultsNow());
    EXPECT_FALSE (p.resultsReady.load());
    EXPECT_EQ (p.rootNote.load(), 33);
    EXPECT_EQ (p.rootNoteName.get(), "A1");
    EXPECT_TRUE (p.sampleLoaded.load());
    EXPECT_EQ (p.pendingTargetKey.exchange (-1), 9);
    EXPECT_EQ (p.pendingTargetOctave.exchange (-1), 1);

    // Published once: neither side publishes the record again.
    EXPECT_FALSE (p.publishPendingResultsNow());
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    EXPECT_EQ (p.pendingTargetKey.load(), -1);
}

// The audio thread renders while the message thread also tries to publish each record the
// loader's side hands over; every record is published, each by one side only (under the
// thread sanitizer: without a race on the record).
TEST (ProcessorPublicationConcurrency, AudioAndMessageThreadsPublishEachRecordOnce)
{
    TarvikTunerAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    std::atomic<bool> running { true };
    std::thread audioThread (
        [&]
        {
            juce::AudioBuffer<float> audio (2, 64);
            juce::MidiBuffer midi;
            while (running.load())
                p.processBlock (audio, midi);
        });

    int publishedHere = 0;
    for (int record = 0; record < 300; ++record)
    {
        const auto requestsBefore = p.targetRequestCount.load();
        const int note = 24 + record % 60;
        {
            // As the loader writes it.
            const juce::SpinLock::ScopedLockType lock (p.pendingLock);
            p.pendingNote = note;
            p.pendingNoteName = PitchDetector::midiNoteToName (note);
            p.pendingPitchFound = true;
            p.pendingSampleLoaded = true;
        }
        p.resultsReady.store (true);
        if (record % 2 == 0 && p.publishPendingResultsNow())
            ++publishedHere;
        while (p.resultsReady.load())
            std::this_thread::yield();
        {
            // A publication that has taken the flag holds the lock until its copy is done.
            const juce::SpinLock::ScopedLockType lock (p.pendingLock);
        }
        EXPECT_EQ (p.rootNote.load(), note) << record;
        EXPECT_EQ (p.rootNoteName.get(), PitchDetector::midiNoteToName (note)) << record;
        // A second publication of the record would write the same values but ask for the
        // target again, undoing a target the user picked after the first.
        EXPECT_EQ (p.targetRequestCount.load(), requestsBefore + 1) << record;
        if (::testing::Test::HasFailure())
            break; // the audio thread is still to be joined
    }
    // Nothing is published late either.
    const auto blocks = p.audioBlocksRendered.load();
    while (p.audioBlocksRendered.load() - blocks < 4)
        std::this_thread::yield();
    EXPECT_FALSE (p.publishPendingResultsNow());
    if (! ::testing::Test::HasFailure())
    {
        EXPECT_EQ (p.targetRequestCount.load(), 300u);
    }
    running.store (false);
    audioThread.join();
    EXPECT_GT (publishedHere, 0);
}

TEST (ProcessorAudio, SilenceWithoutASample)
{
    TarvikTunerAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    audio.applyGain (0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            audio.setSample (c, i, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    p.processBlock (audio, midi);
    EXPECT_EQ (audio.getMagnitude (0, 256), 0.0f);
}
TEST (ProcessorState, AStateWithoutSomeParameterStillRoundTrips)
{
    // A hand-edited or damaged state whose entry for "attack" lost its id: attack falls back
    // to its default, and the next save must carry that value rather than an empty entry.
    TarvikTunerAudioProcessor p;
    setPlain (p, "attack", 2.0f);
    auto damaged = binaryState (
        R"(<TarvikTuner><PARAM iD="attack" value="0.01"/><PARAM id="sustain" value="5.8"/></TarvikTuner>)");
    p.setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_FLOAT_EQ (p.getParameterValue ("attack"), 0.01f);
    // Out of its range: taken as missing, so sustain is at its default.
    EXPECT_FLOAT_EQ (p.getParameterValue ("sustain"), 0.8f);

    const auto saved = stateOf (p);
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) saved.getData() + 8, (int) saved.getSize() - 9)
                     .contains (R"(<PARAM id="attack" value="0.01)"));
    TarvikTunerAudioProcessor fresh;
    setPlain (fresh, "attack", 3.0f);
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (fresh.getParameterValue ("attack"), 0.01f);
    EXPECT_EQ (stateOf (fresh), saved);

    // Restoring the same damaged state again, with sustain already at its default, must not
    // leave the out-of-range text in the next save either.
    p.setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_EQ (stateOf (p), saved);

    // A value below the range, restored twice over an instance already at the default.
    auto belowRange = binaryState (R"(<TarvikTuner><PARAM id="decay" value="0.0"/></TarvikTuner>)");
    for (int round = 0; round < 2; ++round)
    {
        p.setStateInformation (belowRange.getData(), (int) belowRange.getSize());
        const auto once = stateOf (p);
        TarvikTunerAudioProcessor other;
        other.setStateInformation (once.getData(), (int) once.getSize());
        EXPECT_EQ (stateOf (other), once) << "round " << round;
        EXPECT_FLOAT_EQ (other.getParameterValue ("decay"), 0.1f);
    }
}

// A saved state whose value is nan made gain, attack, fine tune, sustain and decay NaN, and a
// played note put NaN on the host's bus. A value that is not a number within the parameter's
// range is taken as missing: that parameter keeps its default, the others restore.
TEST (ProcessorState, NonFiniteOrOutOfRangeValuesKeepTheDefault)
{
    const struct
    {
        const char* id;
        const char* value;
        float restored;
    } cases[] { { "gain", "nan", 0.0f },
                { "gain", "-nan", 0.0f },
                { "attack", "inf", 0.01f },
                { "finetune", "-inf", 0.0f },
                { "sustain", "1e30", 0.8f },
                { "decay", "1e999", 0.1f },
                { "gain", "-24.5", 0.0f },
                { "gain", "-24", -24.0f },
                { "attack", "4", 4.0f },
                { "drive", "0.25", 0.25f },
                { "gain", "1e99999999999", 0.0f },
                { "gain", "1999999999999999999999", 0.0f },
                { "gain", R"(2" value="nan)", 0.0f },
                { "gain", R"(2e9" value="1e99999999999)", 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.value);
        ProcessorRig rig (44100.0, 512);
        setPlain (rig.processor, "release", 2.0f);
        setPlain (rig.processor, c.id, 1.0f);
        const auto state = binaryState (juce::String (R"(<TarvikTuner><PARAM id=")") + c.id + R"(" value=")" + c.value
                                        + R"("/><PARAM id="release" value="3"/></TarvikTuner>)");
        rig.processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FLOAT_EQ (rig.processor.getParameterValue (c.id), c.restored);
        if (juce::String (c.id) != "release")
        {
            EXPECT_FLOAT_EQ (rig.processor.getParameterValue ("release"), 3.0f);
        }

        // A note on a loaded sample stays finite.
        TestSignals::TempDir dir;
        const auto file = dir.file ("kick.wav");
        TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 22050)), 44100.0);
        rig.loadAndPublish (file);
        ASSERT_TRUE (rig.processor.sampleLoaded.load());
        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 33, (juce::uint8) 100), 0);
        for (int block = 0; block < 20; ++block)
        {
            const auto out = rig.block (block == 0 ? note : juce::MidiBuffer());
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << "block " << block;
        }
    }

    // The framework restores a parameter from any entry with its id, whatever the entry's tag.
    TarvikTunerAudioProcessor p;
    setPlain (p, "gain", 6.0f);
    const auto foreign = binaryState (R"(<TarvikTuner><PARQM id="gain" value="nan"/></TarvikTuner>)");
    p.setStateInformation (foreign.getData(), (int) foreign.getSize());
    EXPECT_FLOAT_EQ (p.getParameterValue ("gain"), 0.0f);
}
TEST (ProcessorState, DuplicateAttributesTakeTheFirstAndSaveOnlyThat)
{
    // XML allows no repeated attribute, but a damaged project may hold one; the parameter
    // reads the first, and the next save must not bring back the second.
    TarvikTunerAudioProcessor p;
    juce::MemoryBlock twice;
    {
        juce::MemoryOutputStream out (twice, false);
        const juce::String text (
            R"(<?xml version="1.0" encoding="UTF-8"?> <TarvikTuner><PARAM id="gain" value="-6.0" value="3.0"/></TarvikTuner>)");
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }
    p.setStateInformation (twice.getData(), (int) twice.getSize());
    EXPECT_FLOAT_EQ (p.getParameterValue ("gain"), -6.0f);

    const auto saved = stateOf (p);
    TarvikTunerAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (fresh.getParameterValue ("gain"), -6.0f);
    EXPECT_EQ (stateOf (fresh), saved);
}

// The framework's own save (copyState, then XML, then binary) writes the PARAM entries in the
// order of their identifiers; the fresh write must give exactly its bytes.
TEST (ProcessorState, BytesEqualTheFrameworksOwnWrite)
{
    TarvikTunerAudioProcessor p;
    const std::pair<const char*, float> values[] { { "attack", 0.5f },    { "sustain", 0.3f },       { "gain", -6.5f },
                                                   { "finetune", 12.3f }, { "rootoverride", 40.0f }, { "targetoctave", 4.0f } };
    for (auto [id, value] : values)
        setPlain (p, id, value);

    juce::MemoryBlock framework;
    juce::AudioProcessor::copyXmlToBinary (*p.apvts.copyState().createXml(), framework);
    EXPECT_EQ (stateOf (p), framework);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) framework.getData() + 8, (int) framework.getSize() - 9),
               juce::String::fromUTF8 ((const char*) stateOf (p).getData() + 8, (int) stateOf (p).getSize() - 9));
}

// A 32-bit float WAV may hold inf and NaN. Decoded, they are silence, for the tool and the
// plug-in's loader alike, and the loaded sample plays finite audio.
TEST (ProcessorLoad, InfAndNaNInAFloatWavDecodeAsSilence)
{
    TestSignals::TempDir dir;
    const auto file = dir.file ("float.wav");
    auto audio = TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100), 2);
    audio.setSample (0, 20000, std::numeric_limits<float>::infinity());
    audio.setSample (1, 30000, std::numeric_limits<float>::quiet_NaN());
    TestSignals::writeAudioFile (file, audio, 44100.0, "wav", 32);

    {
        // The file really holds them.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> raw (2, 44100);
        reader->read (&raw, 0, 44100, 0, true, true);
        ASSERT_TRUE (std::isinf (raw.getSample (0, 20000)));
        ASSERT_TRUE (std::isnan (raw.getSample (1, 30000)));
    }

    auto allFinite = [] (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    return false;
        return true;
    };

    DecodedSample decoded;
    ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (file, decoded), DecodeOutcome::decoded);
    EXPECT_TRUE (allFinite (decoded.audio));
    EXPECT_EQ (decoded.audio.getSample (0, 20000), 0.0f);
    EXPECT_EQ (decoded.audio.getSample (1, 30000), 0.0f);
    EXPECT_EQ (decoded.audio.getSample (1, 20000), audio.getSample (1, 20000));

    ProcessorRig rig (44100.0, 512);
    rig.loadAndPublish (file);
    ASSERT_TRUE (rig.processor.sampleLoaded.load());
    EXPECT_TRUE (allFinite (rig.processor.samplerSound->getSample()->getAudio()));
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 33, (juce::uint8) 100), 0);
    bool sounded = false;
    for (int block = 0; block < 100; ++block)
    {
        const auto out = rig.block (block == 0 ? note : juce::MidiBuffer());
        ASSERT_TRUE (allFinite (out)) << "block " << block;
        sounded = sounded || out.getMagnitude (0, 512) > 0.01f;
    }
    EXPECT_TRUE (sounded);
}

//==============================================================================
// Files the decode refuses (too many channels, no frames at all) are refused loads: the sample,
// its root and what the window shows stay as they were.
TEST (ProcessorLoad, RefusedFilesKeepThePreviousSample)
{
    TestSignals::TempDir dir;
    const auto good = dir.file ("good.wav");
    TestSignals::writeAudioFile (good, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)), 44100.0);
    TestSignals::writeRawWav (dir.file ("300 channels.wav"), { 300, 16, 44100, 300 * 2 * 100 });
    TestSignals::writeRawWav (dir.file ("header only.wav"), { 2, 16, 44100, 0 });

    ProcessorRig rig;
    auto& p = rig.processor;
    rig.loadAndPublish (good);
    ASSERT_EQ (p.rootNote.load(), 33);

    for (const auto* name : { "300 channels.wav", "header only.wav" })
    {
        SCOPED_TRACE (name);
        rig.loadAndPublish (dir.file (name));
        EXPECT_TRUE (p.sampleLoaded.load());
        EXPECT_TRUE (p.pitchFound.load());
        EXPECT_EQ (p.rootNote.load(), 33);
        EXPECT_EQ (p.sampleBuffer.getNumSamples(), 44100);
        EXPECT_EQ (p.sampleBuffer.getNumChannels(), 1);
        EXPECT_EQ (p.samplerSound->getSample()->getAudio().getNumSamples(), 44100);
    }
}

#if ! JUCE_WINDOWS
namespace
{
// A named pipe: opening it for reading blocks until something opens it for writing, as a read
// from a dead network share blocks. The loader of such a file is stuck until release().
class StuckFile
{
public:
    explicit StuckFile (const juce::File& path) : file (path)
    {
        EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    }

    ~StuckFile()
    {
        if (writer >= 0)
            ::close (writer);
    }

    // Waits until a reader has opened the pipe, and keeps it stuck in its first read from then
    // on. False when no reader came within the time given.
    bool waitUntilStuck (int withinMs = 10000)
    {
        for (int waited = 0; writer < 0 && waited < withinMs; waited += 5)
        {
            // Opening the write end without blocking succeeds once a reader is there.
            writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (writer < 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return writer >= 0;
    }

    // Lets the reader go on: it reads these bytes, then the end of the file.
    bool release (const char* bytes = "not audio")
    {
        if (! waitUntilStuck())
            return false;
        const auto written = ::write (writer, bytes, std::strlen (bytes));
        ::close (writer);
        writer = -1;
        return written == (ssize_t) std::strlen (bytes);
    }

    const juce::File file;

private:
    int writer = -1;
};

// Runs what a message thread would and says how long it took; when it is still running after
// a deadline, lets the stuck file go (so that the test ends) and reports that.
template <typename Work>
std::optional<double> secondsTaken (Work&& work, StuckFile& stuck, double deadlineSeconds = 10.0)
{
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> done { false };
    std::thread worker (
        [&]
        {
            work();
            done.store (true);
        });
    while (! done.load() && std::chrono::steady_clock::now() - start < std::chrono::duration<double> (deadlineSeconds))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const bool inTime = done.load();
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    if (! inTime)
        stuck.release();
    worker.join();
    return inTime ? std::optional<double> (taken.count()) : std::nullopt;
}

bool abandonedLoadersEndWithin (int ms)
{
    for (int waited = 0; waited < ms; waited += 5)
    {
        if (TarvikTunerAudioProcessor::LoadingThread::abandonedStillRunning() == 0)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}
} // namespace

// A loader stuck in a read that never returns holds up neither the next load nor the end of
// the processor (a host's message thread would hang in either): each waits its deadline, then
// leaves the loader behind, and the loader, once it ends, writes nothing into the processor.
TEST (LoaderConcurrency, AStuckLoaderHoldsUpNeitherTheNextLoadNorTheProcessorsEnd)
{
    TestSignals::TempDir dir;
    const auto good = dir.file ("good.wav");
    TestSignals::writeAudioFile (good, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)), 44100.0);
    StuckFile first (dir.file ("first.wav")), second (dir.file ("second.wav"));
    ASSERT_TRUE (abandonedLoadersEndWithin (10000));

    auto rig = std::make_unique<ProcessorRig>();
    auto& p = rig->processor;
    p.loadSampleFromFile (first.file);
    ASSERT_TRUE (first.waitUntilStuck());

    const auto nextLoad = secondsTaken ([&] { p.loadSampleFromFile (good); }, first);
    ASSERT_TRUE (nextLoad.has_value()) << "the next load waited for the stuck loader";
    EXPECT_LT (*nextLoad, TarvikTunerAudioProcessor::loaderStopTimeoutMs / 1000.0 + 1.0);
    EXPECT_EQ (TarvikTunerAudioProcessor::LoadingThread::abandonedStillRunning(), 1);
    rig->waitForLoader();
    rig->block();
    EXPECT_EQ (p.rootNote.load(), 33);
    EXPECT_TRUE (p.sampleLoaded.load());

    // The stuck loader, let go, finds its file unreadable and publishes nothing.
    ASSERT_TRUE (first.release());
    ASSERT_TRUE (abandonedLoadersEndWithin (10000));
    EXPECT_FALSE (p.resultsReady.load());
    EXPECT_FALSE (p.isLoading.load());
    EXPECT_EQ (p.rootNote.load(), 33);
    EXPECT_EQ (p.sampleBuffer.getNumSamples(), 44100);

    p.loadSampleFromFile (second.file);
    ASSERT_TRUE (second.waitUntilStuck());
    const auto end = secondsTaken ([&] { rig.reset(); }, second);
    ASSERT_TRUE (end.has_value()) << "the processor's end waited for the stuck loader";
    EXPECT_LT (*end, TarvikTunerAudioProcessor::loaderStopTimeoutOnDestructionMs / 1000.0 + 1.0);
    ASSERT_TRUE (second.release());
    EXPECT_TRUE (abandonedLoadersEndWithin (10000));
}

// A load that fails keeps what the user set while it ran: after a sample without a pitch, a
// root set by hand during the load stays shown, with the shift the export applies.
TEST (Loading, AFailedLoadKeepsARootSetWhileItRan)
{
    TestSignals::TempDir dir;
    const auto silence = dir.file ("silence.wav");
    TestSignals::writeAudioFile (silence, TestSignals::toBuffer (std::vector<float> (44100, 0.0f)), 44100.0);
    StuckFile stuck (dir.file ("bad.wav"));

    ProcessorRig rig;
    auto& p = rig.processor;
    rig.loadAndPublish (silence);
    ASSERT_TRUE (p.sampleLoaded.load());
    ASSERT_FALSE (p.pitchFound.load());

    p.loadSampleFromFile (stuck.file);
    p.setManualRoot (45);
    p.setTargetKey (0);
    p.setTargetOctave (2); // C2, MIDI 36
    ASSERT_TRUE (stuck.release ("not audio at all"));
    rig.waitForLoader();
    rig.block();

    EXPECT_FALSE (p.isLoading.load());
    EXPECT_TRUE (p.pitchFound.load());
    EXPECT_TRUE (p.sampleLoaded.load());
    EXPECT_EQ (p.rootNote.load(), 45);
    EXPECT_EQ (p.getSemitoneShift(), -9);
    const auto job = p.takeTunedExport();
    ASSERT_TRUE (job.has_value());
    EXPECT_EQ (job->shift, p.getSemitoneShift());
}
#endif
