#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/ui/EditorLayout.h"
#include "plugin/ui/KeyStrip.h"
#include "plugin/ui/TarvikKnob.h"
#include "plugin/ui/TarvikLookAndFeel.h"
#include "plugin/ui/TunedSampleDragOut.h"
#include "plugin/ui/WaveDisplay.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The plug-in's fixed 880 × 720 window. It owns every child, polls the processor on a 66 ms
// timer (it registers no listener on it), and turns clicks and drops into calls on the
// processor. Musical state lives in the processor; the window keeps only view state.
//
// Children and view state are public so that tests and the screenshot tool can drive the
// window as a user would, without a display.
class TarvikTunerAudioProcessorEditor
    : public juce::AudioProcessorEditor
    , private juce::Timer
    , public juce::FileDragAndDropTarget
    , public juce::TooltipClient
{
public:
    explicit TarvikTunerAudioProcessorEditor (TarvikTunerAudioProcessor&);
    ~TarvikTunerAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // One refresh tick; public so that a test can run one without waiting for the timer.
    void timerCallback() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // A press on the waveform and a drag of a few pixels hands the tuned sample to another
    // program as a file; the cursor says so while the pointer is over the waveform (dragOut).
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    // The tooltip of the note or status label under the mouse: why a reading is unclear.
    juce::String getTooltip() override;
    void mouseDrag (const juce::MouseEvent&) override;

    // Rewrites every text, colour, visibility and toggle from the processor and parameters.
    void updateUI();

    // Whether a drop of these files loads one: any of them has an accepted extension (the
    // first path is the one loaded).
    static bool wouldLoadFrom (const juce::StringArray& files);

    // The peak envelope shown for a sample: the largest magnitude of channel 0 in each of
    // about 512 blocks (one block per sample below 1024 samples).
    static std::vector<float> buildPeaks (const juce::AudioBuffer<float>& sample);

    static constexpr int refreshPeriodMs = 66;
    // Ticks that finished analysis results may wait for the audio callback before the window
    // publishes them itself.
    static constexpr int unpublishedTicksBeforePublishing = 2;
    // Ticks after PLAY in which the audio callback must have run once; with no audio device (a
    // Standalone without one) or a host that does not call it, the window then says so and
    // the button returns to PLAY.
    static constexpr int ticksBeforeNoAudio = 8;

    TarvikTunerAudioProcessor& audioProcessor;
    TarvikLookAndFeel lookAndFeel;
    juce::Image logoImage;
    WaveDisplay waveDisplay;
    bool dragHover = false;
    bool waveformReady = false;

    juce::Label detectedNoteLabel, detectedOctaveLabel, statusLabel, detectedHzLabel;
    // Shows the labels' tooltips (why a reading is unclear) over the window.
    // Only while SHOW WHY is on: without one, no tooltip is ever shown.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::Label targetNoteLabel, targetHzLabel, shiftLabel, inTuneLabel;
    juce::Label summaryDetectedLabel, summaryTargetLabel, summaryShiftLabel, summaryTargetHzLabel;

    KeyStrip keyStrip;
    std::array<juce::TextButton, EditorLayout::octaveCount> octaveButtons;
    int selectedOctave = TargetRange::defaultOctave;
    // Beside the key strip's caption: while on, a load and the root buttons keep the target key
    // and octave. Its dot is lit while it is on, as TUNE TO KEY's is.
    juce::ToggleButton keepKeyButton { "KEEP KEY" };
    juce::ToggleButton showWhyButton { "SHOW WHY" };

    juce::TextButton loadButton { "  LOAD SAMPLE" };
    juce::TextButton exportButton { "  EXPORT TUNED" };
    juce::TextButton playButton { "  PLAY" };
    bool isPlaying = false;
    // Set when PLAY found no audio running; shown in the status until audio runs.
    bool noAudioRunning = false;

    juce::TextButton rootDownButton { "-" };
    juce::TextButton rootUpButton { "+" };
    juce::TextButton rootAutoButton { "AUTO" };
    juce::Label rootOverrideLabel;
    int manualRootNote = -1;

    // The sound-shaping knobs in knob order: the parameter each one moves, its caption and the
    // unit its readout shows.
    struct KnobSpec
    {
        const juce::String& parameter;
        const char* label;
        const char* unit;
    };
    static const std::array<KnobSpec, EditorLayout::knobCount> knobSpecs;

    TarvikKnob attackKnob { knobSpecs[0].label, knobSpecs[0].unit };
    TarvikKnob decayKnob { knobSpecs[1].label, knobSpecs[1].unit };
    TarvikKnob sustainKnob { knobSpecs[2].label, knobSpecs[2].unit };
    TarvikKnob releaseKnob { knobSpecs[3].label, knobSpecs[3].unit };
    TarvikKnob driveKnob { knobSpecs[4].label, knobSpecs[4].unit };
    TarvikKnob gainKnob { knobSpecs[5].label, knobSpecs[5].unit };
    TarvikKnob fineKnob { knobSpecs[6].label, knobSpecs[6].unit };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    // One per knob, in knob order; empty until the knobs are set up, released before them.
    std::vector<std::unique_ptr<SliderAttachment>> attachments;

    float pulsePhase = 0.0f;

    // The load dialog's chooser; replaced by the next one, closed with the window.
    std::unique_ptr<juce::FileChooser> loadChooser;

    // Opens the platform's load dialog (title, starting folder, file patterns) and hands the
    // file picked to onChosen; replaceable so that tests see what the dialog is given without a
    // display.
    std::function<void (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                        std::function<void (const juce::File&)> onChosen)>
        openLoadDialog = [this] (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                                 std::function<void (const juce::File&)> onChosen)
    {
        loadChooser = std::make_unique<juce::FileChooser> (title, folder, patterns);
        // The chooser belongs to the window: closing the window, or unloading the plug-in with
        // the dialog open, closes the dialog and drops its callback with it.
        loadChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                                  { onChosen (chooser.getResult()); });
    };

    // The drag of the tuned sample out of the window, started from the waveform.
    TunedSampleDragOut dragOut { audioProcessor, *this, waveDisplay };

    // The knobs in their row order, left to right.
    std::array<TarvikKnob*, EditorLayout::knobCount> knobs()
    {
        return { &attackKnob, &decayKnob, &sustainKnob, &releaseKnob, &driveKnob, &gainKnob, &fineKnob };
    }

private:
    void paintTitleBar (juce::Graphics&);
    void stepManualRoot (int delta);
    void loadFile (const juce::File&);
    void launchLoadDialog();
    void togglePlay();
    void setPlaying (bool playing);
    // After PLAY: whether the audio callback has run since; stops the button when it has not.
    void checkAudioIsRunning();
    void updateExportButton();

    int parameterAsInt (const juce::String& id) const;
    int targetMidiNote() const;

    int ticksWithUnpublishedResults = 0;
    // The audio callback's count when PLAY was pressed, and the ticks since.
    juce::uint32 audioBlocksAtPlay = 0;
    int ticksSincePlay = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvikTunerAudioProcessorEditor)
};
