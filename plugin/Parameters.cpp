/*
 * Defines the plug-in's parameters with their ranges, defaults and unit labels, and lists the
 * identifiers the voices follow. Two helpers each turn a row of values into a parameter object,
 * which the layout takes over in the order of the add call. The target key and octave are in the
 * layout but not in the voice list.
 */
#include "plugin/Parameters.h"

const juce::StringArray& voiceParameterIDs()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const juce::StringArray ids { ParamID::attack, ParamID::decay, ParamID::sustain,  ParamID::release,
                                         ParamID::drive,  ParamID::gain,  ParamID::fineTune, ParamID::rootOvrd };
    return ids;
}

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name, float min, float max,
                                                      float step, float skew, float defaultValue, const juce::String& unit)
{
    // A skew of 1 is linear. At 0.4 half travel gives 0.5^(1/0.4), about 0.18 of the range, so the
    // attack reads about 0.71 s there, not 2 s.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                        juce::NormalisableRange<float> (min, max, step, skew), defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (unit));
}

std::unique_ptr<juce::AudioParameterInt> makeInt (const juce::String& id, const juce::String& name, int min, int max,
                                                  int defaultValue)
{
    // Both bounds are inclusive: -1 to 127 makes 129 values.
    return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 0 }, name, min, max, defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Skew 0.4 gives the envelope times more resolution at the short end.
    layout.add (
        makeFloat (ParamID::attack, "Attack", 0.001f, 4.0f, 0.001f, 0.4f, 0.01f, "s"),
        makeFloat (ParamID::decay, "Decay", 0.001f, 4.0f, 0.001f, 0.4f, 0.1f, "s"),
        makeFloat (ParamID::sustain, "Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.8f, {}),
        makeFloat (ParamID::release, "Release", 0.001f, 8.0f, 0.001f, 0.4f, 0.5f, "s"),
        makeFloat (ParamID::drive, "Drive", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, {}),
        makeFloat (ParamID::gain, "Gain", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB"),
        makeFloat (ParamID::fineTune, "Fine", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, "ct"),
        makeInt (ParamID::rootOvrd, "Root", -1, 127, -1),
        makeInt (ParamID::targetKey, "TargetKey", TargetRange::lowestKey, TargetRange::highestKey, TargetRange::defaultKey),
        makeInt (ParamID::targetOctave, "TargetOctave", TargetRange::lowestOctave, TargetRange::highestOctave,
                 TargetRange::defaultOctave));
    return layout;
}
