#pragma once

// Checks shared by the in-process and the hosted abuse tests: what rendered audio must never
// contain, and the MIDI a sequencer throws at an instrument.

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>

namespace AudioChecks
{
// Eight voices of a full-scale sample at +12 dB stay well inside this.
constexpr float saneBound = 64.0f;

// Collects what is wrong with rendered blocks, from whichever thread renders them; the test
// thread reports it at the end.
struct OutputCheck
{
    void check (const juce::AudioBuffer<float>& audio)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const float x = audio.getSample (c, i);
                if (! std::isfinite (x))
                    nonFinite.fetch_add (1);
                else if (std::fpclassify (x) == FP_SUBNORMAL)
                    denormal.fetch_add (1);
                else if (std::abs (x) > peak.load())
                    peak.store (std::abs (x));
            }
        blocks.fetch_add (1);
    }

    void expectClean() const
    {
        EXPECT_EQ (nonFinite.load(), 0);
        EXPECT_EQ (denormal.load(), 0);
        EXPECT_LE (peak.load(), saneBound);
        EXPECT_GT (blocks.load(), 0);
    }

    std::atomic<int> nonFinite { 0 }, denormal { 0 }, blocks { 0 };
    std::atomic<float> peak { 0.0f };
};

// A block's worth of what a sequencer sends: note-ons and note-offs, pitch wheel and now and
// then an all-notes-off, at random positions inside the block.
juce::MidiBuffer randomMidi (std::mt19937& random, int numSamples)
{
    juce::MidiBuffer midi;
    std::uniform_int_distribution<int> position (0, std::max (0, numSamples - 1)), note (24, 96), roll (0, 99);
    const int events = roll (random) % 4;
    for (int e = 0; e < events; ++e)
    {
        const int r = roll (random);
        const int channel = 1 + r % 16;
        if (r < 45)
            midi.addEvent (juce::MidiMessage::noteOn (channel, note (random), (juce::uint8) (1 + r)), position (random));
        else if (r < 80)
            midi.addEvent (juce::MidiMessage::noteOff (channel, note (random)), position (random));
        else if (r < 95)
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, r * 163), position (random));
        else
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), position (random));
    }
    return midi;
}

} // namespace AudioChecks
