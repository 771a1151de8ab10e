#pragma once

#include "DSPProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The one decoded sample the sampler plays, its rate and its root note.
//
// The loader replaces the sample while voices may be rendering. The voices hold dataLock
// for the block they render but only ever try it, so the audio thread never waits; the
// loader takes it just long enough to swap buffers and frees the old one after releasing it.
class TarvikSamplerSound : public juce::SynthesiserSound
{
public:
    ~TarvikSamplerSound() override = default;

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }

    // Loader side: not ready, swap, ready, root. The previous buffer ends up in newData,
    // so the caller frees it, off the audio thread.
    void replaceSample (juce::AudioBuffer<float>& newData, double newSampleRate, int newRootNote);

    // A copy of the current sample taken under the lock (message thread); false if none.
    bool copySample (juce::AudioBuffer<float>& destination, double& sampleRate) const;

    std::atomic<int> rootNote { -1 };
    juce::AudioBuffer<float> sampleData;
    double sourceSampleRate = 44100.0;
    std::atomic<bool> ready { false };

    // Guards sampleData and sourceSampleRate; see the class comment.
    mutable juce::SpinLock dataLock;

    using Ptr = juce::ReferenceCountedObjectPtr<TarvikSamplerSound>;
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
    void updateCoefficients() noexcept;
    float advanceEnvelope (float sustain) noexcept;
    void refreshRatioInputsForBlock (const TarvikSamplerSound&) noexcept;
    double currentRatio (const TarvikSamplerSound&) noexcept;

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
