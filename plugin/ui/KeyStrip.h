#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One octave of piano keys for picking the target pitch class (0 = C … 11 = B). The owner
// writes the processor's key back through setSelectedKey, so the strip shows its state.
class KeyStrip : public juce::Component
{
public:
    KeyStrip();
    ~KeyStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Shows a pitch class as selected without reporting it.
    void setSelectedKey (int key);

    // The pitch class under a point of the strip, black keys taking their upper 56 %.
    int keyAt (juce::Point<int> position) const;

    std::function<void (int)> onKeySelected;
    int selectedKey = 9;

    static constexpr int wMidi[7] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr const char* wName[7] = { "C", "D", "E", "F", "G", "A", "B" };
    static constexpr int bMidi[5] = { 1, 3, 6, 8, 10 };
    // White-key boundaries that carry the black keys, in bMidi's order.
    static constexpr int bBoundary[5] = { 1, 2, 4, 5, 6 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyStrip)
};
