#include "plugin/engine/TarvikSynthesiser.h"

#include <algorithm>
#include <array>

#if defined(__GNUC__) || defined(__clang__)
__attribute__ ((noinline))
#endif
void TarvikSynthesiser::renderWithSynthesiserLock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi,
                                                   int startSample, int numSamples)
{
    renderNextBlock (output, midi, startSample, numSamples);
#if defined(__GNUC__) || defined(__clang__)
    // Not a tail call: this frame stays on the stack, where the sanitizer looks for it.
    asm volatile("" ::: "memory");
#endif
}

juce::SynthesiserVoice* TarvikSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int /*midiChannel*/,
                                                             int midiNoteNumber) const
{
    // Candidates on the stack, oldest first (std::sort, unlike stable_sort, asks for no buffer); the lowest and highest notes still held are
    // protected unless nothing else is left.
    std::array<juce::SynthesiserVoice*, maxStealableVoices> candidates {};
    size_t count = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (count == candidates.size() || ! voice->canPlaySound (soundToPlay))
            continue;

        candidates[count++] = voice;

        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    const auto oldestFirst = candidates.begin();
    std::sort (oldestFirst, oldestFirst + (std::ptrdiff_t) count,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    // With one held note, it is protected once.
    if (top == low)
        top = nullptr;

    const auto firstWhere = [&] (auto&& wanted) -> juce::SynthesiserVoice*
    {
        for (size_t i = 0; i < count; ++i)
            if (wanted (candidates[i]))
                return candidates[i];
        return nullptr;
    };
    const auto unprotected = [&] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    if (auto* v = firstWhere ([&] (auto* c) { return c->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = firstWhere ([&] (auto* c) { return unprotected (c) && c->isPlayingButReleased(); }))
        return v;
    if (auto* v = firstWhere ([&] (auto* c) { return unprotected (c) && ! c->isKeyDown(); }))
        return v;
    if (auto* v = firstWhere (unprotected))
        return v;

    return top != nullptr ? top : low;
}
