#pragma once

#include "plugin/PluginProcessor.h"

#include <thread>

// Drives a processor as a host would: prepared, fed blocks, and waited on while it loads.
struct ProcessorRig
{
    explicit ProcessorRig (double sampleRate = 48000.0, int blockSize = 512) : blockSize (blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);
    }

    juce::AudioBuffer<float> block (juce::MidiBuffer midi = {}, int numSamples = -1)
    {
        juce::AudioBuffer<float> audio (2, numSamples < 0 ? blockSize : numSamples);
        processor.processBlock (audio, midi);
        return audio;
    }

    // Waits for the loader to finish, then runs one block so that its result is published.
    void loadAndPublish (const juce::File& file)
    {
        processor.loadSampleFromFile (file);
        waitForLoader();
        block();
    }

    void waitForLoader()
    {
        while (processor.loadingThread != nullptr && processor.loadingThread->isThreadRunning())
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    TarvikTunerAudioProcessor processor;
    int blockSize;
};
