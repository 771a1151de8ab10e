// Why a root is unclear reaches the window as the note does: published by the processor with
// the root, read by the window as the tooltip of the note and the status.

#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "plugin/ui/PluginEditor.h"
#include "tests/plugin/ProcessorRig.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

using TestSignals::Drum;
using TestSignals::TempDir;

// Every reason, packed into the published word and back.
TEST (UnclearReason, PublishedWholeWithEveryNumber)
{
    using Kind = UnclearReason::Kind;
    PublishedReason published;
    EXPECT_EQ (published.get(), UnclearReason {});
    for (const UnclearReason& reason :
         { UnclearReason { Kind::falls, 4, -1, -1 }, UnclearReason { Kind::twoNotes, 0, 33, 36 },
           UnclearReason { Kind::twoNotes, 0, 0, 127 }, UnclearReason { Kind::inharmonic, 0, -1, -1 },
           UnclearReason { Kind::rises, 48, -1, -1 }, UnclearReason {} })
    {
        published.set (reason);
        EXPECT_EQ (published.get(), reason) << SampleAnalysis::describe (reason);
    }
}

// With SHOW WHY on, an unclear load puts its reason on the note and the status; a clear load,
// or a root set by hand, takes it off. Off, as it starts, the window has no tooltips at all.
TEST (UnclearReason, TheWindowShowsWhyAsTheTooltipOfTheNoteAndTheStatus)
{
    TempDir dir;
    TestSignals::writeAudioFile (
        dir.file ("acoustic.wav"),
        TestSignals::drum (TestSignals::makeDrum (Drum::Kind::acousticKick, 55.0, 1.3, 10.0, 0.5), 44100.0, 1.0), 44100.0);
    TestSignals::writeAudioFile (dir.file ("clear.wav"), TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)),
                                 44100.0);
    DecodedSample acoustic;
    ASSERT_EQ (SampleAnalysis::decodeAndAnalyse (dir.file ("acoustic.wav"), acoustic), DecodeOutcome::decoded);
    ASSERT_TRUE (SampleAnalysis::hasReading (acoustic.pitch) && ! SampleAnalysis::isClearReading (acoustic.pitch));
    const auto reason = SampleAnalysis::describe (acoustic.pitch.reason);
    ASSERT_TRUE (reason.isNotEmpty());

    ProcessorRig rig;
    TarvikTunerAudioProcessorEditor editor (rig.processor);
    rig.loadAndPublish (dir.file ("acoustic.wav"));
    editor.updateUI();
    EXPECT_EQ (editor.statusLabel.getText(), "  PITCH UNCLEAR");
    EXPECT_FALSE (editor.showWhyButton.getToggleState());
    EXPECT_EQ (editor.tooltipWindow, nullptr);
    EXPECT_TRUE (editor.detectedNoteLabel.getTooltip().isEmpty());
    EXPECT_TRUE (editor.statusLabel.getTooltip().isEmpty());

    editor.showWhyButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (rig.processor.isWhyShown());
    ASSERT_NE (editor.tooltipWindow, nullptr);
    EXPECT_EQ (editor.tooltipWindow->getParentComponent(), &editor);
    EXPECT_EQ (editor.detectedNoteLabel.getTooltip(), reason);
    EXPECT_EQ (editor.statusLabel.getTooltip(), reason);

    rig.processor.setManualRoot (40);
    editor.updateUI();
    EXPECT_TRUE (editor.statusLabel.getTooltip().isEmpty());

    rig.processor.setManualRoot (-1);
    rig.loadAndPublish (dir.file ("clear.wav"));
    editor.updateUI();
    EXPECT_EQ (editor.statusLabel.getText(), "  PITCH DETECTED");
    EXPECT_TRUE (editor.detectedNoteLabel.getTooltip().isEmpty());
    EXPECT_TRUE (editor.statusLabel.getTooltip().isEmpty());

    // Turned off again, the tooltips go with it.
    rig.loadAndPublish (dir.file ("acoustic.wav"));
    editor.showWhyButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (editor.tooltipWindow, nullptr);
    EXPECT_TRUE (editor.statusLabel.getTooltip().isEmpty());
}

// SHOW WHY is saved with the project, and a project saved without it opens with it off.
TEST (UnclearReason, ShowWhyIsSavedWithTheStateAndOffWithoutIt)
{
    juce::MemoryBlock plain, shown;
    {
        ProcessorRig rig;
        rig.processor.getStateInformation (plain);
        rig.processor.setWhyShown (true);
        rig.processor.getStateInformation (shown);
    }
    EXPECT_FALSE (plain.toString().contains ("showWhy"));
    ProcessorRig restored;
    restored.processor.setStateInformation (shown.getData(), (int) shown.getSize());
    EXPECT_TRUE (restored.processor.isWhyShown());
    TarvikTunerAudioProcessorEditor editor (restored.processor);
    EXPECT_TRUE (editor.showWhyButton.getToggleState());
    EXPECT_NE (editor.tooltipWindow, nullptr);
    restored.processor.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_FALSE (restored.processor.isWhyShown());
    editor.updateUI();
    EXPECT_FALSE (editor.showWhyButton.getToggleState());
    EXPECT_EQ (editor.tooltipWindow, nullptr);
}
