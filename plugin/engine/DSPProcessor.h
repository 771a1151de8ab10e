#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The last step of every voice: soft clipper with adjustable drive, DC blocker, output gain.
// Filter state is per channel (at most two) and carries from block to block and note to note;
// state that is no longer finite is reset at the end of the block.
class DSPProcessor
{
public:
    void prepare (int numChannels);

    // In place. drive is 0..1 (up to 0.001 bypasses the clipper); gain is linear.
    void process (juce::AudioBuffer<float>& buffer, float drive, float gain);

    // The clipper's curve: slope 1 at 0, exactly 1 at v = 3 with zero slope, 172/171 at 4.
    static float shape (float v) noexcept
    {
        v = juce::jlimit (-4.0f, 4.0f, v);
        const float v2 = v * v;
        return v * (27.0f + v2) / (27.0f + 9.0f * v2);
    }

    static constexpr float dcBlockerPole = 0.9975f;
    static constexpr float bypassDrive = 0.001f;

private:
    float prevInput[2] {};
    float prevOutput[2] {};
    int numChannels = 0;
};
