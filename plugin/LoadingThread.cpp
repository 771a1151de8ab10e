#include "plugin/PluginProcessor.h"

#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"

#include <algorithm>
#include <mutex>

namespace
{
// Loaders left behind, each kept until its thread has ended. Never destroyed: a loader still
// stuck when the program exits must not hold up its exit.
struct AbandonedLoaders
{
    std::mutex lock;
    std::vector<std::unique_ptr<TarvikTunerAudioProcessor::LoadingThread>> loaders;

    // Deletes the loaders whose threads have ended; the caller holds lock.
    void deleteEnded()
    {
        loaders.erase (std::remove_if (loaders.begin(), loaders.end(), [] (const auto& l) { return ! l->isThreadRunning(); }),
                       loaders.end());
    }
};

AbandonedLoaders& abandonedLoaders()
{
    static auto* abandoned = new AbandonedLoaders();
    return *abandoned;
}
} // namespace

TarvikTunerAudioProcessor::LoadingThread::LoadingThread (TarvikTunerAudioProcessor& processor, const juce::File& file)
    : juce::Thread ("TarvikLoader"),
      owner (&processor),
      fileToLoad (file)
{
}

// The thread has ended by now (the processor stops it or abandons it first); this only joins it.
TarvikTunerAudioProcessor::LoadingThread::~LoadingThread() { stopThread (-1); }

bool TarvikTunerAudioProcessor::LoadingThread::stopWithin (int timeoutMs)
{
    signalThreadShouldExit();
    if (waitForThreadToExit (timeoutMs))
        return true;

    // Waits only while the thread is writing its results: copies, no file access.
    const std::lock_guard<std::mutex> hold (ownerLock);
    owner = nullptr;
    return false;
}

void TarvikTunerAudioProcessor::LoadingThread::abandon (std::unique_ptr<LoadingThread> loader)
{
    auto& abandoned = abandonedLoaders();
    const std::lock_guard<std::mutex> hold (abandoned.lock);
    abandoned.deleteEnded();
    if (loader != nullptr)
        abandoned.loaders.push_back (std::move (loader));
}

int TarvikTunerAudioProcessor::LoadingThread::abandonedStillRunning()
{
    auto& abandoned = abandonedLoaders();
    const std::lock_guard<std::mutex> hold (abandoned.lock);
    abandoned.deleteEnded();
    return (int) abandoned.loaders.size();
}

void TarvikTunerAudioProcessor::LoadingThread::run()
{
    DecodedSample decoded;
    const auto outcome = SampleAnalysis::decodeAndAnalyse (fileToLoad, decoded, [this] { return threadShouldExit(); });
    if (outcome == DecodeOutcome::cancelled)
        return;

    // Held to the end: the processor cannot cut this loader off, nor go, while it writes.
    const std::lock_guard<std::mutex> hold (ownerLock);
    if (owner == nullptr || threadShouldExit())
        return;
    auto& processor = *owner;

    if (outcome == DecodeOutcome::decoded)
    {
        const auto& pitch = decoded.pitch;
        // The sound frees the sample it replaces here, not on the audio thread.
        if (processor.samplerSound != nullptr)
            processor.samplerSound->replaceSample (decoded.audio, decoded.sampleRate,
                                                   SampleAnalysis::hasReading (pitch) ? pitch.note : -1);
        processor.sampleBuffer = std::move (decoded.audio);
        processor.sampleName = fileToLoad.getFileNameWithoutExtension();
        const juce::SpinLock::ScopedLockType lock (processor.pendingLock);
        processor.pendingFrequency = pitch.frequency;
        processor.pendingNote = pitch.note;
        processor.pendingNoteName = pitch.noteName;
        processor.pendingPitchFound = SampleAnalysis::hasReading (pitch);
        processor.pendingPitchClear = SampleAnalysis::isClearReading (pitch);
        processor.pendingReason = SampleAnalysis::isClearReading (pitch) ? UnclearReason {} : pitch.reason;
        processor.pendingSampleLoaded = true;
        processor.pendingFromFailedLoad = false;
    }
    else
    {
        // An unreadable file keeps the previous record and sample; publishing it ends the load.
        const juce::SpinLock::ScopedLockType lock (processor.pendingLock);
        processor.pendingFromFailedLoad = true;
    }

    processor.resultsReady.store (true);
    processor.isLoading.store (false);
}
