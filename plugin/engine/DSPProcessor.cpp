#include "plugin/engine/DSPProcessor.h"

#include <cmath>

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

        // The shaper has no memory, so it runs as its own pass, which the compiler can
        // vectorise; the results are the same as shaping inside the filter loop.
        if (driven)
            for (int c = 0; c < channels; ++c)
            {
                float* data = buffer.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    data[i] = shape (data[i] * inputGain);
            }

        // Both paths share the state slots, so a switch between them differences the first
        // new sample against the other path's last value. The two channels' recurrences run
        // in one loop so that the processor overlaps their latency.
        float* left = buffer.getWritePointer (0);
        float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
        float xl = prevInput[0], yl = prevOutput[0];
        float xr = prevInput[1], yr = prevOutput[1];
        if (right != nullptr)
        {
            for (int i = 0; i < n; ++i)
            {
                const float inL = left[i], inR = right[i];
                const float outL = dcBlockerPole * yl + (inL - xl);
                const float outR = dcBlockerPole * yr + (inR - xr);
                left[i] = outL * gain;
                right[i] = outR * gain;
                xl = inL;
                yl = outL;
                xr = inR;
                yr = outR;
            }
            prevInput[1] = xr;
            prevOutput[1] = yr;
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const float in = left[i];
                const float out = dcBlockerPole * yl + (in - xl);
                left[i] = out * gain;
                xl = in;
                yl = out;
            }
        }
        prevInput[0] = xl;
        prevOutput[0] = yl;

        // A non-finite input would stay in the recurrence for good, through every later note
        // and sample; the block that carried it is lost, the ones after it are not.
        for (int c = 0; c < 2; ++c)
            if (! (std::isfinite (prevInput[c]) && std::isfinite (prevOutput[c])))
                prevInput[c] = prevOutput[c] = 0.0f;
    }

    // getWritePointer already marks the buffer as not clear; kept explicit for the n == 0 case.
    if (n <= 0)
        buffer.getWritePointer (0);
}
