#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The drag of the tuned sample out of the window to another program: the hand cursor over the
// area it starts from, the press and the move that start it, and the file it hands over, which
// is rendered into the per-user folder of dragged files (TunedDragFile) as the drag starts.
class TunedSampleDragOut
{
public:
    // `window` shows the cursor and takes the platform's drag; `source` is the area a drag
    // starts from (the waveform), in the window's coordinates.
    TunedSampleDragOut (TarvikTunerAudioProcessor&, juce::Component& window, juce::Component& source);

    // Pixels the pointer moves with the button down before a press becomes a drag.
    static constexpr float dragOutDistance = 6.0f;

    // Positions are in the window's coordinates.
    void pointerMovedTo (juce::Point<float> position);
    void pressedAt (juce::Point<float> position);
    void draggedBy (const juce::MouseEvent&);

    // Whether a drag this window started is under way (the window refuses it as a drop).
    bool isUnderWay() const noexcept { return draggingOut; }

    // Starts the platform's drag of files out of the window and calls onEnd when it is over;
    // replaceable so that tests see what a drag would hand over without a display.
    std::function<bool (const juce::StringArray& items, std::function<void()> onEnd)> startExternalFileDrag;

private:
    // The export a drag out would hand over now, if it may be dragged at all.
    std::optional<TarvikTunerAudioProcessor::TunedExport> takeDraggableExport() const;
    bool startsHere (juce::Point<float> position) const;
    void forgetRefusedOwnDrop (const juce::File& dragged);

    TarvikTunerAudioProcessor& audioProcessor;
    juce::Component& window;
    juce::Component& source;
    bool dragOutArmed = false;
    bool draggingOut = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TunedSampleDragOut)
    JUCE_DECLARE_NON_COPYABLE (TunedSampleDragOut)
};
