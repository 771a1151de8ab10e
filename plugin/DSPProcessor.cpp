#include "DSPProcessor.h"

void DSPProcessor::prepare (int channels)
{
    numChannels = juce::jlimit (0, 2, channels);
    prevInput[0] = prevInput[1] = 0.0f;
    prevOutput[0] = prevOutput[1] = 0.0f;
}

void DSPProcessor::process (juce::AudioBuffer<float>& buffer, float drive, float gain)
{
    juce::ScopedNoDenormals noDenormals;

    const int channels = std::min (numChannels, buffer.getNumChannels());
    if (channels <= 0)
        return;

    const int n = buffer.getNumSamples();
    if (n > 0)
    {
        const bool driven = drive > bypassDrive;
        const float inputGain = 1.0f + 3.0f * drive;

        for (int c = 0; c < channels; ++c)
        {
            float* data = buffer.getWritePointer (c);
            float x1 = prevInput[c];
            float y1 = prevOutput[c];

            // Both paths share the state slots, so a switch between them differences the
            // first new sample against the other path's last value.
            for (int i = 0; i < n; ++i)
            {
                const float x = driven ? shape (data[i] * inputGain) : data[i];
                const float y = dcBlockerPole * y1 + (x - x1);
                data[i] = y * gain;
                x1 = x;
                y1 = y;
            }

            prevInput[c] = x1;
            prevOutput[c] = y1;
        }
    }

    // getWritePointer already marks the buffer as not clear; kept explicit for the n == 0 case.
    if (n <= 0)
        buffer.getWritePointer (0);
}
