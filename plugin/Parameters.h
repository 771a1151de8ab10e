#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The ten parameter identifiers; every reader and writer of a parameter uses these.
namespace ParamID
{
inline const juce::String attack { "attack" };
inline const juce::String decay { "decay" };
inline const juce::String sustain { "sustain" };
inline const juce::String release { "release" };
inline const juce::String drive { "drive" };
inline const juce::String gain { "gain" };
inline const juce::String fineTune { "finetune" };
inline const juce::String rootOvrd { "rootoverride" };
inline const juce::String targetKey { "targetkey" };
inline const juce::String targetOctave { "targetoctave" };
} // namespace ParamID

// The target note's range: a key 0 (C) .. 11 (B) and the six octaves 0 .. 5 of the window's
// buttons, A1 until the user or a load picks another.
namespace TargetRange
{
constexpr int lowestKey = 0, highestKey = 11;
constexpr int lowestOctave = 0, highestOctave = 5;
constexpr int octaveCount = highestOctave - lowestOctave + 1;
constexpr int defaultKey = 9, defaultOctave = 1;
} // namespace TargetRange

// The parameters the voices follow through the processor's listener, in push order.
const juce::StringArray& voiceParameterIDs();

// Builds the ten parameters in host index order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
