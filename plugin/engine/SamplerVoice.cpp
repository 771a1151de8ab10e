#include "plugin/engine/SamplerVoice.h"

#include <algorithm>
#include <cmath>

LoadedSample::LoadedSample (std::shared_ptr<const juce::AudioBuffer<float>> sharedAudio, double rate, int root)
    : sampleRate (rate),
      rootNote (root),
      audio (std::move (sharedAudio))
{
    jassert (audio != nullptr);
}

LoadedSample::Ptr LoadedSample::withRootNote (int newRootNote) const { return new LoadedSample (audio, sampleRate, newRootNote); }

//==============================================================================
TarvikSamplerSound::TarvikSamplerSound() = default;
TarvikSamplerSound::~TarvikSamplerSound() = default;

TarvikSamplerSound::ScopedRead::ScopedRead (const TarvikSamplerSound& s) noexcept
    : sound (s),
      ticket (s.readsStarted.fetch_add (1) + 1),
      sample (s.live.load())
{
    // The reads must not overlap (see the class comment): the one before has finished.
    jassert (s.readsFinished.load() == ticket - 1);
}

TarvikSamplerSound::ScopedRead::~ScopedRead() noexcept { sound.readsFinished.store (ticket); }

void TarvikSamplerSound::publish (LoadedSample::Ptr next)
{
    // Room for the retired sample first: once live points at next, nothing may fail before
    // current holds it, or a throw would free the sample the voices are about to read.
    if (current != nullptr)
        retired.reserve (retired.size() + 1);

    // A read that loaded the old pointer took its ticket before this exchange, so its ticket
    // is at most the count read after it.
    live.store (next.get());
    if (current != nullptr)
        retired.push_back ({ current, readsStarted.load() });
    current = std::move (next);
}

void TarvikSamplerSound::freeRetired()
{
    const auto finished = readsFinished.load();
    retired.erase (
        std::remove_if (retired.begin(), retired.end(), [finished] (const Retired& r) { return r.lastPossibleRead <= finished; }),
        retired.end());
}

void TarvikSamplerSound::replaceSample (juce::AudioBuffer<float> newData, double newSampleRate, int newRootNote)
{
    LoadedSample::Ptr next (
        new LoadedSample (std::make_shared<const juce::AudioBuffer<float>> (std::move (newData)), newSampleRate, newRootNote));
    const juce::ScopedLock lock (publishLock);
    ready.store (false);
    publish (next);
    ready.store (true);
    rootNote.store (newRootNote);

    // No waiting for a block a voice may still be rendering from the replaced sample: that
    // one is freed by a later publication or with the sound, and the loader (and whoever
    // waits for it) goes on at once.
    freeRetired();
}

void TarvikSamplerSound::setRootNote (int newRootNote)
{
    const juce::ScopedLock lock (publishLock);
    if (current != nullptr && current->rootNote != newRootNote)
        publish (current->withRootNote (newRootNote));
    rootNote.store (newRootNote);
    freeRetired();
}

LoadedSample::Ptr TarvikSamplerSound::getSample() const
{
    const juce::ScopedLock lock (publishLock);
    return current;
}

//==============================================================================
TarvikSamplerVoice::TarvikSamplerVoice() = default;

bool TarvikSamplerVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<TarvikSamplerSound*> (sound) != nullptr;
}

double TarvikSamplerVoice::playbackRatio (double pitch, double bend, float fineCents, int root, double sourceSampleRate,
                                          double outputSampleRate) noexcept
{
    const double rateRatio = sourceSampleRate / outputSampleRate;
    if (root < 0)
        return rateRatio;
    return std::pow (2.0, (pitch + bend + (double) fineCents / 100.0 - (double) root) / 12.0) * rateRatio;
}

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
    if (samplerSound == nullptr || ! samplerSound->hasSample())
        return;

    noteVelocity = velocity;
    notePitch = midiNoteNumber;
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
            if (envelopeLevel >= 1.0f)
            {
                envelopeLevel = 1.0f;
                envelopeStage = EnvelopeStage::decay;
            }
            return envelopeLevel;

        case EnvelopeStage::decay:
            envelopeLevel = envelopeLevel * decayCoeff + (1.0f - decayCoeff) * sustain;
            if (std::abs (envelopeLevel - sustain) < 0.001f)
                envelopeStage = EnvelopeStage::sustain;
            return envelopeLevel;

        case EnvelopeStage::sustain:
            // Follows the parameter; the release starts from the stored level instead.
            return sustain;

        case EnvelopeStage::release:
            envelopeLevel *= releaseCoeff;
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

void TarvikSamplerVoice::refreshRatioInputsForBlock (const LoadedSample& sample) noexcept
{
    // Note, wheel and rates only change between rendered blocks (the synthesiser splits its
    // blocks at MIDI events); any change forces the next sample to recompute the ratio.
    const double sourceRate = sample.sampleRate, outputRate = getSampleRate();
    if (cachedInputs.notePitch != notePitch || cachedInputs.bend != pitchBendSemitones || cachedInputs.sourceRate != sourceRate
        || cachedInputs.outputRate != outputRate)
    {
        cachedInputs = { notePitch, pitchBendSemitones, 0.0f, invalidRoot, sourceRate, outputRate };
    }
}

inline double TarvikSamplerVoice::currentRatio (const LoadedSample& sample) noexcept
{
    // Fine tune and the override can change at any moment from other threads: read per
    // sample, and compute 2^x again only when one of them differs from the cached inputs.
    // The sample's own root is fixed for the block.
    const float fine = fineTuneCents.load (std::memory_order_relaxed);
    const int overrideNote = rootOverride.load (std::memory_order_relaxed);
    const int root = overrideNote >= 0 ? overrideNote : sample.rootNote;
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
    if (sound == nullptr)
        return;

    // The sample published when this block starts, whatever is published meanwhile.
    const TarvikSamplerSound::ScopedRead read (*sound);
    const auto* sample = read.get();
    if (sample == nullptr)
        return;

    const auto& data = sample->getAudio();
    if (data.getNumSamples() == 0 || data.getNumChannels() == 0 || ! (getSampleRate() > 0.0) || renderBuffer.getNumSamples() == 0)
        return;

    updateCoefficients();
    const BlockSettings settings { driveAmount.load (std::memory_order_relaxed), outputGain.load (std::memory_order_relaxed),
                                   sustainLevel.load (std::memory_order_relaxed) };
    refreshRatioInputsForBlock (*sample);

    // A host block longer than the scratch buffer prepared for it is rendered in pieces that
    // fit, rather than growing the buffer here: that would allocate on the audio thread. The
    // envelope, the read position and the drive stage's filters carry on across the pieces,
    // so the sound is the same as from one piece.
    const int chunk = renderBuffer.getNumSamples();
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (chunk, numSamples - done);
        const bool sounding = renderChunk (outputBuffer, startSample + done, count, *sample, settings);
        done += count;
        if (! sounding)
            break;
    }

    if (envelopeStage == EnvelopeStage::idle)
        clearCurrentNote();
}

bool TarvikSamplerVoice::renderChunk (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples,
                                      const LoadedSample& sample, const BlockSettings& settings)
{
    const auto& data = sample.getAudio();
    const int length = data.getNumSamples();
    const int sourceChannels = data.getNumChannels();

    const int channels = std::min (renderBuffer.getNumChannels(), outputBuffer.getNumChannels());
    for (int k = 0; k < channels; ++k)
        renderBuffer.clear (k, 0, numSamples);

    const float* source[2] { data.getReadPointer (0), data.getReadPointer (sourceChannels > 1 ? 1 : 0) };
    float* render[2] { renderBuffer.getWritePointer (0), renderBuffer.getWritePointer (channels > 1 ? 1 : 0) };

    for (int i = 0; i < numSamples; ++i)
    {
        const double ratio = currentRatio (sample);
        const float env = advanceEnvelope (settings.sustain);

        if (channels > 0)
        {
            const int idx = (int) readPosition;
            const float frac = (float) (readPosition - idx);
            const float amplitude = env * noteVelocity;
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

        // Past the end there is only silence to read, so the position stops there rather
        // than growing through a long release until it no longer fits an int.
        if (readPosition < length)
            readPosition += ratio;

        if (readPosition >= length && envelopeStage != EnvelopeStage::release && envelopeStage != EnvelopeStage::idle)
            envelopeStage = EnvelopeStage::release;

        if (envelopeStage == EnvelopeStage::idle)
        {
            for (int k = 0; k < channels; ++k)
                renderBuffer.clear (k, i + 1, numSamples - i - 1);
            break;
        }
    }

    juce::AudioBuffer<float> rendered (renderBuffer.getArrayOfWritePointers(), channels, numSamples);
    dsp.process (rendered, settings.drive, settings.gain);

    for (int k = 0; k < channels; ++k)
        outputBuffer.addFrom (k, startSample, renderBuffer, k, 0, numSamples);

    return envelopeStage != EnvelopeStage::idle;
}
