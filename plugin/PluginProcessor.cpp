#include "plugin/PluginProcessor.h"
#include "core/music/Notes.h"
#include "core/render/Retune.h"

#include "core/analysis/PitchDetector.h"
#include "core/decoding/SampleDecoding.h"
#include "core/render/TunedRender.h"
#include "core/text/NumberText.h"
#include "plugin/StateText.h"
#include "plugin/ui/PluginEditor.h"
#include "plugin/ui/TunedDragFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Target octave for a root note: its own octave, kept within the parameter's range.
int targetOctaveFor (int note) noexcept
{
    return juce::jlimit (TargetRange::lowestOctave, TargetRange::highestOctave, note / 12 - 1);
}

// Whether a state blob holds text the framework's XML parser can be trusted with (see
// StateText): a damaged or hostile project must not crash or hang the host.
bool stateTextIsPlainXml (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;
    if (data == nullptr || sizeInBytes <= headerBytes)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const int length = juce::jmin (sizeInBytes - headerBytes, declaredLength);
    // The framework reads the text up to its first zero byte.
    const auto* terminator = static_cast<const char*> (std::memchr (bytes + headerBytes, 0, (size_t) juce::jmax (0, length)));
    const int textLength = terminator != nullptr ? (int) (terminator - (bytes + headerBytes)) : length;
    return textLength > 0 && StateText::isPlainElementXml (bytes + headerBytes, textLength);
}

// Whether a saved value's text is a number within range, compared as the float it becomes (a
// saved value is a float's text); text too long for the framework's parser is not.
bool isRestorableValue (const juce::String& text, const juce::NormalisableRange<float>& range)
{
    const auto utf8 = text.toStdString();
    if (NumberText::hasOverlongDigits (utf8.data(), utf8.size()))
        return false;
    const auto value = (float) text.getDoubleValue();
    return std::isfinite (value) && value >= range.start && value <= range.end;
}

// A value that is not a number in its parameter's range (nan, inf, 1e30) is taken as missing,
// so that parameter restores to its default: the framework would pass NaN straight to the
// voices and onto the host's bus. Every entry is checked, whatever its tag (the framework
// restores a parameter from any child that carries its id), and every value it holds (of
// duplicates, whichever the framework takes).
void dropUnrestorableValues (juce::XmlElement& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* entry : state.getChildIterator())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (
                parameters.getParameter (entry->getStringAttribute ("id"))))
        {
            bool restorable = true;
            for (int i = 0; i < entry->getNumAttributes(); ++i)
                if (entry->getAttributeName (i) == "value")
                    restorable = restorable
                                 && isRestorableValue (entry->getAttributeValue (i), parameter->getNormalisableRange());
            while (! restorable && entry->hasAttribute ("value"))
                entry->removeAttribute ("value");
        }
}
} // namespace

TarvikTunerAudioProcessor::TarvikTunerAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, createParameterLayout())
{
    // Builds the static name table here, so the audio thread never does.
    Notes::noteName (0);

    samplerSound = new TarvikSamplerSound();
    synth.addSound (samplerSound);
    for (auto*& voice : voices)
    {
        voice = new TarvikSamplerVoice();
        synth.addVoice (voice);
    }

    for (const auto& id : voiceParameterIDs())
        apvts.addParameterListener (id, this);

    if (wrapperType == wrapperType_Standalone)
        launchFile.openOnceStarted();
}

TarvikTunerAudioProcessor::~TarvikTunerAudioProcessor()
{
    // The export job and the loader read the sound and the parameters, so both stop before
    // anything goes; the export dialog first, so that its callback cannot start another job.
    exportChooser.reset();
    if (exportThread != nullptr)
        exportThread->stopAndWait();
    stopLoader (loaderStopTimeoutOnDestructionMs);

    for (const auto& id : voiceParameterIDs())
        apvts.removeParameterListener (id, this);
}

juce::AudioProcessorEditor* TarvikTunerAudioProcessor::createEditor() { return new TarvikTunerAudioProcessorEditor (*this); }

bool TarvikTunerAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

float TarvikTunerAudioProcessor::getParameterValue (const juce::String& id) const
{
    if (auto* value = apvts.getRawParameterValue (id))
        return value->load();
    return 0.0f;
}

//==============================================================================
void TarvikTunerAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);

    const int channels = std::max (getTotalNumOutputChannels(), minPreparedChannels);
    const int blockSize = std::max (samplesPerBlock, minPreparedBlock);
    for (auto* voice : voices)
        voice->prepare (channels, blockSize);

    for (const auto& id : voiceParameterIDs())
        if (auto* value = apvts.getRawParameterValue (id))
            parameterChanged (id, value->load());
}

void TarvikTunerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) TARVIK_NONBLOCKING
{
    juce::ScopedNoDenormals noDenormals;
    audioBlocksRendered.fetch_add (1, std::memory_order_relaxed);

    const int numSamples = buffer.getNumSamples();
    buffer.clear();

    {
        const juce::SpinLock::ScopedTryLockType lock (midiLock);
        if (lock.isLocked() && ! pendingMidi.isEmpty())
        {
            midiMessages.addEvents (pendingMidi, 0, numSamples, 0);
            pendingMidi.clear();
        }
    }

    synth.renderWithSynthesiserLock (buffer, midiMessages, 0, numSamples);

    if (resultsReady.load())
    {
        const juce::SpinLock::ScopedTryLockType lock (pendingLock);
        if (lock.isLocked() && resultsReady.exchange (false))
            publishPendingResults();
    }
}

bool TarvikTunerAudioProcessor::publishPendingResultsNow()
{
    // Unlike the audio thread, this side may wait for the lock: it is held only for copies.
    const juce::SpinLock::ScopedLockType lock (pendingLock);
    if (! resultsReady.exchange (false))
        return false;
    publishPendingResults();
    return true;
}

void TarvikTunerAudioProcessor::publishPendingResults() noexcept
{
    // The loader wrote every pending member before it set resultsReady.
    if (pendingFromFailedLoad)
    {
        // The sample, its root and the target stay as the user left them; only the flags the
        // load cleared come back. A root set by hand meanwhile has set the flags again, with
        // its own verdict, and then they stay as it left them.
        if (flagsBeforeLoad.pitchFound && ! pitchFound.load())
        {
            pitchClear.store (flagsBeforeLoad.pitchClear);
            pitchFound.store (true);
        }
        if (flagsBeforeLoad.sampleLoaded)
            sampleLoaded.store (true);
        return;
    }

    pitchFound.store (pendingPitchFound);
    pitchClear.store (pendingPitchClear);
    rootReason.set (pendingReason);
    rootNoteName.setNote (pendingNoteName.isEmpty() ? -1 : pendingNote);
    rootFrequency.store (pendingFrequency);
    rootNote.store (pendingNote);
    sampleLoaded.store (pendingSampleLoaded);

    const int note = rootNote.load();
    if (pitchFound.load() && note >= 0 && ! keyKept.load())
        requestTargetAt (note);
}

void TarvikTunerAudioProcessor::requestTargetAt (int note) noexcept
{
    pendingTargetKey.exchange (note % 12);
    pendingTargetOctave.exchange (targetOctaveFor (note));
    targetRequestCount.fetch_add (1);
}

//==============================================================================
void TarvikTunerAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The parameter tree's own layout: one PARAM entry per parameter with the value in effect,
    // in the order of their identifiers, byte for byte what the framework writes for a project
    // saved normally. It is built afresh rather than copied because after a restore the tree
    // keeps whatever the project held (values out of range or off their step, duplicate or
    // foreign entries) until each parameter next changes; a copy would save that text instead
    // of the plug-in's sound, and a save, restore and save again would not give the same bytes.
    juce::StringArray ids;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->getParameterID());
    ids.sort (false);

    juce::ValueTree state (stateType);
    // Only when on: a state with the toggle off is the same text as before it existed.
    if (keyKept.load())
        state.setProperty (keepKeyProperty, true, nullptr);
    if (whyShown.load())
        state.setProperty (showWhyProperty, true, nullptr);
    for (const auto& id : ids)
        state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", getParameterValue (id) } }), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarvikTunerAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! stateTextIsPlainXml (data, sizeInBytes))
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
        {
            dropUnrestorableValues (*xml, apvts);
            auto restored = juce::ValueTree::fromXml (*xml);
            // A state from before the toggle has no such property: off, as then.
            keyKept.store ((bool) restored.getProperty (keepKeyProperty, false));
            whyShown.store ((bool) restored.getProperty (showWhyProperty, false));
            apvts.replaceState (restored);
        }
}

//==============================================================================
void TarvikTunerAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParamID::rootOvrd)
    {
        for (auto* voice : voices)
            voice->rootOverride.store ((int) std::lround (newValue));
        return;
    }

    std::atomic<float> TarvikSamplerVoice::*setting = nullptr;
    float value = newValue;
    if (parameterID == ParamID::attack)
        setting = &TarvikSamplerVoice::attackTime;
    else if (parameterID == ParamID::decay)
        setting = &TarvikSamplerVoice::decayTime;
    else if (parameterID == ParamID::sustain)
        setting = &TarvikSamplerVoice::sustainLevel;
    else if (parameterID == ParamID::release)
        setting = &TarvikSamplerVoice::releaseTime;
    else if (parameterID == ParamID::drive)
        setting = &TarvikSamplerVoice::driveAmount;
    else if (parameterID == ParamID::fineTune)
        setting = &TarvikSamplerVoice::fineTuneCents;
    else if (parameterID == ParamID::gain)
    {
        setting = &TarvikSamplerVoice::outputGain;
        value = std::pow (10.0f, newValue / 20.0f);
    }

    if (setting != nullptr)
        for (auto* voice : voices)
            (voice->*setting).store (value);
}

int TarvikTunerAudioProcessor::getSemitoneShift() const
{
    const int root = rootNote.load();
    if (! pitchFound.load() || root < 0)
        return 0;
    return getTargetMidiNote() - root;
}

int TarvikTunerAudioProcessor::getTargetMidiNote() const
{
    const int octave = (int) getParameterValue (ParamID::targetOctave);
    const int key = (int) getParameterValue (ParamID::targetKey);
    return (octave + 1) * 12 + key;
}

juce::String TarvikTunerAudioProcessor::getTargetNote() const
{
    const int key = juce::jlimit (TargetRange::lowestKey, TargetRange::highestKey, (int) getParameterValue (ParamID::targetKey));
    const int octave = (int) getParameterValue (ParamID::targetOctave);
    return Notes::pitchClassName (key) + juce::String (octave);
}

void TarvikTunerAudioProcessor::setParameterClamped (const juce::String& id, int value)
{
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (id)))
    {
        const auto& range = parameter->getNormalisableRange();
        const float clamped = juce::jlimit (range.start, range.end, (float) value);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (clamped));
    }
}

void TarvikTunerAudioProcessor::setTargetKey (int key)
{
    setParameterClamped (ParamID::targetKey, juce::jlimit (TargetRange::lowestKey, TargetRange::highestKey, key));
}

void TarvikTunerAudioProcessor::setTargetOctave (int octave)
{
    setParameterClamped (ParamID::targetOctave, juce::jlimit (TargetRange::lowestOctave, TargetRange::highestOctave, octave));
}

void TarvikTunerAudioProcessor::setManualRoot (int note)
{
    const int clamped = note > 127 ? 127 : (note < 0 ? -1 : note);
    // Notifies the listener at once, so the voices have the override before the root moves.
    setParameterClamped (ParamID::rootOvrd, clamped);

    auto publishRoot = [this] (int root)
    {
        rootNote.store (root);
        rootNoteName.setNote (root);
        rootFrequency.store (Notes::midiNoteToFrequency (root));
        pitchFound.store (true);
        pitchClear.store (true);
        rootReason.set ({});
    };

    if (clamped >= 0)
    {
        publishRoot (clamped);
        sampleLoaded.store (true);
        if (samplerSound != nullptr)
            samplerSound->setRootNote (clamped);
        if (! keyKept.load())
            requestTargetAt (clamped);
    }
    else if (samplerSound != nullptr)
    {
        // The sound keeps the last manual note as its root until the next sample loads.
        const int soundRoot = samplerSound->rootNote.load();
        if (soundRoot >= 0)
            publishRoot (soundRoot);
    }
}

//==============================================================================
void TarvikTunerAudioProcessor::queuePlayNote (int midiNote)
{
    const juce::SpinLock::ScopedLockType lock (midiLock);
    pendingMidi.clear();
    pendingMidi.addEvent (juce::MidiMessage (0xB0, 123, 0), 0);
    pendingMidi.addEvent (juce::MidiMessage (0x90, juce::jlimit (0, 127, midiNote), 100), 1);
}

void TarvikTunerAudioProcessor::queueAllNotesOff()
{
    const juce::SpinLock::ScopedLockType lock (midiLock);
    pendingMidi.clear();
    pendingMidi.addEvent (juce::MidiMessage (0xB0, 123, 0), 0);
}

//==============================================================================
void TarvikTunerAudioProcessor::loadSampleFromFile (const juce::File& file)
{
    // Only one writer of the pending record may ever exist: a loader left behind writes
    // nothing.
    stopLoader (loaderStopTimeoutMs);

    // A load that finished but was not published yet is published now, so that what the
    // window shows matches the sample the sound holds before this load starts. (Waits out a
    // publication the audio thread may be in the middle of.)
    publishPendingResultsNow();

    // A load stopped before it published anything leaves isLoading set and the sample as it
    // was before that load: the flags saved then still hold.
    if (! isLoading.load())
        flagsBeforeLoad = { pitchFound.load(), pitchClear.load(), sampleLoaded.load() };

    isLoading.exchange (true);
    pitchFound.store (false);
    pitchClear.store (false);
    sampleLoaded.store (false);
    pendingTargetKey.exchange (-1);
    pendingTargetOctave.exchange (-1);

    loadingThread = std::make_unique<LoadingThread> (*this, file);
    loadingThread->startThread (juce::Thread::Priority::low);
}

void TarvikTunerAudioProcessor::stopLoader (int timeoutMs)
{
    if (loadingThread != nullptr && ! loadingThread->stopWithin (timeoutMs))
        LoadingThread::abandon (std::move (loadingThread));
    loadingThread.reset();
}

//==============================================================================
void TarvikTunerAudioProcessor::triggerExportTuned()
{
    if (isExporting())
        return;

    exportChooser = std::make_unique<juce::FileChooser> ("Export Tuned Sample", suggestedExportFile(), "*.wav");

    // The chooser belongs to this processor and dies with it, so the callback cannot outlive it.
    exportChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                [this] (const juce::FileChooser& chooser)
                                {
                                    if (chooser.getResult() != juce::File())
                                        startExportTo (chooser.getResult());
                                });
}

juce::File TarvikTunerAudioProcessor::exportStartFolder()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    if (desktop.isDirectory())
        return desktop;
#if JUCE_WINDOWS
    // Windows users look for their files under Documents, not in the profile folder itself.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents.isDirectory())
        return documents;
#endif
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File TarvikTunerAudioProcessor::suggestedExportFile() const
{
    const auto folder = exportStartFolder();
    // The loader writes the name only while a load runs.
    if (isLoading.load() || sampleName.isEmpty() || ! sampleLoaded.load())
        return folder;
    return folder.getChildFile (TunedDragFile::fileName (sampleName, PitchDetector::midiNoteToName (getTargetMidiNote())));
}

juce::Result TarvikTunerAudioProcessor::exportTunedTo (const juce::File& chosen)
{
    // One reference for the whole render: the audio, its rate and the root published with
    // it, whatever a load publishes meanwhile.
    const auto job = takeTunedExport();
    if (! job.has_value())
        return juce::Result::fail ("no sample or no root note");

    return writeTunedExport (chosen, *job);
}

juce::Result TarvikTunerAudioProcessor::writeTunedExport (const juce::File& chosen, const TunedExport& job) const
{
    if (chosen == juce::File())
        return juce::Result::fail ("cancelled");

    const auto target = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (".wav") : chosen;

    const auto fits = TunedRender::checkOutputFits (target, job.outputFrames(), job.channels());
    if (fits.failed())
        return fits;

    // The same smpl chunk and software mark as the tool's outputs: samplers map the file to its
    // true pitch, and the tool knows it for one it need not tune again.
    const auto pitch = Retune::unityPitchOf (job.outputHz);
    return TunedRender::writeTunedWav (
        target, job.sample->getAudio(), job.sample->sampleRate, job.speedRatio(),
        [] { return juce::Thread::currentThreadShouldExit(); },
        TunedRender::rootNoteMetadata (pitch.note, pitch.centsAbove, job.sample->sampleRate));
}

double TarvikTunerAudioProcessor::TunedExport::speedRatio() const { return Retune::speedRatio (shift); }

juce::int64 TarvikTunerAudioProcessor::TunedExport::outputFrames() const
{
    return TunedRender::outputLength (sample->getAudio().getNumSamples(), speedRatio());
}

bool TarvikTunerAudioProcessor::startExportTo (const juce::File& chosen)
{
    // Refused rather than queued: an export that starts later, unseen, would write a file the
    // user no longer expects, from whatever sample and target are current by then.
    if (isExporting())
        return false;

    exportThread = std::make_unique<ExportThread> (*this, chosen);
    exportThread->startThread (juce::Thread::Priority::low);
    return true;
}

bool TarvikTunerAudioProcessor::isExporting() const { return exportThread != nullptr && exportThread->isThreadRunning(); }

juce::Result TarvikTunerAudioProcessor::getLastExportResult() const
{
    if (exportThread == nullptr)
        return juce::Result::fail ("no export");
    return exportThread->getResult();
}

std::optional<TarvikTunerAudioProcessor::TunedExport> TarvikTunerAudioProcessor::takeTunedExport() const
{
    LoadedSample::Ptr sample;
    if (samplerSound != nullptr)
        sample = samplerSound->getSample();
    if (sample == nullptr || sample->getAudio().getNumSamples() == 0 || sample->getAudio().getNumChannels() == 0)
        return std::nullopt;

    // From the root override when it is set, else from the sample's own root; each parameter
    // read once, so the shift and the target note agree.
    const int rootOverride = (int) getParameterValue (ParamID::rootOvrd);
    const int root = rootOverride >= 0 ? rootOverride : sample->rootNote;
    if (root < 0)
        return std::nullopt;
    const int targetNote = getTargetMidiNote();
    // The detected frequency belongs to this sample only while the published root is its own.
    const float detectedHz = rootFrequency.load();
    const bool detected = rootOverride < 0 && rootNote.load() == sample->rootNote && detectedHz > 0.0f;
    const double outputHz = Retune::outputPitch (detected ? (double) detectedHz : 0.0, Retune::speedRatio (targetNote - root),
                                                 targetNote);
    return TunedExport { std::move (sample), targetNote - root, targetNote, outputHz };
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TarvikTunerAudioProcessor(); }
