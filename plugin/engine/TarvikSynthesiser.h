#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The framework's synthesiser with a voice-stealing choice that never touches the heap.
// JUCE 7 rebuilds its list of candidate voices for every steal by clearing an Array (which frees
// its storage) and refilling it (which allocates), on the audio thread, whenever a note arrives
// with every voice busy: on a drum sampler with eight voices that is ordinary playing.
class TarvikSynthesiser : public juce::Synthesiser
{
public:
    // More voices than this are never stolen from; the plug-in has eight.
    static constexpr int maxStealableVoices = 32;

    // The audio thread's one way into the framework's synthesiser: renderNextBlock, which takes
    // the synthesiser's own lock around the block and around every MIDI event it handles. No
    // other thread takes that lock while the host plays, so it is never waited on; it is the
    // one lock the audio thread may take. Kept out of line under this name, so that the
    // real-time sanitizer can be told to allow this call and nothing else (see tests/rtsan.supp).
    void renderWithSynthesiserLock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int startSample,
                                    int numSamples);

protected:
    // The framework's own heuristics, kept as they are: the oldest voice already playing this
    // note; else the oldest released voice that is neither the lowest nor the highest held
    // note; else the oldest such voice without a key down; else the oldest such voice; else
    // the highest, then the lowest note.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;
};
