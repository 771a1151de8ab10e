#include "core/render/Retune.h"
#include "tests/plugin/GuiTestSupport.h"

#include "brand/Palette.h"
#include "core/analysis/PitchDetector.h"
#include "core/analysis/SampleAnalysis.h"
#include "core/decoding/SampleDecoding.h"
#include "core/render/TunedRender.h"
#include "plugin/ui/PluginEditor.h"
#include "tests/plugin/AnalysisState.h"
#include "tests/support/TestSignals.h"

// JUCE's own step of its message loop (declared in its event module's sources, not its headers).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using GuiTest::over;
using GuiTest::pixelIs;

namespace
{
void setParameter (TarvikTunerAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void setTarget (TarvikTunerAudioProcessor& processor, int key, int octave)
{
    processor.setTargetKey (key);
    processor.setTargetOctave (octave);
}

std::vector<juce::MidiMessageMetadata> pendingEvents (TarvikTunerAudioProcessor& processor)
{
    const juce::SpinLock::ScopedLockType lock (processor.midiLock);
    return { processor.pendingMidi.begin(), processor.pendingMidi.end() };
}

juce::Colour textColour (const juce::Label& label) { return label.findColour (juce::Label::textColourId); }

// The editor's own painting, without its children.
juce::Image paintOnly (TarvikTunerAudioProcessorEditor& editor)
{
    return GuiTest::render (editor.getWidth(), editor.getHeight(), juce::Colours::black,
                            [&] (juce::Graphics& g) { editor.paint (g); });
}

struct EditorTest : ::testing::Test
{
    TarvikTunerAudioProcessor processor;
    std::unique_ptr<TarvikTunerAudioProcessorEditor> editor = std::make_unique<TarvikTunerAudioProcessorEditor> (processor);
};
} // namespace

//==============================================================================
TEST_F (EditorTest, FixedSizeAndLayout)
{
    EXPECT_EQ (editor->getWidth(), 880);
    EXPECT_EQ (editor->getHeight(), 720);
    EXPECT_FALSE (editor->isResizable());

    auto& e = *editor;
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &e.statusLabel, { 26, 72, 260, 18 } },          { &e.detectedNoteLabel, { 26, 88, 160, 96 } },
        { &e.detectedOctaveLabel, { 176, 138, 60, 46 } }, { &e.detectedHzLabel, { 26, 186, 200, 18 } },
        { &e.targetNoteLabel, { 30, 231, 180, 28 } },     { &e.targetHzLabel, { 218, 231, 180, 22 } },
        { &e.shiftLabel, { 30, 265, 180, 28 } },          { &e.inTuneLabel, { 218, 265, 200, 18 } },
        { &e.waveDisplay, { 420, 58, 448, 276 } },        { &e.octaveButtons[0], { 628, 354, 36, 24 } },
        { &e.octaveButtons[5], { 828, 354, 36, 24 } },    { &e.keyStrip, { 12, 386, 856, 100 } },
        { &e.summaryDetectedLabel, { 20, 468, 72, 18 } }, { &e.summaryTargetLabel, { 102, 468, 72, 18 } },
        { &e.summaryShiftLabel, { 184, 468, 72, 18 } },   { &e.summaryTargetHzLabel, { 266, 468, 92, 18 } },
        { &e.loadButton, { 12, 518, 160, 44 } },          { &e.exportButton, { 180, 518, 160, 44 } },
        { &e.playButton, { 348, 518, 110, 44 } },         { &e.rootDownButton, { 474, 524, 28, 32 } },
        { &e.rootOverrideLabel, { 506, 524, 72, 32 } },   { &e.rootUpButton, { 582, 524, 28, 32 } },
        { &e.rootAutoButton, { 614, 524, 46, 32 } },
    };
    for (const auto& [component, bounds] : layout)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " at " << component->getBounds().toString();

    const int knobX[7] = { 112, 204, 296, 388, 492, 584, 676 };
    const auto knobs = e.knobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        EXPECT_EQ (knobs[i]->getBounds(), juce::Rectangle<int> (knobX[i], 587, 84, 108)) << i;

    // The summary labels lie under the key strip, which was created after them.
    EXPECT_LT (e.getIndexOfChildComponent (&e.summaryTargetHzLabel), e.getIndexOfChildComponent (&e.keyStrip));
    bool clicks = true, childClicks = true;
    e.waveDisplay.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks); // drops and clicks over the waveform reach the window
    EXPECT_FALSE (childClicks);
}

TEST_F (EditorTest, OpensOnTheProcessorsState)
{
    EXPECT_EQ (editor->keyStrip.selectedKey, 9);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (editor->octaveButtons[(size_t) i].getToggleState(), i == 1) << i;
    EXPECT_EQ (editor->octaveButtons[3].getButtonText(), "3");

    const std::pair<TarvikKnob*, const juce::String*> attached[] = {
        { &editor->attackKnob, &ParamID::attack },   { &editor->decayKnob, &ParamID::decay },
        { &editor->sustainKnob, &ParamID::sustain }, { &editor->releaseKnob, &ParamID::release },
        { &editor->driveKnob, &ParamID::drive },     { &editor->gainKnob, &ParamID::gain },
        { &editor->fineKnob, &ParamID::fineTune },
    };
    for (const auto& [knob, id] : attached)
    {
        EXPECT_FALSE (knob->valueLabel.getText().isEmpty()) << *id;
        EXPECT_EQ (knob->valueLabel.getText(), TarvikKnob::formatValue (processor.getParameterValue (*id), knob->suffix)) << *id;
    }

    // A second window on a processor whose target moved opens on that target.
    setTarget (processor, 4, 3);
    TarvikTunerAudioProcessorEditor second (processor);
    EXPECT_EQ (second.keyStrip.selectedKey, 4);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (second.octaveButtons[(size_t) i].getToggleState(), i == 3) << i;
}

TEST_F (EditorTest, OctaveButtonsAndKeyStripDriveTheTarget)
{
    editor->octaveButtons[3].onClick();
    EXPECT_EQ ((int) processor.getParameterValue (ParamID::targetOctave), 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (editor->octaveButtons[(size_t) i].getToggleState(), i == 3) << i;

    // A click on E (white key 2 of the 856-wide strip, below the black keys).
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> pos (2.5f * 856.0f / 7.0f, 90.0f);
    const auto now = juce::Time::getCurrentTime();
    editor->keyStrip.mouseDown (juce::MouseEvent (source, pos, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor->keyStrip,
                                                  &editor->keyStrip, now, pos, now, 1, false));
    EXPECT_EQ ((int) processor.getParameterValue (ParamID::targetKey), 4);
    EXPECT_EQ (editor->targetNoteLabel.getText(), "E3");
}

TEST_F (EditorTest, RootButtons)
{
    // No detected note: the first press of either button puts the root on the target note
    // (C3, MIDI 48), the next ones step from there.
    for (auto* first : { &editor->rootUpButton, &editor->rootDownButton })
    {
        TarvikTunerAudioProcessor fresh;
        TarvikTunerAudioProcessorEditor window (fresh);
        fresh.sampleLoaded.store (true); // a sample whose pitch was not found
        setTarget (fresh, 0, 3);
        auto& button = first == &editor->rootUpButton ? window.rootUpButton : window.rootDownButton;
        button.onClick();
        EXPECT_EQ (window.manualRootNote, 48);
        EXPECT_EQ ((int) fresh.getParameterValue (ParamID::rootOvrd), 48);
        EXPECT_EQ (fresh.rootNote.load(), 48);
        EXPECT_TRUE (fresh.pitchFound.load());
        EXPECT_EQ (window.rootOverrideLabel.getText(), "C3");
        button.onClick();
        EXPECT_EQ (window.manualRootNote, first == &editor->rootUpButton ? 49 : 47);
    }

    // A root set by hand is the user's own: never marked unclear, even over an unclear reading.
    publishDetected (processor, 40, false);
    editor->rootUpButton.onClick();
    editor->updateUI();
    EXPECT_TRUE (processor.pitchClear.load());
    EXPECT_EQ (editor->statusLabel.getText(), "  PITCH DETECTED");
    EXPECT_EQ (editor->detectedOctaveLabel.getText(), "2");
    EXPECT_EQ (editor->manualRootNote, 41);
    EXPECT_EQ ((int) processor.getParameterValue (ParamID::rootOvrd), 41);
    editor->rootUpButton.onClick();
    EXPECT_EQ (editor->manualRootNote, 42);
    EXPECT_EQ ((int) processor.getParameterValue (ParamID::rootOvrd), 42);
    editor->rootAutoButton.onClick();
    EXPECT_EQ (editor->manualRootNote, -1);
    EXPECT_EQ ((int) processor.getParameterValue (ParamID::rootOvrd), -1);

    struct End
    {
        int detected;
        juce::TextButton* button;
        int expected;
    };
    for (const auto& end : { End { 127, &editor->rootUpButton, 127 }, End { 0, &editor->rootDownButton, 0 } })
    {
        editor->rootAutoButton.onClick();
        publishDetected (processor, end.detected);
        end.button->onClick();
        EXPECT_EQ (editor->manualRootNote, end.expected);
        EXPECT_EQ ((int) processor.getParameterValue (ParamID::rootOvrd), end.expected);
    }
}

//==============================================================================
TEST_F (EditorTest, RefreshShowsEachState)
{
    struct State
    {
        const char* name;
        std::function<void()> setUp;
        juce::String note, octave, status, hz, shift;
        juce::Colour noteColour, statusColour, hzColour, shiftColour;
        bool inTune, rootControls;
    };
    auto& p = processor;
    const State states[] = {
        { "nothing loaded", [] {}, "--", "", "  DROP SAMPLE TO DETECT", "--- Hz", "0 st", Palette::textMuted, Palette::textMuted,
          Palette::textMuted, Palette::mint, false, false },
        { "loading", [&] { p.isLoading.store (true); }, "--", "", "  ANALYSING...", "--- Hz", "0 st", Palette::textMuted,
          Palette::textMuted, Palette::textMuted, Palette::mint, false, false },
        { "pitch not found", [&] { p.sampleLoaded.store (true); }, "--", "", "  PITCH NOT FOUND", "--- Hz", "0 st",
          Palette::textMuted, Palette::textMuted, Palette::textMuted, Palette::mint, false, true },
        { "detected A1, target A1", [&] { publishDetected (p, 33); }, "A", "1", "  PITCH DETECTED", "55.0 Hz", "0 st",
          juce::Colours::white, Palette::mint, Palette::textPrimary, Palette::mint, true, true },
        { "target two below",
          [&]
          {
              publishDetected (p, 33);
              setTarget (p, 7, 1);
          },
          "A", "1", "  PITCH DETECTED", "55.0 Hz", "-2 st", juce::Colours::white, Palette::mint, Palette::textPrimary,
          Palette::violet, false, true },
        { "detected C#-1",
          [&]
          {
              publishDetected (p, 1);
              setTarget (p, 0, 0);
          },
          "C#", "-1", "  PITCH DETECTED", "8.7 Hz", "11 st", juce::Colours::white, Palette::mint, Palette::textPrimary,
          Palette::violet, false, true },
        // An unclear reading is shown where a clear one is, never as certain: not even as
        // already in tune when it lands on the target.
        { "unclear A1", [&] { publishDetected (p, 33, false); }, "A", "1?", "  PITCH UNCLEAR", "55.0 Hz", "0 st",
          juce::Colours::white, Palette::accent, Palette::textPrimary, Palette::mint, false, true },
        { "unclear F#2, target two above",
          [&]
          {
              publishDetected (p, 42, false);
              setTarget (p, 8, 2);
          },
          "F#", "2?", "  PITCH UNCLEAR", "92.5 Hz", "2 st", juce::Colours::white, Palette::accent, Palette::textPrimary,
          Palette::violet, false, true },
    };

    for (const auto& s : states)
    {
        p.isLoading.store (false);
        p.pitchFound.store (false);
        p.pitchClear.store (false);
        p.sampleLoaded.store (false);
        p.rootNote.store (-1);
        p.rootNoteName.setNote (-1);
        setTarget (p, 9, 1);
        s.setUp();
        editor->updateUI();

        EXPECT_EQ (editor->detectedNoteLabel.getText(), s.note) << s.name;
        EXPECT_EQ (editor->detectedOctaveLabel.getText(), s.octave) << s.name;
        EXPECT_EQ (editor->statusLabel.getText(), s.status) << s.name;
        EXPECT_EQ (editor->detectedHzLabel.getText(), s.hz) << s.name;
        EXPECT_EQ (editor->shiftLabel.getText(), s.shift) << s.name;
        EXPECT_EQ (editor->summaryShiftLabel.getText(), s.shift) << s.name;
        EXPECT_EQ (textColour (editor->detectedNoteLabel), s.noteColour) << s.name;
        EXPECT_EQ (textColour (editor->statusLabel), s.statusColour) << s.name;
        EXPECT_EQ (textColour (editor->detectedHzLabel), s.hzColour) << s.name;
        EXPECT_EQ (textColour (editor->shiftLabel), s.shiftColour) << s.name;
        EXPECT_EQ (editor->inTuneLabel.isVisible(), s.inTune) << s.name;
        EXPECT_EQ (editor->rootDownButton.isVisible(), s.rootControls) << s.name;
        EXPECT_EQ (editor->rootUpButton.isVisible(), s.rootControls) << s.name;
        EXPECT_EQ (editor->rootAutoButton.isVisible(), s.rootControls) << s.name;
        EXPECT_EQ (editor->rootOverrideLabel.isVisible(), s.rootControls) << s.name;
        EXPECT_EQ (editor->summaryDetectedLabel.getText(), s.note == "--" ? juce::String ("--") : s.note + s.octave) << s.name;
        if (p.pitchFound.load() && s.note != "--")
        {
            EXPECT_EQ (textColour (editor->detectedOctaveLabel), Palette::accent) << s.name;
        }
    }

    // The target side follows the parameters: B4 is 493.9 Hz.
    setTarget (p, 11, 4);
    editor->updateUI();
    EXPECT_EQ (editor->targetNoteLabel.getText(), "B4");
    EXPECT_EQ (editor->targetHzLabel.getText(), "493.9 Hz");
    EXPECT_EQ (editor->summaryTargetHzLabel.getText(), "493.9 Hz");
    EXPECT_EQ (editor->summaryTargetLabel.getText(), "B4");
    EXPECT_EQ (editor->keyStrip.selectedKey, 11);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (editor->octaveButtons[(size_t) i].getToggleState(), i == 4) << i;
}

TEST_F (EditorTest, RootLabelFollowsTheManualRoot)
{
    // Pitch not found: "?" until a root button is pressed.
    processor.sampleLoaded.store (true);
    editor->updateUI();
    EXPECT_EQ (editor->rootOverrideLabel.getText(), "?");
    EXPECT_EQ (textColour (editor->rootOverrideLabel), Palette::textMuted);

    publishDetected (processor, 40);
    editor->updateUI();
    EXPECT_EQ (editor->rootOverrideLabel.getText(), "E2");
    EXPECT_EQ (textColour (editor->rootOverrideLabel), Palette::mint);
    EXPECT_FALSE (editor->rootAutoButton.isEnabled());

    editor->rootUpButton.onClick();
    EXPECT_EQ (editor->rootOverrideLabel.getText(), "F2");
    EXPECT_EQ (textColour (editor->rootOverrideLabel), Palette::accent);
    EXPECT_TRUE (editor->rootAutoButton.isEnabled());

    // AUTO shows the sound's root, which keeps the last manual note until a sample loads.
    editor->rootAutoButton.onClick();
    EXPECT_EQ (editor->rootOverrideLabel.getText(), "F2");
    EXPECT_EQ (textColour (editor->rootOverrideLabel), Palette::mint);
    EXPECT_FALSE (editor->rootAutoButton.isEnabled());
}

// An unclear reading is marked where the root is shown too, as in the note above and the
// summary: with the question mark, and not in the green of a clear one. A root set by hand is
// never marked.
TEST_F (EditorTest, RootLabelMarksAnUnclearReading)
{
    publishDetected (processor, 38, false); // D2, unclear
    editor->updateUI();
    EXPECT_EQ (editor->detectedOctaveLabel.getText(), "2?");
    EXPECT_EQ (editor->rootOverrideLabel.getText(), "D2?");
    EXPECT_EQ (textColour (editor->rootOverrideLabel), Palette::textPrimary);

    editor->rootUpButton.onClick();
    EXPECT_EQ (editor->rootOverrideLabel.getText(), "D#2");
    EXPECT_EQ (textColour (editor->rootOverrideLabel), Palette::accent);

    publishDetected (processor, 38, true);
    editor->rootAutoButton.onClick();
    publishDetected (processor, 38, true);
    editor->updateUI();
    EXPECT_EQ (editor->rootOverrideLabel.getText(), "D2");
    EXPECT_EQ (textColour (editor->rootOverrideLabel), Palette::mint);
}

TEST (Editor, WindowOpenedWithARestoredOverride)
{
    TarvikTunerAudioProcessor processor;
    publishDetected (processor, 33);
    setParameter (processor, ParamID::rootOvrd, 45.0f); // as restored with the host's project
    processor.rootNote.store (33);
    processor.rootNoteName.setNote (33);

    TarvikTunerAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.manualRootNote, -1);
    EXPECT_EQ (editor.rootOverrideLabel.getText(), "A1");
    EXPECT_EQ (textColour (editor.rootOverrideLabel), Palette::mint);
    EXPECT_TRUE (editor.rootAutoButton.isEnabled());
}

TEST_F (EditorTest, TickAppliesPendingTargetRequests)
{
    processor.pendingTargetKey.store (4);
    processor.pendingTargetOctave.store (2);
    editor->timerCallback();
    EXPECT_EQ ((int) processor.getParameterValue (ParamID::targetKey), 4);
    EXPECT_EQ ((int) processor.getParameterValue (ParamID::targetOctave), 2);
    EXPECT_EQ (processor.pendingTargetKey.load(), -1);
    EXPECT_EQ (processor.pendingTargetOctave.load(), -1);
    EXPECT_EQ (editor->keyStrip.selectedKey, 4);
    EXPECT_TRUE (editor->octaveButtons[2].getToggleState());
}

TEST_F (EditorTest, TickBuildsPeaksOnceLoadingHasFinished)
{
    processor.sampleBuffer.setSize (1, 1000);
    processor.sampleBuffer.clear();
    processor.sampleBuffer.setSample (0, 10, -0.5f);
    processor.sampleLoaded.store (true);

    // While the loader may still be writing the buffer it is not read, only animated.
    processor.isLoading.store (true);
    editor->timerCallback();
    EXPECT_TRUE (editor->waveDisplay.peaks.empty());
    EXPECT_FALSE (editor->waveformReady);
    EXPECT_FLOAT_EQ (editor->pulsePhase, 0.15f);

    processor.isLoading.store (false);
    editor->timerCallback();
    ASSERT_EQ (editor->waveDisplay.peaks.size(), 1000u);
    EXPECT_FLOAT_EQ (editor->waveDisplay.peaks[10], 0.5f);
    EXPECT_TRUE (editor->waveformReady);

    // Built once per sample: a changed buffer is not rescanned until a new load.
    processor.sampleBuffer.setSize (1, 10);
    editor->timerCallback();
    EXPECT_EQ (editor->waveDisplay.peaks.size(), 1000u);

    processor.sampleLoaded.store (false);
    editor->timerCallback();
    EXPECT_FALSE (editor->waveformReady);
}

TEST (Editor, PeakEnvelope)
{
    struct Case
    {
        int samples;
        size_t peaks;
    };
    for (const auto& c : { Case { 1000, 1000 }, Case { 1024, 512 }, Case { 1535, 768 }, Case { 100000, 513 }, Case { 88200, 513 },
                           Case { 1, 1 }, Case { 0, 0 } })
    {
        juce::AudioBuffer<float> sample (1, c.samples);
        sample.clear();
        EXPECT_EQ (TarvikTunerAudioProcessorEditor::buildPeaks (sample).size(), c.peaks) << c.samples;
    }

    // Each value is the largest magnitude in its block; only channel 0 counts.
    juce::AudioBuffer<float> mono (1, 2048), stereo (2, 2048);
    juce::Random random (7);
    for (int i = 0; i < 2048; ++i)
    {
        const float v = random.nextFloat() * 2.0f - 1.0f;
        mono.setSample (0, i, v);
        stereo.setSample (0, i, v);
        stereo.setSample (1, i, 1.0f);
    }
    const auto peaks = TarvikTunerAudioProcessorEditor::buildPeaks (mono);
    EXPECT_EQ (peaks, TarvikTunerAudioProcessorEditor::buildPeaks (stereo));
    ASSERT_EQ (peaks.size(), 512u);
    EXPECT_FLOAT_EQ (peaks[100], juce::jmax (std::abs (mono.getSample (0, 400)), std::abs (mono.getSample (0, 401)),
                                             std::abs (mono.getSample (0, 402)), std::abs (mono.getSample (0, 403))));
}

//==============================================================================
TEST_F (EditorTest, DragAcceptance)
{
    struct Case
    {
        juce::StringArray files;
        bool accepted;
    };
    const Case cases[] = {
        { { "/s/KICK.WAV" }, true },
        { { "/s/notes.txt" }, false },
        { { "/s/notes.txt", "/s/kick.wav" }, true },
        { { "/s/bass.ogg" }, true },
        { { "/s/a.aif" }, true },
        { { "/s/a.Aiff" }, true },
        { { "/s/a.flac" }, true },
        { { "/s/a.mp3" }, true },
        { { "/s/sample.wav.txt" }, false },
        { { "/s/wav" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
    {
        const auto name = c.files.joinIntoString (", ");
        EXPECT_EQ (TarvikTunerAudioProcessorEditor::wouldLoadFrom (c.files), c.accepted) << name;

        // Every file drag is taken, so that JUCE asks again at the next one; only files that
        // would load light the window up, and the others are refused at the drop.
        EXPECT_TRUE (editor->isInterestedInFileDrag (c.files)) << name;
        editor->fileDragEnter (c.files, 10, 10);
        EXPECT_EQ (editor->dragHover, c.accepted) << name;
        EXPECT_EQ (editor->waveDisplay.dragHover, c.accepted) << name;
        editor->fileDragExit (c.files);
    }
}

TEST_F (EditorTest, DragHighlightComesAndGoes)
{
    editor->fileDragEnter ({ "/s/kick.wav" }, 10, 10);
    EXPECT_TRUE (editor->dragHover);
    EXPECT_TRUE (editor->waveDisplay.dragHover);
    editor->fileDragExit ({ "/s/kick.wav" });
    EXPECT_FALSE (editor->dragHover);
    EXPECT_FALSE (editor->waveDisplay.dragHover);
}

TEST_F (EditorTest, DropPassesTheFirstPathAndForgetsTheManualRoot)
{
    juce::TemporaryFile notes (".txt");
    ASSERT_TRUE (notes.getFile().replaceWithText ("not audio"));
    const auto missingKick = notes.getFile().getSiblingFile ("tarvik-no-such-kick.wav");
    ASSERT_FALSE (missingKick.exists());

    publishDetected (processor, 40);
    editor->rootUpButton.onClick();
    editor->waveformReady = true;
    editor->fileDragEnter ({ notes.getFile().getFullPathName() }, 0, 0);

    // A path that is not a file loads nothing but still resets the view.
    editor->filesDropped ({ missingKick.getFullPathName() }, 0, 0);
    EXPECT_TRUE (processor.loadingThread == nullptr);
    EXPECT_EQ (editor->manualRootNote, -1);
    EXPECT_FALSE (editor->waveformReady);
    EXPECT_FALSE (editor->dragHover);
    EXPECT_FALSE (editor->waveDisplay.dragHover);

    // notes.txt first: it is what reaches the loader (kick.wav does not even exist).
    const juce::StringArray both { notes.getFile().getFullPathName(), missingKick.getFullPathName() };
    ASSERT_TRUE (editor->isInterestedInFileDrag (both));
    editor->filesDropped (both, 0, 0);
    ASSERT_TRUE (processor.loadingThread != nullptr);
    ASSERT_TRUE (processor.loadingThread->stopWithin (5000));
}

namespace
{
// JUCE queues each drop for the message loop; the tests deliver what is queued themselves.
void deliverQueuedMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// A window peer without a display, through which drags reach the window exactly as the
// system's drag and drop delivers them: JUCE's own choice of the target component, its
// memory of the last one, and its queued drop.
class HeadlessPeer : public juce::ComponentPeer
{
public:
    explicit HeadlessPeer (juce::Component& c) : juce::ComponentPeer (c, 0) {}

    // A drag over these window positions, released at the last one. True when a component
    // took the drop.
    bool dragAndDrop (const juce::StringArray& files, const std::vector<juce::Point<int>>& path)
    {
        DragInfo info;
        info.files = files;
        for (const auto& position : path)
        {
            info.position = position;
            handleDragMove (info);
        }
        const bool taken = handleDragDrop (info);
        deliverQueuedMessages();
        return taken;
    }

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>&, bool) override {}
    juce::Rectangle<int> getBounds() const override { return component.getBounds(); }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p; }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p; }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int>, bool) const override { return true; }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
};

// A quick drag: from the waveform's left edge straight to its middle, in ten steps, never
// over another component.
std::vector<juce::Point<int>> quickDragOntoTheWaveform()
{
    std::vector<juce::Point<int>> path;
    for (int step = 1; step <= 10; ++step)
        path.push_back ({ 425 + 17 * step, 150 });
    return path;
}

// Waits for the loader, then runs the window's refresh until it has had time to publish.
void finishLoadWithoutAudio (TarvikTunerAudioProcessor& processor, TarvikTunerAudioProcessorEditor& editor)
{
    while (processor.loadingThread != nullptr && processor.loadingThread->isThreadRunning())
        juce::Thread::sleep (2);
    for (int tick = 0; tick < TarvikTunerAudioProcessorEditor::unpublishedTicksBeforePublishing + 1; ++tick)
        editor.timerCallback();
}
} // namespace

// A host that never calls the audio callback (the Standalone without an audio device): a
// dropped sample still shows, its note, its waveform and its status, once the window has
// waited two ticks for the audio thread; the target snaps to the detected root.
TEST_F (EditorTest, ShowsADroppedSampleWithoutAnyAudio)
{
    TestSignals::TempDir dir;
    const auto file = dir.file ("808.wav");
    TestSignals::writeAudioFile (file, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100), 2), 44100.0);
    setTarget (processor, 0, 3);

    editor->filesDropped ({ file.getFullPathName() }, 600, 150);
    while (processor.loadingThread->isThreadRunning())
        juce::Thread::sleep (2);

    // The first tick still leaves the audio thread its chance.
    editor->timerCallback();
    EXPECT_TRUE (processor.resultsReady.load());
    EXPECT_EQ (editor->detectedNoteLabel.getText(), "--");

    editor->timerCallback();
    EXPECT_FALSE (processor.resultsReady.load());
    EXPECT_EQ (editor->detectedNoteLabel.getText(), "A");
    EXPECT_EQ (editor->detectedOctaveLabel.getText(), "1");
    EXPECT_EQ (editor->statusLabel.getText(), "  PITCH DETECTED");
    EXPECT_NEAR (editor->detectedHzLabel.getText().getFloatValue(), 55.0f, 0.5f);
    EXPECT_EQ (editor->targetNoteLabel.getText(), "A1");
    EXPECT_EQ (editor->shiftLabel.getText(), "0 st");
    EXPECT_TRUE (editor->waveformReady);
    EXPECT_EQ (editor->waveDisplay.peaks.size(), 513u);

    // And it is on the screen: the note is drawn in white.
    const auto shot = GuiTest::snapshot (*editor);
    EXPECT_EQ (GuiTest::brightestChannel (shot, editor->detectedNoteLabel.getBounds()), 255);
}

// Inputs that do not load, dropped after a good sample and a target the user chose: the
// target, the sample and the root stay as they were, and a quick drag of another sample
// straight onto the waveform loads it. No audio runs, as in a Standalone without a device.
TEST (EditorDrops, RefusedDropsChangeNothingAndTheNextDropLoads)
{
    TestSignals::TempDir dir;
    const auto first = dir.file ("first.wav"), second = dir.file ("second.wav");
    TestSignals::writeAudioFile (first, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)), 44100.0);
    TestSignals::writeAudioFile (second, TestSignals::toBuffer (TestSignals::eightOhEight (41.2, 44100.0, 22050)), 44100.0);
    ASSERT_TRUE (dir.file ("text.wav").replaceWithText ("not a wave file at all"));
    ASSERT_TRUE (dir.file ("empty.wav").create());
    ASSERT_TRUE (dir.file ("folder").createDirectory());
    ASSERT_TRUE (dir.file ("notes.txt").replaceWithText ("a list of samples"));

    struct Case
    {
        const char* name;
        bool manualRoot; // the root set by hand before the drop
    };
    for (const auto& c : { Case { "text.wav", false }, Case { "empty.wav", false }, Case { "folder", false },
                           Case { "notes.txt", false }, Case { "text.wav", true }, Case { "empty.wav", true } })
    {
        SCOPED_TRACE (juce::String (c.name) + (c.manualRoot ? " after a manual root" : ""));
        TarvikTunerAudioProcessor processor;
        TarvikTunerAudioProcessorEditor editor (processor);
        editor.setVisible (true);
        HeadlessPeer peer (editor);

        ASSERT_TRUE (peer.dragAndDrop ({ first.getFullPathName() }, quickDragOntoTheWaveform()));
        finishLoadWithoutAudio (processor, editor);
        ASSERT_EQ (processor.rootNote.load(), 33);

        // The user sets the root by hand in some cases (the target snaps to it at the next
        // tick), then picks A#2.
        if (c.manualRoot)
        {
            editor.rootUpButton.onClick();
            editor.timerCallback();
        }
        editor.keyStrip.onKeySelected (10);
        editor.octaveButtons[2].onClick();
        const int root = processor.rootNote.load();
        const auto sample = processor.samplerSound->getSample();
        const auto shown = editor.rootOverrideLabel.getText();
        const int shift = processor.getSemitoneShift();

        peer.dragAndDrop ({ dir.file (c.name).getFullPathName() }, quickDragOntoTheWaveform());
        finishLoadWithoutAudio (processor, editor);

        EXPECT_EQ ((int) processor.getParameterValue (ParamID::targetKey), 10);
        EXPECT_EQ ((int) processor.getParameterValue (ParamID::targetOctave), 2);
        EXPECT_EQ (processor.rootNote.load(), root);
        EXPECT_EQ (processor.getSemitoneShift(), shift);
        EXPECT_EQ (processor.samplerSound->getSample(), sample);
        EXPECT_EQ (processor.sampleBuffer.getNumSamples(), 44100);
        EXPECT_TRUE (processor.sampleLoaded.load());
        EXPECT_TRUE (processor.pitchFound.load());
        EXPECT_EQ (editor.rootOverrideLabel.getText(), shown);
        EXPECT_EQ (editor.statusLabel.getText(), "  PITCH DETECTED");
        EXPECT_EQ (editor.detectedNoteLabel.getText() + editor.detectedOctaveLabel.getText(),
                   PitchDetector::midiNoteToName (root));
        EXPECT_FALSE (editor.dragHover);

        // However quickly the next drag comes, JUCE offers it to the window and it loads.
        EXPECT_TRUE (peer.dragAndDrop ({ second.getFullPathName() }, quickDragOntoTheWaveform()));
        finishLoadWithoutAudio (processor, editor);
        EXPECT_EQ (processor.rootNote.load(), 28);
        EXPECT_EQ (processor.sampleBuffer.getNumSamples(), 22050);
        EXPECT_EQ (editor.detectedNoteLabel.getText(), "E");
    }
}

// The export dialog opens on the desktop, and in the home folder where there is no desktop
// folder (a dialog given a missing folder takes its name for the file's).
TEST (ExportDialog, StartsOnTheDesktopOrElseInTheHomeFolder)
{
    TestSignals::TempDir home;
    GuiTest::ScopedEnvironment homeVariable ("HOME", home.get().getFullPathName().toRawUTF8());
    EXPECT_EQ (TarvikTunerAudioProcessor::exportStartFolder(), home.get());

    ASSERT_TRUE (home.file ("Desktop").createDirectory());
    EXPECT_EQ (TarvikTunerAudioProcessor::exportStartFolder(), home.file ("Desktop"));

    // A desktop named in the user's folder settings, wherever it lies.
    ASSERT_TRUE (home.file ("Schreibtisch").createDirectory());
    ASSERT_TRUE (home.file (".config/user-dirs.dirs").create());
    ASSERT_TRUE (home.file (".config/user-dirs.dirs").replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    EXPECT_EQ (TarvikTunerAudioProcessor::exportStartFolder(), home.file ("Schreibtisch"));
}

// While an export runs, EXPORT TUNED is disabled and dimmed (a click would be refused); it
// comes back when the export ends.
TEST_F (EditorTest, ExportButtonIsDisabledWhileAnExportRuns)
{
    // Ten seconds of stereo three octaves down: about 23 MB to render and write.
    juce::AudioBuffer<float> sample (2, 480000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sample.getNumSamples(); ++i)
            sample.setSample (c, i, 0.5f * std::sin (0.01f * (float) i));
    processor.samplerSound->replaceSample (sample, 48000.0, 60);
    setTarget (processor, 0, 1); // C1, 36 semitones below C4
    editor->timerCallback();
    EXPECT_TRUE (editor->exportButton.isEnabled());

    TestSignals::TempDir dir;
    ASSERT_TRUE (processor.startExportTo (dir.file ("slow.wav")));
    bool sawItRunning = false;
    while (processor.isExporting())
    {
        editor->timerCallback();
        // Checked only while the export still runs after the tick: it may end in between.
        if (processor.isExporting())
        {
            sawItRunning = true;
            EXPECT_FALSE (editor->exportButton.isEnabled());
            EXPECT_LT (editor->exportButton.getAlpha(), 1.0f);
        }
        juce::Thread::sleep (5);
    }
    EXPECT_TRUE (sawItRunning);
    ASSERT_TRUE (processor.getLastExportResult().wasOk()) << processor.getLastExportResult().getErrorMessage();

    editor->timerCallback();
    EXPECT_TRUE (editor->exportButton.isEnabled());
    EXPECT_EQ (editor->exportButton.getAlpha(), 1.0f);
}

// LOAD SAMPLE opens the dialog on the desktop, listing every kind of file a drop loads and
// nothing else, and loads the file picked in it.
TEST_F (EditorTest, LoadDialogListsWhatADropLoadsAndLoadsThePick)
{
    int opened = 0;
    juce::String title, patterns;
    juce::File folder;
    std::function<void (const juce::File&)> pick;
    editor->openLoadDialog =
        [&] (const juce::String& t, const juce::File& f, const juce::String& p, std::function<void (const juce::File&)> onChosen)
    {
        ++opened;
        title = t;
        folder = f;
        patterns = p;
        pick = std::move (onChosen);
    };
    editor->loadButton.onClick();
    ASSERT_EQ (opened, 1);
    EXPECT_EQ (title, "Load 808 / Kick Sample");
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));

    // Each pattern matches a name the window takes from a drop; names it refuses match none.
    const auto dialogShows = [&] (const juce::String& name)
    {
        for (const auto& pattern : juce::StringArray::fromTokens (patterns, ";", ""))
            if (name.matchesWildcard (pattern, true))
                return true;
        return false;
    };
    const auto list = juce::StringArray::fromTokens (patterns, ";", "");
    EXPECT_EQ (list.size(), 6) << patterns;
    for (const auto* name :
         { "kick.wav", "KICK.WAV", "a.aiff", "a.aif", "a.flac", "a.mp3", "a.ogg", "x.txt", "x.wav.txt", "x.m4a", "wav" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (dialogShows (name), TarvikTunerAudioProcessorEditor::wouldLoadFrom ({ juce::String ("/tmp/") + name }));
    }

    // Cancelled: nothing loads. Picked: that file loads.
    ASSERT_TRUE (pick != nullptr);
    pick (juce::File());
    EXPECT_TRUE (processor.loadingThread == nullptr);
    TestSignals::TempDir dir;
    const auto kick = dir.file ("kick.wav");
    TestSignals::writeAudioFile (kick, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100)), 44100.0);
    pick (kick);
    ASSERT_TRUE (processor.loadingThread != nullptr);
    EXPECT_TRUE (processor.isLoading.load() || processor.resultsReady.load()); // it may be done already
    ASSERT_TRUE (processor.loadingThread->stopWithin (5000));
}

// With no audio running (a Standalone without an audio device, a host that calls no audio
// callback) PLAY cannot sound: the window says so and the button returns to PLAY, leaving no
// note queued to sound by surprise later. With audio running, PLAY stays STOP.
TEST_F (EditorTest, PlayWithoutAudioSaysSoAndReturns)
{
    processor.prepareToPlay (44100.0, 64);
    editor->playButton.onClick();
    for (int tick = 1; tick < TarvikTunerAudioProcessorEditor::ticksBeforeNoAudio; ++tick)
        editor->timerCallback();
    EXPECT_EQ (editor->playButton.getButtonText(), "  STOP");
    EXPECT_EQ (editor->statusLabel.getText(), "  DROP SAMPLE TO DETECT");

    editor->timerCallback();
    EXPECT_EQ (editor->playButton.getButtonText(), "  PLAY");
    EXPECT_FALSE (editor->waveDisplay.playing);
    EXPECT_EQ (editor->statusLabel.getText(), "  NO AUDIO RUNNING");
    auto events = pendingEvents (processor);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].getMessage().isAllNotesOff());

    // Audio starts: the status says what it said before, and PLAY plays.
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    editor->timerCallback();
    EXPECT_EQ (editor->statusLabel.getText(), "  DROP SAMPLE TO DETECT");
    editor->playButton.onClick();
    for (int tick = 0; tick < 3 * TarvikTunerAudioProcessorEditor::ticksBeforeNoAudio; ++tick)
    {
        processor.processBlock (audio, midi);
        editor->timerCallback();
    }
    EXPECT_EQ (editor->playButton.getButtonText(), "  STOP");
    EXPECT_TRUE (editor->waveDisplay.playing);
    EXPECT_EQ (editor->statusLabel.getText(), "  DROP SAMPLE TO DETECT");
}

TEST_F (EditorTest, PlayAndStopQueueMidi)
{
    editor->waveDisplay.playhead = 0.5f;
    editor->playButton.onClick();
    EXPECT_EQ (editor->playButton.getButtonText(), "  STOP");
    EXPECT_TRUE (editor->waveDisplay.playing);

    auto events = pendingEvents (processor);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[0].getMessage().isAllNotesOff());
    EXPECT_EQ (events[0].samplePosition, 0);
    EXPECT_TRUE (events[1].getMessage().isNoteOn());
    EXPECT_EQ (events[1].getMessage().getNoteNumber(), 33);
    EXPECT_EQ (events[1].getMessage().getVelocity(), 100);
    EXPECT_EQ (events[1].getMessage().getChannel(), 1);
    EXPECT_EQ (events[1].samplePosition, 1);

    // The second click before any audio block: only its all-notes-off is left.
    editor->playButton.onClick();
    EXPECT_EQ (editor->playButton.getButtonText(), "  PLAY");
    EXPECT_FALSE (editor->waveDisplay.playing);
    EXPECT_EQ (editor->waveDisplay.playhead, 0.0f);
    events = pendingEvents (processor);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].getMessage().isAllNotesOff());
    EXPECT_EQ (events[0].samplePosition, 0);

    setTarget (processor, 11, 5);
    editor->playButton.onClick();
    events = pendingEvents (processor);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].getMessage().getNoteNumber(), 83);
}

//==============================================================================
TEST_F (EditorTest, ShiftMeter)
{
    publishDetected (processor, 33);
    const juce::Colour track = Palette::trackBackground;
    struct Case
    {
        int key, octave, shift;
        std::vector<std::pair<int, juce::Colour>> probes; // x on the meter's middle row, y = 210
    };
    const Case cases[] = {
        { 9, 1, 0, { { 213, juce::Colours::white }, { 222, track }, { 198, track }, { 209, Palette::textMuted } } },
        { 10,
          1,
          1,
          { { 212, Palette::accent }, { 228, Palette::accent }, { 240, juce::Colours::white }, { 250, track }, { 200, track } } },
        { 3, 2, 6, { { 300, Palette::accent }, { 385, Palette::accent }, { 394, juce::Colours::white }, { 100, track } } },
        { 6, 2, 9, { { 300, Palette::accent }, { 394, juce::Colours::white } } },
        { 3, 1, -6, { { 100, Palette::accent }, { 26, juce::Colours::white }, { 300, track } } },
        { 0, 1, -9, { { 100, Palette::accent }, { 26, juce::Colours::white } } },
    };
    for (const auto& c : cases)
    {
        setTarget (processor, c.key, c.octave);
        ASSERT_EQ (processor.getSemitoneShift(), c.shift);
        const auto image = paintOnly (*editor);
        for (const auto& [x, colour] : c.probes)
            EXPECT_TRUE (pixelIs (image, x, 210, colour, 3)) << "shift " << c.shift << " x " << x;
    }
}

TEST_F (EditorTest, TitleBarLogoAndFallbackIcon)
{
    const auto barColour = Palette::barBackground;

    // The logo, shrunk to fit 30 × 30 and centred there; nothing of it outside.
    {
        const auto image = paintOnly (*editor);
        const float s = juce::jmin (30.0f / (float) editor->logoImage.getWidth(), 30.0f / (float) editor->logoImage.getHeight(),
                                    1.0f);
        const auto drawn = juce::Rectangle<float> (0, 0, s * (float) editor->logoImage.getWidth(),
                                                   s * (float) editor->logoImage.getHeight())
                               .withCentre ({ 23.0f, 23.0f })
                               .getSmallestIntegerContainer();
        EXPECT_TRUE (GuiTest::anyPixelDiffers (image, drawn, barColour));
        for (int y = 0; y < 46; ++y)
            for (int x = 0; x < 43; ++x)
            {
                if (! drawn.contains (x, y))
                {
                    ASSERT_TRUE (pixelIs (image, x, y, barColour, 0)) << x << ", " << y;
                }
            }
    }

    // An image that failed to decode: the seven-bar gradient icon standing on y = 36.
    editor->logoImage = juce::Image();
    const auto image = paintOnly (*editor);
    const auto gradientAt = [] (float top, int y)
    { return Palette::cyan.interpolatedWith (Palette::cyanDeep, ((float) y + 0.5f - top) / (36.0f - top)); };
    EXPECT_TRUE (pixelIs (image, 22, 30, gradientAt (36.0f - 25.5f, 30), 8));        // middle bar, 25.5 high
    EXPECT_TRUE (pixelIs (image, 22, 9, barColour, 0));                              // above it
    EXPECT_TRUE (pixelIs (image, 9, 33, gradientAt (36.0f - 25.5f * 0.35f, 33), 8)); // first bar
    EXPECT_TRUE (pixelIs (image, 9, 25, barColour, 0));                              // above the first bar
    EXPECT_TRUE (pixelIs (image, 22, 37, barColour, 0));                             // below the baseline
}

TEST_F (EditorTest, RootNoteCaptionOnlyAfterALoad)
{
    const juce::Rectangle<int> caption (474, 538, 200, 11);
    EXPECT_FALSE (GuiTest::anyPixelDiffers (paintOnly (*editor), caption, Palette::barBackground));
    processor.sampleLoaded.store (true);
    EXPECT_TRUE (GuiTest::anyPixelDiffers (paintOnly (*editor), caption, Palette::barBackground));
}

TEST_F (EditorTest, LoadingOverlayDimsTheWaveform)
{
    const juce::Point<int> probe (440, 300); // inside the wave display, off its grid
    const auto normal = GuiTest::snapshot (*editor).getPixelAt (probe.x, probe.y);

    processor.isLoading.store (true);
    const auto image = GuiTest::snapshot (*editor);
    EXPECT_TRUE (pixelIs (image, probe.x, probe.y, over (normal, juce::Colours::black.withAlpha ((juce::uint8) 0x99)), 2));

    // The brightest spoke (k = 7) points up and to the right at pulsePhase 0, 18 to 28 out.
    const auto spoke = image.getPixelAt (644 + 16, 196 - 16);
    EXPECT_GT ((int) spoke.getRed() - (int) spoke.getBlue(), 150);
    processor.isLoading.store (false);
}

TEST_F (EditorTest, SoundShapingDividerNeedsRoom)
{
    EXPECT_TRUE (pixelIs (paintOnly (*editor), 436, 650, Palette::outline, 0));

    editor->setSize (880, 614);
    EXPECT_TRUE (pixelIs (paintOnly (*editor), 436, 606, Palette::panelBackground, 0));
    editor->setSize (880, 615);
    EXPECT_TRUE (pixelIs (paintOnly (*editor), 436, 606, Palette::outline, 0));
}

TEST (Editor, ProcessorCreatesThisWindow)
{
    TarvikTunerAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (dynamic_cast<TarvikTunerAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}

// Two windows open, the second closed: the first still draws its captions in the window's own
// face and weight, and neither window ever changes the process's default look and feel, which
// every other JUCE window in the process (a host's, the Standalone's settings) draws with.
TEST (Editor, ClosingAnotherWindowLeavesThisWindowsTextAndTheProcessAlone)
{
    auto* defaultBefore = &juce::LookAndFeel::getDefaultLookAndFeel();
    TarvikTunerAudioProcessor first, second;
    auto a = std::make_unique<TarvikTunerAudioProcessorEditor> (first);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), defaultBefore);
    const auto before = paintOnly (*a);

    auto b = std::make_unique<TarvikTunerAudioProcessorEditor> (second);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), defaultBefore);
    b.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), defaultBefore);

    const auto after = paintOnly (*a);
    int differing = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            differing += after.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // The captions are in the window's face, bold where bold: "TARVIK" in the title bar is
    // drawn exactly as the bold face draws it, and not as the plain one does.
    auto caption = [] (int style)
    {
        return GuiTest::render (60, 46, Palette::barBackground,
                                [style] (juce::Graphics& g)
                                {
                                    g.setColour (juce::Colours::white);
                                    g.setFont (Palette::font (14.0f, style));
                                    g.drawText ("TARVIK", juce::Rectangle<float> (0.0f, 0.0f, 60.0f, 46.0f),
                                                juce::Justification::centredLeft, true);
                                });
    };
    auto matches = [&after] (const juce::Image& expected)
    {
        // Left of where "TUNER" begins.
        for (int y = 0; y < 46; ++y)
            for (int x = 0; x < 50; ++x)
                if (GuiTest::channelDistance (after.getPixelAt (44 + x, y), expected.getPixelAt (x, y)) > 2)
                    return false;
        return true;
    };
    EXPECT_TRUE (matches (caption (juce::Font::bold)));
    EXPECT_FALSE (matches (caption (juce::Font::plain)));
    if (Palette::usesEmbeddedFace())
    {
        EXPECT_TRUE (Palette::font (14.0f, juce::Font::bold).getTypefacePtr()->getName().startsWith ("TeX Gyre Heros"));
    }
}

//==============================================================================
namespace
{
// A window whose drags out are recorded instead of handed to the system, over a sample as the
// loader leaves it, with the per-user data folder redirected into a test folder of its own.
struct DragRig
{
    DragRig()
    {
        editor->dragOut.startExternalFileDrag = [this] (const juce::StringArray& items, std::function<void()> onEnd)
        {
            dragged.push_back (items);
            endDrag = std::move (onEnd);
            return true;
        };
    }

    // Through the loader, as a drop does: decoded, analysed, named after the file.
    void loadFile (const juce::File& file)
    {
        processor.loadSampleFromFile (file);
        while (processor.loadingThread->isThreadRunning())
            juce::Thread::sleep (2);
    }

    // What the loader leaves for a stereo 808 at 44.1 kHz, half a second long, without decoding.
    void loadSample (int root)
    {
        auto forVoices = sample;
        processor.samplerSound->replaceSample (forVoices, 44100.0, root);
        processor.sampleBuffer = sample;
        processor.sampleName = "808_demo";
        if (root >= 0)
            publishDetected (processor, root);
        else
            processor.sampleLoaded.store (true);
    }

    static juce::MouseEvent mouse (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, dragged);
    }

    void pressAndDrag (juce::Point<float> from, juce::Point<float> to)
    {
        editor->mouseDown (mouse (*editor, from, from, false));
        editor->mouseDrag (mouse (*editor, to, from, true));
    }

    bool handCursorAt (juce::Point<float> at)
    {
        editor->mouseMove (mouse (*editor, at, at, false));
        return editor->getMouseCursor() == juce::MouseCursor::DraggingHandCursor;
    }

    juce::File folder() const { return dataHome.file ("TarvikTuner/Dragged"); }
    int filesInFolder() const { return folder().getNumberOfChildFiles (juce::File::findFiles); } // hidden ones too

    juce::File draggedOnly() const
    {
        if (dragged.size() != 1 || dragged.back().size() != 1)
            return {};
        return GuiTest::draggedFile (dragged.back()[0]);
    }

    TestSignals::TempDir dataHome;
    GuiTest::ScopedEnvironment xdgDataHome { "XDG_DATA_HOME", dataHome.get().getFullPathName().toRawUTF8() };
    TarvikTunerAudioProcessor processor;
    std::unique_ptr<TarvikTunerAudioProcessorEditor> editor = std::make_unique<TarvikTunerAudioProcessorEditor> (processor);
    juce::AudioBuffer<float> sample = TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 22050), 2);
    std::vector<juce::StringArray> dragged;
    std::function<void()> endDrag;
};

const juce::Point<float> onWave { 600.0f, 150.0f }; // inside the wave display at (420, 58, 448, 276)
} // namespace

TEST (EditorDragOut, DragFromTheWaveformHandsOverTheTunedRender)
{
    DragRig rig;
    const auto input = rig.dataHome.file ("in/808_demo.wav");
    input.getParentDirectory().createDirectory();
    TestSignals::writeAudioFile (input, TestSignals::toBuffer (TestSignals::sine (55.0, 44100.0, 22050), 2), 44100.0);
    rig.loadFile (input);
    ASSERT_EQ (rig.processor.samplerSound->rootNote.load(), 33); // A1
    setTarget (rig.processor, 4, 2);                             // to E2: up 7 semitones
    EXPECT_TRUE (rig.handCursorAt (onWave));

    rig.pressAndDrag (onWave, onWave + juce::Point<float> (6.0f, 0.0f));
    const auto file = rig.draggedOnly();
    ASSERT_EQ (file, rig.folder().getChildFile ("808_demo_E2.wav"));
    ASSERT_TRUE (file.existsAsFile());

    // Exactly what EXPORT TUNED writes: the render from root to target, 24-bit, at the sample's rate.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    const auto expected = TunedRender::render (rig.processor.sampleBuffer, Retune::speedRatio (7));
    ASSERT_EQ (reader->lengthInSamples, expected.getNumSamples());
    juce::AudioBuffer<float> back (2, expected.getNumSamples());
    reader->read (&back, 0, back.getNumSamples(), 0, true, true);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < back.getNumSamples(); i += 97)
            ASSERT_NEAR (back.getSample (c, i), expected.getSample (c, i), 1.0f / (1 << 22)) << c << ", " << i;

    // One drag per press, however far the pointer goes on.
    rig.editor->mouseDrag (DragRig::mouse (*rig.editor, onWave + juce::Point<float> (60.0f, 20.0f), onWave, true));
    EXPECT_EQ (rig.dragged.size(), 1u);

    // The window does not take its own drag back; once it is over, drops are welcome again.
    EXPECT_FALSE (rig.editor->isInterestedInFileDrag ({ file.getFullPathName() }));
    rig.endDrag();
    EXPECT_TRUE (rig.editor->isInterestedInFileDrag ({ file.getFullPathName() }));
}

// A sample whose root reading is unclear loads like any other and shows it: a question mark
// after the note and PITCH UNCLEAR in the warning colour. Its root is still the one the
// drag-out and EXPORT TUNED use; the next clear sample looks exactly as before.
TEST (EditorDragOut, AnUnclearReadingIsMarkedAndStillDragsOutAndExports)
{
    DragRig rig;
    auto& p = rig.processor;
    const auto unclear = rig.dataHome.file ("in/808_vibrato.wav");
    unclear.getParentDirectory().createDirectory();
    TestSignals::Drum vibrato;
    vibrato.f0 = 440.0 * std::pow (2.0, (38 - 69) / 12.0); // D2
    vibrato.decaySeconds = 1.5;
    vibrato.vibratoCents = 40.0;
    vibrato.channels = 2;
    TestSignals::writeAudioFile (unclear, TestSignals::drum (vibrato, 44100.0, 1.5), 44100.0);
    rig.loadFile (unclear);
    p.publishPendingResultsNow();
    rig.editor->updateUI();
    ASSERT_TRUE (p.pitchFound.load());
    EXPECT_FALSE (p.pitchClear.load());
    EXPECT_EQ (p.rootNote.load(), 38);
    EXPECT_EQ (rig.editor->detectedNoteLabel.getText(), "D");
    EXPECT_EQ (rig.editor->detectedOctaveLabel.getText(), "2?");
    EXPECT_EQ (rig.editor->summaryDetectedLabel.getText(), "D2?");
    EXPECT_EQ (rig.editor->statusLabel.getText(), "  PITCH UNCLEAR");
    EXPECT_EQ (textColour (rig.editor->statusLabel), Palette::accent);

    setTarget (p, 9, 2); // to A2: up 7 semitones from the reading
    rig.pressAndDrag (onWave, onWave + juce::Point<float> (6.0f, 0.0f));
    const auto dragged = rig.draggedOnly();
    EXPECT_EQ (dragged, rig.folder().getChildFile ("808_vibrato_A2.wav"));
    EXPECT_TRUE (dragged.existsAsFile());
    rig.endDrag();
    const auto exported = rig.dataHome.file ("out/808_vibrato_A2.wav");
    exported.getParentDirectory().createDirectory();
    EXPECT_TRUE (p.exportTunedTo (exported).wasOk());
    EXPECT_TRUE (exported.existsAsFile());

    const auto clear = rig.dataHome.file ("in/808_clean.wav");
    TestSignals::writeAudioFile (clear, TestSignals::toBuffer (TestSignals::eightOhEight (55.0, 44100.0, 44100), 2), 44100.0);
    rig.loadFile (clear);
    p.publishPendingResultsNow();
    rig.editor->updateUI();
    EXPECT_TRUE (p.pitchClear.load());
    EXPECT_EQ (rig.editor->detectedOctaveLabel.getText(), "1");
    EXPECT_EQ (rig.editor->summaryDetectedLabel.getText(), "A1");
    EXPECT_EQ (rig.editor->statusLabel.getText(), "  PITCH DETECTED");
    EXPECT_EQ (textColour (rig.editor->statusLabel), Palette::mint);
}

TEST (EditorDragOut, NothingIsDraggedWithoutASampleARootOrRoom)
{
    struct Case
    {
        const char* name;
        std::function<void (DragRig&)> setUp;
        juce::Point<float> from, to;
        bool handCursor;
        std::function<void (DragRig&)> betweenPressAndDrag = nullptr;
    };
    const auto loaded = [] (DragRig& rig) { rig.loadSample (33); };
    const Case cases[] = {
        { "a 5-pixel move", loaded, onWave, onWave + juce::Point<float> (3.0f, 4.0f), true },
        { "a press beside the waveform", loaded, { 410.0f, 150.0f }, { 440.0f, 150.0f }, false },
        { "no sample", [] (DragRig&) {}, onWave, onWave + juce::Point<float> (20.0f, 0.0f), false },
        { "no root", [] (DragRig& rig) { rig.loadSample (-1); }, onWave, onWave + juce::Point<float> (20.0f, 0.0f), false },
        { "a manual root but no sample", [] (DragRig& rig) { rig.processor.setManualRoot (40); }, onWave,
          onWave + juce::Point<float> (20.0f, 0.0f), false },
        { "a load under way",
          [] (DragRig& rig)
          {
              rig.loadSample (33);
              rig.processor.isLoading.store (true);
          },
          onWave, onWave + juce::Point<float> (20.0f, 0.0f), false },
        { "an output too large for a drag", // root 127 to C0: 115 semitones down, about 100 MB
          [] (DragRig& rig)
          {
              rig.loadSample (33);
              rig.processor.setManualRoot (127);
              setTarget (rig.processor, 0, 0);
          },
          onWave, onWave + juce::Point<float> (20.0f, 0.0f), false },
        { "a sound far longer than the window's copy of it (the check measures what is rendered)",
          [] (DragRig& rig)
          {
              rig.loadSample (33);
              juce::AudioBuffer<float> tenSeconds (2, 441000);
              tenSeconds.clear();
              rig.processor.samplerSound->replaceSample (tenSeconds, 44100.0, 60);
              setTarget (rig.processor, 0, 1); // C1, three octaves down: about 21 MB
          },
          onWave, onWave + juce::Point<float> (20.0f, 0.0f), false },
        { "an output grown too large since the press (the host moved the target)", loaded, onWave,
          onWave + juce::Point<float> (20.0f, 0.0f), true,
          [] (DragRig& rig)
          {
              rig.processor.setManualRoot (127);
              setTarget (rig.processor, 0, 0);
          } },
    };

    for (const auto& c : cases)
    {
        DragRig rig;
        c.setUp (rig);
        EXPECT_EQ (rig.handCursorAt (c.from), c.handCursor) << c.name;
        rig.editor->mouseDown (DragRig::mouse (*rig.editor, c.from, c.from, false));
        if (c.betweenPressAndDrag != nullptr)
            c.betweenPressAndDrag (rig);
        rig.editor->mouseDrag (DragRig::mouse (*rig.editor, c.to, c.from, true));
        EXPECT_TRUE (rig.dragged.empty()) << c.name;
        EXPECT_EQ (rig.filesInFolder(), 0) << c.name;
    }
}

TEST (EditorDragOut, RepeatedDragsReuseOneFileAndAChangeGivesANewOne)
{
    DragRig rig;
    rig.loadSample (33);
    setTarget (rig.processor, 4, 2);

    const auto dragOnce = [&rig]
    {
        rig.dragged.clear();
        rig.pressAndDrag (onWave, onWave + juce::Point<float> (0.0f, -8.0f));
        if (rig.endDrag != nullptr)
            rig.endDrag();
        return rig.draggedOnly();
    };

    const auto first = dragOnce();
    ASSERT_TRUE (first.existsAsFile());
    juce::MemoryBlock firstBytes;
    ASSERT_TRUE (first.loadFileAsData (firstBytes));
    EXPECT_EQ (dragOnce(), first);
    EXPECT_EQ (rig.filesInFolder(), 1);

    setTarget (rig.processor, 7, 2);
    EXPECT_EQ (dragOnce(), rig.folder().getChildFile ("808_demo_G2.wav"));
    EXPECT_EQ (rig.filesInFolder(), 2);

    // Back at E2 with the root moved up by hand: the same name, another sound. The file handed
    // out before stays as it was, and the new one is numbered beside it.
    setTarget (rig.processor, 4, 2);
    rig.editor->rootUpButton.onClick();
    EXPECT_EQ (dragOnce(), rig.folder().getChildFile ("808_demo_E2_2.wav"));
    EXPECT_EQ (rig.filesInFolder(), 3);
    juce::MemoryBlock firstBytesAfter;
    ASSERT_TRUE (first.loadFileAsData (firstBytesAfter));
    EXPECT_EQ (firstBytesAfter, firstBytes);
}
