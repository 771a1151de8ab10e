// KEEP KEY as a user meets it: a kit tuned to one key stays there load after load, the toggle
// lives in the saved state without becoming a parameter, and the export dialog offers the
// file's name.

#include "tests/plugin/GuiTestSupport.h"

#include "core/analysis/PitchDetector.h"
#include "core/music/Notes.h"
#include "plugin/ui/EditorLayout.h"
#include "plugin/ui/PluginEditor.h"

namespace
{
// A load as the loader hands it over, published by the next audio block.
void loadDetected (TarvikTunerAudioProcessor& processor, int note, const juce::String& name = "kick")
{
    processor.sampleBuffer.setSize (1, 4410);
    processor.sampleBuffer.clear();
    processor.sampleName = name;
    processor.pendingNote = note;
    processor.pendingNoteName = PitchDetector::midiNoteToName (note);
    processor.pendingFrequency = Notes::midiNoteToFrequency (note);
    processor.pendingPitchFound = true;
    processor.pendingPitchClear = true;
    processor.pendingSampleLoaded = true;
    processor.pendingFromFailedLoad = false;
    processor.resultsReady.store (true);
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
}

juce::MemoryBlock stateOf (TarvikTunerAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

struct KeepKeyTest : ::testing::Test
{
    KeepKeyTest() { processor.prepareToPlay (44100.0, 64); }

    TarvikTunerAudioProcessor processor;
    std::unique_ptr<TarvikTunerAudioProcessorEditor> editor = std::make_unique<TarvikTunerAudioProcessorEditor> (processor);
};
} // namespace

// Off (the default), each load moves the target to the detected root; on, loads leave the key
// and octave where the user set them, and the window shows the new shift at once.
TEST_F (KeepKeyTest, ALoadKeepsTheTargetOnlyWhileItIsOn)
{
    EXPECT_FALSE (editor->keepKeyButton.getToggleState());
    processor.setTargetKey (5); // F1
    processor.setTargetOctave (1);
    loadDetected (processor, 33); // A1
    editor->timerCallback();
    EXPECT_EQ (processor.getTargetMidiNote(), 33) << "off: the target follows the load";

    processor.setTargetKey (5);
    processor.setTargetOctave (1);
    // What a click does to a button that toggles on click: the state flips, then onClick.
    editor->keepKeyButton.setToggleState (true, juce::dontSendNotification);
    editor->keepKeyButton.onClick();
    ASSERT_TRUE (editor->keepKeyButton.getToggleState());
    EXPECT_TRUE (processor.isKeyKept());
    for (const int note : { 36, 30, 40 }) // C2, F#1, E2
    {
        SCOPED_TRACE (note);
        loadDetected (processor, note);
        editor->timerCallback();
        EXPECT_EQ (processor.getTargetMidiNote(), 29); // F1, as set
        EXPECT_EQ (editor->targetNoteLabel.getText(), "F1");
        EXPECT_EQ (editor->shiftLabel.getText(), juce::String (29 - note > 0 ? "+" : "") + juce::String (29 - note) + " st");
    }
}

// The root buttons with KEEP KEY on move the root only: the target stays where it was set and
// the shift to it shows at once, before any refresh. Off, the target follows the root as it
// is set by hand.
TEST_F (KeepKeyTest, TheRootButtonsMoveOnlyTheRootWhileItIsOn)
{
    for (const bool kept : { true, false })
    {
        SCOPED_TRACE (kept ? "KEEP KEY on" : "KEEP KEY off");
        processor.setKeyKept (kept);
        editor->timerCallback();
        ASSERT_EQ (editor->keepKeyButton.getToggleState(), kept);
        loadDetected (processor, 33); // A1
        editor->timerCallback();
        processor.setTargetKey (5); // F1
        processor.setTargetOctave (1);
        editor->updateUI();

        struct Step
        {
            const char* button;
            int root;
        };
        const Step steps[] = { { "+", 34 }, { "+", 35 }, { "-", 34 }, { "AUTO", 34 } }; // the sound keeps B1's A#1
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.button);
            auto& button = juce::String (step.button) == "+"   ? editor->rootUpButton
                           : juce::String (step.button) == "-" ? editor->rootDownButton
                                                               : editor->rootAutoButton;
            const int targetBefore = processor.getTargetMidiNote();
            button.onClick();
            EXPECT_EQ (processor.rootNote.load(), step.root);
            if (kept)
            {
                EXPECT_EQ (editor->shiftLabel.getText(), juce::String (29 - step.root) + " st") << "at once";
            }

            for (int tick = 0; tick < 3; ++tick)
                editor->timerCallback();
            const int expectedTarget = kept ? 29 : (juce::String (step.button) == "AUTO" ? targetBefore : step.root);
            EXPECT_EQ (processor.getTargetMidiNote(), expectedTarget);
            EXPECT_EQ (editor->targetNoteLabel.getText(), PitchDetector::midiNoteToName (expectedTarget));
            EXPECT_EQ (editor->shiftLabel.getText(), juce::String (expectedTarget - step.root) + " st");
        }
    }
}

// On must be as plain as TUNE TO KEY's lit dot: the same dot in the same colour, which is dark
// while off, and the text bright while on.
TEST_F (KeepKeyTest, ItsDotIsLitOnlyWhileItIsOn)
{
    const auto keyHeadingDot = EditorLayout (editor->getWidth(), editor->getHeight()).keyHeadingDot.getCentre();
    const auto bounds = editor->keepKeyButton.getBounds();
    const juce::Point<int> dot (bounds.getX() + 4, bounds.getCentreY());
    const juce::Rectangle<int> text (bounds.getX() + 14, bounds.getY(), bounds.getWidth() - 14, bounds.getHeight());

    const auto off = GuiTest::snapshot (*editor);
    editor->keepKeyButton.setToggleState (true, juce::dontSendNotification);
    const auto on = GuiTest::snapshot (*editor);

    EXPECT_TRUE (GuiTest::pixelIs (on, keyHeadingDot.x, keyHeadingDot.y, Palette::accent));
    EXPECT_TRUE (GuiTest::pixelIs (on, dot.x, dot.y, Palette::accent));
    EXPECT_GT (GuiTest::channelDistance (off.getPixelAt (dot.x, dot.y), Palette::accent), 100);
    EXPECT_GE (GuiTest::brightestChannel (on, text), (int) Palette::textPrimary.getRed() - 2);
    EXPECT_LE (GuiTest::brightestChannel (off, text), (int) Palette::textMuted.getBlue() + 2);
}

// Saved as a property of the state tree: the parameters stay ten, a state with it on brings it
// back on, and a state saved before the toggle existed (or with it off) loads with it off.
TEST_F (KeepKeyTest, SavedInTheStateTreeAndOffForOlderStates)
{
    const auto before = stateOf (processor);
    processor.setKeyKept (true);
    const auto kept = stateOf (processor);
    EXPECT_EQ (processor.getParameters().size(), 10);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (kept.getData(), (int) kept.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->getBoolAttribute ("keepKey"));
    EXPECT_EQ (xml->getNumChildElements(), 10);

    TarvikTunerAudioProcessor restored;
    restored.setStateInformation (kept.getData(), (int) kept.getSize());
    EXPECT_TRUE (restored.isKeyKept());
    TarvikTunerAudioProcessorEditor restoredEditor (restored);
    EXPECT_TRUE (restoredEditor.keepKeyButton.getToggleState());

    // A state from before: the toggle goes off, and a state saved with it off is that same text.
    restored.setStateInformation (before.getData(), (int) before.getSize());
    EXPECT_FALSE (restored.isKeyKept());
    restoredEditor.timerCallback();
    EXPECT_FALSE (restoredEditor.keepKeyButton.getToggleState());
    EXPECT_TRUE (stateOf (restored) == before);
}

// KEEP KEY and SHOW WHY sit beside the key strip's caption, over nothing else of the window.
TEST_F (KeepKeyTest, SitsBesideTheCaptionAndCoversNothing)
{
    for (auto* toggle : { &editor->keepKeyButton, &editor->showWhyButton })
    {
        SCOPED_TRACE (toggle->getButtonText());
        const auto bounds = toggle->getBounds();
        EXPECT_TRUE (juce::Rectangle<int> (12, 358, editor->getWidth() - 24, 28).contains (bounds)) << bounds.toString();
        EXPECT_GE (bounds.getX(), 158); // after "TUNE TO KEY"
        EXPECT_LT (bounds.getRight(), editor->octaveButtons.front().getX());
        for (auto* child : editor->getChildren())
        {
            const bool other = child != toggle && child->isVisible();
            EXPECT_FALSE (other && child->getBounds().intersects (bounds))
                << child->getName() << " " << child->getBounds().toString();
        }
    }
}

// EXPORT TUNED's dialog offers <stem>_<TARGET>.wav in the folder it opens.
TEST_F (KeepKeyTest, TheExportDialogSuggestsStemAndTarget)
{
    EXPECT_EQ (processor.suggestedExportFile(), TarvikTunerAudioProcessor::exportStartFolder());
    processor.setKeyKept (true);
    processor.setTargetKey (6); // F#1
    processor.setTargetOctave (1);
    loadDetected (processor, 33, "808 long");
    EXPECT_EQ (processor.suggestedExportFile(), TarvikTunerAudioProcessor::exportStartFolder().getChildFile ("808 long_F#1.wav"));
}
