/*
 * Runs one export on a background thread and keeps its outcome under a lock.
 */
#include "plugin/PluginProcessor.h"

TarvikTunerAudioProcessor::ExportThread::ExportThread (TarvikTunerAudioProcessor& processor, const juce::File& file)
    : juce::Thread ("TarvikExport"),
      owner (processor),
      target (file)
{
}

TarvikTunerAudioProcessor::ExportThread::~ExportThread() { stopAndWait(); }

void TarvikTunerAudioProcessor::ExportThread::stopAndWait()
{
    signalThreadShouldExit();
    // -1 waits without limit, so run() has ended before the members it uses are destroyed.
    waitForThreadToExit (-1);
}

void TarvikTunerAudioProcessor::ExportThread::run()
{
    // Runs before the lock is taken, so getResult() never waits for the export.
    auto outcome = owner.exportTunedTo (target);
    const juce::ScopedLock lock (resultLock);
    result = std::move (outcome);
}

juce::Result TarvikTunerAudioProcessor::ExportThread::getResult() const
{
    const juce::ScopedLock lock (resultLock);
    return result;
}
