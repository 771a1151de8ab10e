/*
 * Plays one decoded sample as a synthesiser voice, repitched by linear interpolation, shaped by an
 * envelope, passed through the voice's dsp and added to the output. The sound object owns the
 * audio and its rate behind a spin lock: the loader waits for that lock, while a rendering voice
 * only tries it. Notes set the envelope stage and read position, and renderNextBlock advances both
 * sample by sample. A voice allowed to tail off gives up its note once the envelope runs down to
 * idle. Parameters arrive through atomics, so they can change during a note.
 */
#include "SamplerVoice.h"

#include <cmath>

// The old audio ends up in the caller's buffer, so its memory is freed after the lock is released.
// Data and rate change under one lock, so no block can pair the new samples with the old rate.
void TarvikSamplerSound::replaceSample (juce::AudioBuffer<float>& newData, double newSampleRate, int newRootNote)
{
    // Turns voices and copySample away while the swap is under way.
    ready.store (false);
    {
        // Waits at most for the one block a voice may be rendering from the old data.
        const juce::SpinLock::ScopedLockType lock (dataLock);
        std::swap (sampleData, newData);
        sourceSampleRate = newSampleRate;
    }
    ready.store (true);
    rootNote.store (newRootNote);
}

// Holds the lock for the whole copy, and a voice that tries to render meanwhile skips its block.
// On false, both output arguments are left as they were.
bool TarvikSamplerSound::copySample (juce::AudioBuffer<float>& destination, double& sampleRate) const
{
    const juce::SpinLock::ScopedLockType lock (dataLock);
    if (! ready.load() || sampleData.getNumSamples() == 0 || sampleData.getNumChannels() == 0)
        return false;
    destination.makeCopyOf (sampleData);
    sampleRate = sourceSampleRate;
    return true;
}

//==============================================================================
TarvikSamplerVoice::TarvikSamplerVoice() = default;

bool TarvikSamplerVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<TarvikSamplerSound*> (sound) != nullptr;
}

// Source samples to advance per output sample. Note 72 on root 60 with 44100 Hz audio at 48000 Hz
// gives 2 * 0.91875 = 1.8375. A negative root means no known pitch: the sample plays at its own
// pitch, and note, bend and fine tune are ignored.
double TarvikSamplerVoice::playbackRatio (double pitch, double bend, float fineCents, int root,
                                          double sourceSampleRate, double outputSampleRate) noexcept
{
    const double rateRatio = sourceSampleRate / outputSampleRate;
    if (root < 0)
        return rateRatio;
    return std::pow (2.0, (pitch + bend + (double) fineCents / 100.0 - (double) root) / 12.0) * rateRatio;
}

// The time is a time constant: after it, the distance to the target has shrunk to 1/e, about 37%.
// 10 ms at 48000 Hz is 480 samples and gives about 0.9979. The 1 ms floor keeps a zero time from
// dividing by zero.
float TarvikSamplerVoice::envelopeCoefficient (float seconds, double sampleRate) noexcept
{
    const double samples = (double) std::max (seconds, 0.001f) * sampleRate;
    return std::exp (-1.0f / (float) samples);
}

void TarvikSamplerVoice::updateCoefficients() noexcept
{
    const double sr = getSampleRate();
    attackCoeff = envelopeCoefficient (attackTime.load (std::memory_order_relaxed), sr);
    decayCoeff = envelopeCoefficient (decayTime.load (std::memory_order_relaxed), sr);
    releaseCoeff = envelopeCoefficient (releaseTime.load (std::memory_order_relaxed), sr);
}

void TarvikSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                                    int currentPitchWheelPosition)
{
    auto* samplerSound = dynamic_cast<TarvikSamplerSound*> (sound);
    if (samplerSound == nullptr || ! samplerSound->ready.load())
        return;

    noteVelocity = velocity;
    notePitch = midiNoteNumber;
    // Maps the 14-bit wheel to two semitones either way: 0 gives -2, the centre 8192 gives 0.
    pitchBendSemitones = (currentPitchWheelPosition - 8192) / 8192.0 * 2.0;
    readPosition = 0.0;

    if (getSampleRate() > 0.0)
        updateCoefficients();

    // Not reset: a voice that is still sounding attacks from where it is.
    envelopeStage = EnvelopeStage::attack;
}

void TarvikSamplerVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // The note is kept here; renderNextBlock clears it when the release has faded out.
        if (envelopeStage != EnvelopeStage::idle)
            envelopeStage = EnvelopeStage::release;
        return;
    }

    envelopeStage = EnvelopeStage::idle;
    envelopeLevel = 0.0f;
    readPosition = 0.0;
    clearCurrentNote();
}

void TarvikSamplerVoice::pitchWheelMoved (int newPitchWheelValue)
{
    pitchBendSemitones = (newPitchWheelValue - 8192) / 8192.0 * 2.0;
}

void TarvikSamplerVoice::prepare (int numChannels, int blockSize)
{
    // Sizing the buffer here spares renderNextBlock a resize for blocks up to blockSize.
    if (renderBuffer.getNumChannels() != numChannels || renderBuffer.getNumSamples() != blockSize)
        renderBuffer.setSize (numChannels, blockSize, false, false, false);
    dsp.prepare (2);
    envelopeStage = EnvelopeStage::idle;
    envelopeLevel = 0.0f;
    readPosition = 0.0;
}

float TarvikSamplerVoice::advanceEnvelope (float sustain) noexcept
{
    switch (envelopeStage)
    {
        case EnvelopeStage::attack:
            // Aims above 1 so that the level reaches 1 in finite time.
            envelopeLevel = envelopeLevel * attackCoeff + (1.0f - attackCoeff) * 1.2f;
            // From silence the level gets here after ln 6, about 1.8, time constants, so a 100 ms
            // attack takes about 180 ms.
            if (envelopeLevel >= 1.0f)
            {
                envelopeLevel = 1.0f;
                envelopeStage = EnvelopeStage::decay;
            }
            return envelopeLevel;

        case EnvelopeStage::decay:
            envelopeLevel = envelopeLevel * decayCoeff + (1.0f - decayCoeff) * sustain;
            // The level only creeps towards sustain, so a small distance ends the stage. From 1
            // down to 0.5 that takes about 6.2 time constants.
            if (std::abs (envelopeLevel - sustain) < 0.001f)
                envelopeStage = EnvelopeStage::sustain;
            return envelopeLevel;

        case EnvelopeStage::sustain:
            // Follows the parameter; the release starts from the stored level instead.
            return sustain;

        case EnvelopeStage::release:
            envelopeLevel *= releaseCoeff;
            // This is -100 dB. From full level it takes about 11.5 time constants, so a release of
            // 0.2 s lasts about 2.3 s.
            if (envelopeLevel < 0.00001f)
            {
                envelopeStage = EnvelopeStage::idle;
                return 0.0f;
            }
            return envelopeLevel;

        case EnvelopeStage::idle:
        default:
            return 0.0f;
    }
}

void TarvikSamplerVoice::refreshRatioInputsForBlock (const TarvikSamplerSound& sound) noexcept
{
    // Note, wheel and rates only change between rendered blocks (the synthesiser splits its
    // blocks at MIDI events); any change forces the next sample to recompute the ratio.
    const double sourceRate = sound.sourceSampleRate, outputRate = getSampleRate();
    if (cachedInputs.notePitch != notePitch || cachedInputs.bend != pitchBendSemitones
        || cachedInputs.sourceRate != sourceRate || cachedInputs.outputRate != outputRate)
    {
        // The fine tune of 0 may equal the current one, so it is invalidRoot that makes
        // currentRatio recompute.
        cachedInputs = { notePitch, pitchBendSemitones, 0.0f, invalidRoot, sourceRate, outputRate };
    }
}

inline double TarvikSamplerVoice::currentRatio (const TarvikSamplerSound& sound) noexcept
{
    // Fine tune and the roots can change at any moment from other threads: read per sample,
    // and compute 2^x again only when one of them differs from the cached inputs.
    const float fine = fineTuneCents.load (std::memory_order_relaxed);
    const int overrideNote = rootOverride.load (std::memory_order_relaxed);
    // An override of 0 or more wins over the sound's own root.
    const int root = overrideNote >= 0 ? overrideNote : sound.rootNote.load (std::memory_order_relaxed);
    if (fine != cachedInputs.fine || root != cachedInputs.root)
    {
        cachedInputs.fine = fine;
        cachedInputs.root = root;
        cachedRatio = playbackRatio (cachedInputs.notePitch, cachedInputs.bend, fine, root, cachedInputs.sourceRate,
                                     cachedInputs.outputRate);
    }
    return cachedRatio;
}

void TarvikSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (envelopeStage == EnvelopeStage::idle || numSamples <= 0)
        return;

    auto* sound = dynamic_cast<TarvikSamplerSound*> (getCurrentlyPlayingSound().get());
    if (sound == nullptr || ! sound->ready.load())
        return;

    // Held for the whole block; if the loader is swapping right now, this block stays silent.
    const juce::SpinLock::ScopedTryLockType dataLock (sound->dataLock);
    // Neither the envelope nor the read position has moved, so the note continues from the same
    // point in the next block.
    if (! dataLock.isLocked())
        return;

    const auto& data = sound->sampleData;
    const int length = data.getNumSamples();
    const int sourceChannels = data.getNumChannels();
    if (length == 0 || sourceChannels == 0 || ! (getSampleRate() > 0.0))
        return;

    if (renderBuffer.getNumSamples() < numSamples)
        renderBuffer.setSize (std::max (outputBuffer.getNumChannels(), 2), numSamples, false, false, false);

    updateCoefficients();
    const float drive = driveAmount.load (std::memory_order_relaxed);
    const float gain = outputGain.load (std::memory_order_relaxed);
    const float sustain = sustainLevel.load (std::memory_order_relaxed);
    // Reads the sound's rate, so it has to run while the data lock is held.
    refreshRatioInputsForBlock (*sound);

    const int channels = std::min (renderBuffer.getNumChannels(), outputBuffer.getNumChannels());
    for (int k = 0; k < channels; ++k)
        renderBuffer.clear (k, 0, numSamples);

    // A mono sample feeds both output channels.
    const float* source[2] { data.getReadPointer (0), data.getReadPointer (sourceChannels > 1 ? 1 : 0) };
    float* render[2] { renderBuffer.getWritePointer (0), renderBuffer.getWritePointer (channels > 1 ? 1 : 0) };

    for (int i = 0; i < numSamples; ++i)
    {
        const double ratio = currentRatio (*sound);
        const float env = advanceEnvelope (sustain);

        if (channels > 0)
        {
            const int idx = (int) readPosition;
            const float frac = (float) (readPosition - idx);
            const float amplitude = env * noteVelocity;
            // Interpolation needs the next sample too. At position 10.25 the result is src[10]
            // plus a quarter of the step to src[11]; on the last sample the missing neighbour
            // counts as 0.
            const bool inside = idx >= 0 && idx + 1 < length;
            for (int k = 0; k < std::min (channels, 2); ++k)
            {
                const float* src = source[k];
                float s0, s1;
                if (inside)
                {
                    s0 = src[idx];
                    s1 = src[idx + 1];
                }
                else
                {
                    s0 = (idx >= 0 && idx < length) ? src[idx] : 0.0f;
                    s1 = (idx + 1 >= 0 && idx + 1 < length) ? src[idx + 1] : 0.0f;
                }
                render[k][i] = (s0 + (s1 - s0) * frac) * amplitude;
            }
            // Samples have at most two channels; further output channels take the first.
            for (int k = 2; k < channels; ++k)
                renderBuffer.setSample (k, i, render[0][i]);
        }

        readPosition += ratio;

        // Past the end the source reads as zeros, and the release lets the voice run out. Without
        // the idle check, a voice that has just finished would be put back into release and miss
        // the exit below.
        if (readPosition >= length && envelopeStage != EnvelopeStage::release && envelopeStage != EnvelopeStage::idle)
            envelopeStage = EnvelopeStage::release;

        if (envelopeStage == EnvelopeStage::idle)
        {
            for (int k = 0; k < channels; ++k)
                renderBuffer.clear (k, i + 1, numSamples - i - 1);
            break;
        }
    }

    // Refers to renderBuffer's memory without copying, limited to this block's length because the
    // buffer may be longer.
    juce::AudioBuffer<float> rendered (renderBuffer.getArrayOfWritePointers(), channels, numSamples);
    dsp.process (rendered, drive, gain);

    // Added, not copied, since the output may already hold other voices.
    for (int k = 0; k < channels; ++k)
        outputBuffer.addFrom (k, startSample, renderBuffer, k, 0, numSamples);

    if (envelopeStage == EnvelopeStage::idle)
        clearCurrentNote();
}
