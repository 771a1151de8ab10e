#pragma once

#include "plugin/engine/DSPProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

// One decoded sample as it is handed to the sampler: the audio, its rate and its root note,
// never changed once made. A new root is a new object that shares the same audio, so whoever
// holds one (a voice for a block, an export for its whole render) always sees a sample and
// the root that belongs to it.
class LoadedSample : public juce::ReferenceCountedObject
{
public:
    LoadedSample (std::shared_ptr<const juce::AudioBuffer<float>> audio, double sampleRate, int rootNote);

    const juce::AudioBuffer<float>& getAudio() const noexcept { return *audio; }

    // The same audio with another root.
    juce::ReferenceCountedObjectPtr<LoadedSample> withRootNote (int newRootNote) const;

    const double sampleRate;
    const int rootNote; // -1 = none

    using Ptr = juce::ReferenceCountedObjectPtr<LoadedSample>;

private:
    const std::shared_ptr<const juce::AudioBuffer<float>> audio;

    JUCE_DECLARE_NON_COPYABLE (LoadedSample)
};

// The one sound of the sampler: the sample that is published now.
//
// A new sample replaces the old one with a single atomic exchange, so a voice never waits
// and never skips a block for it. A voice reads the sample only inside a ScopedRead, which
// counts the reads the audio thread has started and finished; a replaced sample is kept until
// every read that could have seen it has finished, and then freed by a publishing thread,
// never by the audio thread. The voices of one synthesiser render one after another, so
// those reads never overlap, which the counting relies on.
class TarvikSamplerSound : public juce::SynthesiserSound
{
public:
    TarvikSamplerSound();
    ~TarvikSamplerSound() override;

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }

    // Publishes a new sample (any thread but the audio thread), with the visible effects in
    // the order not ready, replace, ready, root. Then frees the samples it replaced that no
    // voice can be reading, without waiting; one still in use is freed by a later
    // publication or with the sound.
    void replaceSample (juce::AudioBuffer<float> newData, double newSampleRate, int newRootNote);

    // Gives the current sample another root (any thread but the audio thread). Without a
    // sample only the visible root changes, until the next sample brings its own.
    void setRootNote (int newRootNote);

    // The current sample, kept alive for as long as the caller holds it; null before the
    // first. Not for the audio thread: dropping the last reference frees the audio.
    LoadedSample::Ptr getSample() const;

    // Whether a sample has been published; safe on the audio thread.
    bool hasSample() const noexcept { return live.load() != nullptr; }

    // The audio thread's access to the current sample for one block.
    class ScopedRead
    {
    public:
        explicit ScopedRead (const TarvikSamplerSound& sound) noexcept;
        ~ScopedRead() noexcept;

        const LoadedSample* get() const noexcept { return sample; }

    private:
        const TarvikSamplerSound& sound;
        juce::uint64 ticket;
        const LoadedSample* sample;

        JUCE_DECLARE_NON_COPYABLE (ScopedRead)
    };

    // Visible state for the window and tests; the voices and the export use the sample's own.
    std::atomic<int> rootNote { -1 };
    std::atomic<bool> ready { false };

    using Ptr = juce::ReferenceCountedObjectPtr<TarvikSamplerSound>;

private:
    // Called with publishLock held.
    void publish (LoadedSample::Ptr next);
    void freeRetired();

    std::atomic<LoadedSample*> live { nullptr };
    mutable std::atomic<juce::uint64> readsStarted { 0 }, readsFinished { 0 };

    // Guards the writers' side: current, retired and the order of the visible effects.
    juce::CriticalSection publishLock;
    LoadedSample::Ptr current;

    struct Retired
    {
        LoadedSample::Ptr sample;
        juce::uint64 lastPossibleRead; // the highest read ticket that may have seen it
    };
    std::vector<Retired> retired;

    JUCE_DECLARE_NON_COPYABLE (TarvikSamplerSound)
};

class TarvikSamplerVoice : public juce::SynthesiserVoice
{
public:
    enum class EnvelopeStage
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4
    };

    TarvikSamplerVoice();
    ~TarvikSamplerVoice() override = default;

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Sizes the scratch buffer and silences the voice; called from prepareToPlay.
    void prepare (int numChannels, int blockSize);

    // Written by the processor's parameter listener from any thread; read on the audio thread.
    std::atomic<float> attackTime { 0.01f };
    std::atomic<float> decayTime { 0.1f };
    std::atomic<float> sustainLevel { 0.8f };
    std::atomic<float> releaseTime { 0.5f };
    std::atomic<float> driveAmount { 0.0f };
    std::atomic<float> outputGain { 1.0f };
    std::atomic<float> fineTuneCents { 0.0f };
    std::atomic<int> rootOverride { -1 };

    EnvelopeStage getEnvelopeStage() const noexcept { return envelopeStage; }
    float getEnvelopeLevel() const noexcept { return envelopeLevel; }
    double getReadPosition() const noexcept { return readPosition; }

    // Playback speed in source samples per output sample. root < 0 plays untransposed.
    static double playbackRatio (double notePitch, double pitchBendSemitones, float fineTuneCents, int root,
                                 double sourceSampleRate, double outputSampleRate) noexcept;

    // Per-sample envelope coefficient for a stage time.
    static float envelopeCoefficient (float seconds, double sampleRate) noexcept;

private:
    // What a block reads from the parameters once, at its start.
    struct BlockSettings
    {
        float drive, gain, sustain;
    };

    // Renders and adds at most the scratch buffer's length; false once the voice went idle.
    bool renderChunk (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, const LoadedSample& sample,
                      const BlockSettings& settings);
    void updateCoefficients() noexcept;
    float advanceEnvelope (float sustain) noexcept;
    void refreshRatioInputsForBlock (const LoadedSample&) noexcept;
    double currentRatio (const LoadedSample&) noexcept;

    EnvelopeStage envelopeStage = EnvelopeStage::idle;
    float envelopeLevel = 0.0f;
    float attackCoeff = 0.0f, decayCoeff = 0.0f, releaseCoeff = 0.0f;
    double readPosition = 0.0;
    double notePitch = 60.0;
    double pitchBendSemitones = 0.0;
    float noteVelocity = 1.0f;
    DSPProcessor dsp;
    juce::AudioBuffer<float> renderBuffer { 2, 4096 };

    // 2^x once per change of its inputs rather than once per sample.
    static constexpr int invalidRoot = -1000;
    struct RatioInputs
    {
        double notePitch, bend;
        float fine;
        int root;
        double sourceRate, outputRate;
    };
    RatioInputs cachedInputs { -1.0, 0.0, 0.0f, invalidRoot, 0.0, 0.0 };
    double cachedRatio = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvikSamplerVoice)
};
