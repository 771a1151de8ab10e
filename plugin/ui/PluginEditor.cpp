#include "plugin/ui/PluginEditor.h"

#include "core/music/Notes.h"

#include "brand/Palette.h"
#include "core/analysis/PitchDetector.h"
#include "core/decoding/SampleDecoding.h"
#include "plugin/ui/WindowPainting.h"

#include <BinaryData.h>

#include <cmath>

const std::array<TarvikTunerAudioProcessorEditor::KnobSpec, EditorLayout::knobCount> TarvikTunerAudioProcessorEditor::knobSpecs {
    {
        { ParamID::attack, "ATTACK", "s" },
        { ParamID::decay, "DECAY", "s" },
        { ParamID::sustain, "SUSTAIN", "" },
        { ParamID::release, "RELEASE", "s" },
        { ParamID::drive, "DRIVE", "" },
        { ParamID::gain, "GAIN", "dB" },
        { ParamID::fineTune, "FINE", "ct" },
    }
};

TarvikTunerAudioProcessorEditor::TarvikTunerAudioProcessorEditor (TarvikTunerAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p)
{
    setLookAndFeel (&lookAndFeel);

    logoImage = juce::ImageFileFormat::loadFrom (BinaryData::logo_png, (size_t) BinaryData::logo_pngSize);
    setWantsKeyboardFocus (false);

    waveDisplay.setInterceptsMouseClicks (false, false); // drops and clicks over it reach the window
    addAndMakeVisible (waveDisplay);

    auto labelStyle = [this] (juce::Label& label, const juce::String* text, float height, int style, juce::Colour colour,
                              juce::Justification justification)
    {
        if (text != nullptr)
            label.setText (*text, juce::dontSendNotification);
        label.setFont (Palette::font (height, style));
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (justification);
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    };
    auto styleLabel = [&labelStyle] (juce::Label& label, const juce::String& text, float height, juce::Colour colour)
    { labelStyle (label, &text, height, juce::Font::bold, colour, juce::Justification::centredLeft); };

    const juce::String noNote ("--"), noOctave, dropHint ("DROP SAMPLE TO DETECT"), noHz ("--- Hz");
    labelStyle (detectedNoteLabel, &noNote, 80.0f, juce::Font::bold, Palette::textMuted, juce::Justification::centredLeft);
    labelStyle (detectedOctaveLabel, &noOctave, 32.0f, juce::Font::bold, Palette::textMuted, juce::Justification::bottomLeft);
    labelStyle (statusLabel, &dropHint, 10.0f, juce::Font::bold, Palette::textMuted, juce::Justification::centredLeft);
    labelStyle (detectedHzLabel, &noHz, 13.0f, juce::Font::plain, Palette::textMuted, juce::Justification::centredLeft);

    styleLabel (targetNoteLabel, "A1", 22.0f, Palette::accent);
    styleLabel (targetHzLabel, "55.0 Hz", 18.0f, Palette::accent);
    styleLabel (shiftLabel, "0 st", 22.0f, Palette::violet);
    styleLabel (inTuneLabel, "Already in tune", 11.0f, Palette::mint);
    inTuneLabel.setVisible (false);
    styleLabel (summaryDetectedLabel, "--", 12.0f, Palette::textPrimary);
    styleLabel (summaryTargetLabel, "A1", 12.0f, Palette::textPrimary);
    styleLabel (summaryShiftLabel, "0 st", 12.0f, Palette::violet);
    styleLabel (summaryTargetHzLabel, "55.0 Hz", 12.0f, Palette::accent);

    keyStrip.setInterceptsMouseClicks (true, true);
    keyStrip.setSelectedKey (TargetRange::defaultKey);
    keyStrip.onKeySelected = [this] (int key)
    {
        audioProcessor.setTargetKey (key);
        updateUI();
    };
    addAndMakeVisible (keyStrip);

    auto styleButton = [] (juce::TextButton& button, juce::Colour buttonColour, juce::Colour textColour)
    {
        // The look and feel picks the drawing style from the button's own colour.
        button.setColour (juce::TextButton::buttonColourId, buttonColour);
        button.setColour (juce::TextButton::textColourOffId, textColour);
    };

    for (int i = 0; i < (int) octaveButtons.size(); ++i)
    {
        auto& button = octaveButtons[(size_t) i];
        button.setButtonText (juce::String (i));
        styleButton (button, Palette::barBackground, Palette::textPrimary);
        button.onClick = [this, i]
        {
            selectedOctave = i;
            audioProcessor.setTargetOctave (i);
            for (int j = 0; j < (int) octaveButtons.size(); ++j)
                octaveButtons[(size_t) j].setToggleState (j == i, juce::dontSendNotification);
            updateUI();
        };
        addAndMakeVisible (button);
    }

    keepKeyButton.setTooltip ("Keep the target key and octave when a sample is loaded or the root is set by hand");
    keepKeyButton.setToggleState (audioProcessor.isKeyKept(), juce::dontSendNotification);
    keepKeyButton.onClick = [this] { audioProcessor.setKeyKept (keepKeyButton.getToggleState()); };
    addAndMakeVisible (keepKeyButton);

    showWhyButton.setTooltip ("Say why a reading is unclear when the mouse rests on the note or the status");
    showWhyButton.onClick = [this]
    {
        audioProcessor.setWhyShown (showWhyButton.getToggleState());
        updateUI();
    };
    addAndMakeVisible (showWhyButton);

    selectedOctave = parameterAsInt (ParamID::targetOctave);
    for (int i = 0; i < (int) octaveButtons.size(); ++i)
        octaveButtons[(size_t) i].setToggleState (i == selectedOctave, juce::dontSendNotification);

    styleButton (loadButton, Palette::accent, juce::Colours::white);
    loadButton.onClick = [this] { launchLoadDialog(); };
    addAndMakeVisible (loadButton);

    styleButton (exportButton, Palette::mint, juce::Colours::black);
    exportButton.onClick = [this] { audioProcessor.triggerExportTuned(); };
    addAndMakeVisible (exportButton);

    styleButton (playButton, Palette::buttonDark, Palette::accent);
    playButton.onClick = [this] { togglePlay(); };
    addAndMakeVisible (playButton);

    styleButton (rootDownButton, Palette::buttonDark, Palette::accent);
    addAndMakeVisible (rootDownButton);
    styleButton (rootUpButton, Palette::buttonDark, Palette::accent);
    addAndMakeVisible (rootUpButton);
    styleButton (rootAutoButton, Palette::buttonDark, Palette::textMuted);
    addAndMakeVisible (rootAutoButton);
    labelStyle (rootOverrideLabel, nullptr, 12.0f, juce::Font::bold, Palette::accent, juce::Justification::centred);

    rootDownButton.onClick = [this] { stepManualRoot (-1); };
    rootUpButton.onClick = [this] { stepManualRoot (+1); };
    rootAutoButton.onClick = [this]
    {
        manualRootNote = -1;
        audioProcessor.setManualRoot (-1);
        updateUI();
    };

    for (auto* knob : knobs())
    {
        knob->slider.setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (*knob);
    }

    const auto knobRow = knobs();
    for (size_t i = 0; i < knobRow.size(); ++i)
        attachments.push_back (
            std::make_unique<SliderAttachment> (audioProcessor.apvts, knobSpecs[i].parameter, knobRow[i]->slider));

    for (auto* knob : knobs())
        knob->updateValueLabel();

    setSize (880, 720);
    startTimer (refreshPeriodMs);
    updateUI();
}

TarvikTunerAudioProcessorEditor::~TarvikTunerAudioProcessorEditor()
{
    stopTimer();

    attachments.clear();

    for (auto* knob : knobs())
        knob->slider.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

int TarvikTunerAudioProcessorEditor::parameterAsInt (const juce::String& id) const
{
    return (int) audioProcessor.apvts.getRawParameterValue (id)->load();
}

int TarvikTunerAudioProcessorEditor::targetMidiNote() const { return juce::jlimit (0, 127, audioProcessor.getTargetMidiNote()); }

//==============================================================================
void TarvikTunerAudioProcessorEditor::resized()
{
    const EditorLayout layout (getWidth(), getHeight());

    statusLabel.setBounds (layout.status);
    detectedNoteLabel.setBounds (layout.detectedNote);
    detectedOctaveLabel.setBounds (layout.detectedOctave);
    detectedHzLabel.setBounds (layout.detectedHz);
    targetNoteLabel.setBounds (layout.targetNote);
    targetHzLabel.setBounds (layout.targetHz);
    shiftLabel.setBounds (layout.shift);
    inTuneLabel.setBounds (layout.inTune);
    waveDisplay.setBounds (layout.waveform);

    for (size_t i = 0; i < octaveButtons.size(); ++i)
        octaveButtons[i].setBounds (layout.octaveButtons[i]);

    keyStrip.setBounds (layout.keyStrip);
    keepKeyButton.setBounds (layout.keepKey);
    showWhyButton.setBounds (layout.showWhy);
    summaryDetectedLabel.setBounds (layout.summaryDetected);
    summaryTargetLabel.setBounds (layout.summaryTarget);
    summaryShiftLabel.setBounds (layout.summaryShift);
    summaryTargetHzLabel.setBounds (layout.summaryTargetHz);
    loadButton.setBounds (layout.loadButton);
    exportButton.setBounds (layout.exportButton);
    playButton.setBounds (layout.playButton);
    rootDownButton.setBounds (layout.rootDown);
    rootOverrideLabel.setBounds (layout.rootValue);
    rootUpButton.setBounds (layout.rootUp);
    rootAutoButton.setBounds (layout.rootAuto);

    const auto knobRow = knobs();
    for (size_t i = 0; i < knobRow.size(); ++i)
        knobRow[i]->setBounds (layout.knobs[i]);
}

//==============================================================================
void TarvikTunerAudioProcessorEditor::stepManualRoot (int delta)
{
    int current = manualRootNote;
    if (current < 0)
        current = audioProcessor.rootNote.load();
    if (current < 0)
    {
        // No pitch was found: the user who knows the note starts from the target, which is
        // where they would look for it. The first press sets the root there; later presses
        // step from it.
        current = targetMidiNote();
        delta = 0;
    }

    manualRootNote = juce::jlimit (0, 127, current + delta);
    audioProcessor.setManualRoot (manualRootNote);
    updateUI();
}

//==============================================================================
void TarvikTunerAudioProcessorEditor::timerCallback()
{
    // Results normally reach the window through the audio callback within a block. A host that
    // does not call it (no audio device, an instrument suspended while idle) would leave them
    // unpublished and the window empty, so once they have waited for two ticks the window
    // publishes them itself; the exchange on resultsReady lets only one side do it.
    if (audioProcessor.resultsReady.load())
    {
        if (++ticksWithUnpublishedResults >= unpublishedTicksBeforePublishing)
        {
            audioProcessor.publishPendingResultsNow();
            ticksWithUnpublishedResults = 0;
        }
    }
    else
    {
        ticksWithUnpublishedResults = 0;
    }

    updateExportButton();
    checkAudioIsRunning();
    // A restored state may have set the toggle since the last tick.
    if (keepKeyButton.getToggleState() != audioProcessor.isKeyKept())
        keepKeyButton.setToggleState (audioProcessor.isKeyKept(), juce::dontSendNotification);

    // Take both requests before applying either: the audio thread may post a new pair meanwhile.
    const int key = audioProcessor.pendingTargetKey.exchange (-1);
    const int octave = audioProcessor.pendingTargetOctave.exchange (-1);

    if (key >= 0)
        audioProcessor.setTargetKey (key);
    if (octave >= 0)
        audioProcessor.setTargetOctave (octave);

    if (audioProcessor.isLoading.load())
    {
        pulsePhase += 0.15f;
        repaint();
        return;
    }

    if (! audioProcessor.sampleLoaded.load())
    {
        waveformReady = false;
        updateUI();
        return;
    }

    // The loader writes sampleBuffer only while isLoading is set and clears the flag last,
    // and a new load starts only on this thread, so the buffer is stable for this tick.
    if (waveformReady || audioProcessor.sampleBuffer.getNumSamples() == 0)
    {
        updateUI();
        return;
    }

    waveDisplay.peaks = buildPeaks (audioProcessor.sampleBuffer);
    waveDisplay.repaint();
    waveformReady = true;
    if (! audioProcessor.sampleLoaded.load())
        waveformReady = false;
    updateUI();
}

std::vector<float> TarvikTunerAudioProcessorEditor::buildPeaks (const juce::AudioBuffer<float>& sample)
{
    std::vector<float> peaks;
    const int n = sample.getNumSamples();
    if (n <= 0 || sample.getNumChannels() <= 0)
        return peaks;

    const int step = juce::jmax (1, n / 512);
    const float* data = sample.getReadPointer (0);
    peaks.reserve ((size_t) (n / step + 1));

    for (int start = 0; start < n; start += step)
    {
        float peak = 0.0f;
        for (int i = start, end = juce::jmin (start + step, n); i < end; ++i)
            peak = juce::jmax (peak, std::abs (data[i]));
        peaks.push_back (peak);
    }
    return peaks;
}

void TarvikTunerAudioProcessorEditor::updateExportButton()
{
    // A click while an export runs is refused (see startExportTo), so the button shows it by
    // being disabled and dimmed until the running export ends.
    const bool exporting = audioProcessor.isExporting();
    exportButton.setEnabled (! exporting);
    exportButton.setAlpha (exporting ? 0.4f : 1.0f);
}

void TarvikTunerAudioProcessorEditor::updateUI()
{
    updateExportButton();

    auto& proc = audioProcessor;
    const bool found = proc.pitchFound.load();
    // A found root that is not clear is never shown as certain: a question mark after the note
    // and a status that says so.
    const bool unclear = found && ! proc.pitchClear.load();
    const juce::String unsure = unclear ? "?" : "";
    const bool loaded = proc.sampleLoaded.load();
    const bool loading = proc.isLoading.load();
    const juce::String rootName = proc.rootNoteName.get();
    const float rootHz = proc.rootFrequency.load();

    const juce::String targetName = proc.getTargetNote();
    const int key = parameterAsInt (ParamID::targetKey);
    const int octave = parameterAsInt (ParamID::targetOctave);
    const float targetHz = Notes::midiNoteToFrequency (proc.getTargetMidiNote());
    const int shift = proc.getSemitoneShift();

    if (found && rootName.isNotEmpty() && rootName != "?")
    {
        const auto [letters, octaveText] = Notes::splitName (rootName);
        detectedNoteLabel.setText (letters, juce::dontSendNotification);
        detectedNoteLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        detectedOctaveLabel.setText (octaveText + unsure, juce::dontSendNotification);
        detectedOctaveLabel.setColour (juce::Label::textColourId, Palette::accent);
    }
    else
    {
        detectedNoteLabel.setText ("--", juce::dontSendNotification);
        detectedNoteLabel.setColour (juce::Label::textColourId, Palette::textMuted);
        detectedOctaveLabel.setText ({}, juce::dontSendNotification);
    }

    // Why it is unclear, on the note and the status: what to listen for, while SHOW WHY is on
    // (a restored state may have set it since the last refresh).
    const bool showWhy = proc.isWhyShown();
    if (showWhyButton.getToggleState() != showWhy)
        showWhyButton.setToggleState (showWhy, juce::dontSendNotification);
    if (showWhy != (tooltipWindow != nullptr))
        tooltipWindow = showWhy ? std::make_unique<juce::TooltipWindow> (this) : nullptr;
    const auto reason = showWhy && unclear ? SampleAnalysis::describe (proc.rootReason.get()) : juce::String();
    detectedNoteLabel.setTooltip (reason);
    statusLabel.setTooltip (reason);

    if (found)
    {
        statusLabel.setText (unclear ? "  PITCH UNCLEAR" : "  PITCH DETECTED", juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, unclear ? Palette::accent : Palette::mint);
    }
    else
    {
        statusLabel.setText (loading ? "  ANALYSING..." : (loaded ? "  PITCH NOT FOUND" : "  DROP SAMPLE TO DETECT"),
                             juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, Palette::textMuted);
    }
    if (noAudioRunning && ! loading)
    {
        statusLabel.setText ("  NO AUDIO RUNNING", juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, Palette::violet);
    }

    if (found)
    {
        detectedHzLabel.setText (juce::String ((double) rootHz, 1) + " Hz", juce::dontSendNotification);
        detectedHzLabel.setColour (juce::Label::textColourId, Palette::textPrimary);
    }
    else
    {
        detectedHzLabel.setText ("--- Hz", juce::dontSendNotification);
        detectedHzLabel.setColour (juce::Label::textColourId, Palette::textMuted);
    }

    const juce::String targetHzText = juce::String ((double) targetHz, 1) + " Hz";
    const juce::String shiftText = juce::String (shift) + " st";
    targetNoteLabel.setText (targetName, juce::dontSendNotification);
    targetHzLabel.setText (targetHzText, juce::dontSendNotification);
    shiftLabel.setText (shiftText, juce::dontSendNotification);
    shiftLabel.setColour (juce::Label::textColourId, shift == 0 ? Palette::mint : Palette::violet);
    // "Already in tune" is a promise; an unclear reading cannot make it.
    inTuneLabel.setVisible (shift == 0 && found && ! unclear);

    summaryDetectedLabel.setText (found ? rootName + unsure : juce::String ("--"), juce::dontSendNotification);
    summaryTargetLabel.setText (targetName, juce::dontSendNotification);
    summaryShiftLabel.setText (shiftText, juce::dontSendNotification);
    summaryTargetHzLabel.setText (targetHzText, juce::dontSendNotification);

    for (auto* c :
         std::initializer_list<juce::Component*> { &rootDownButton, &rootUpButton, &rootOverrideLabel, &rootAutoButton })
        c->setVisible (loaded);

    if (loaded)
    {
        const int rootOverride = parameterAsInt (ParamID::rootOvrd);
        const int shown = (rootOverride >= 0 && manualRootNote >= 0) ? manualRootNote : proc.rootNote.load();

        if (shown < 0)
        {
            rootOverrideLabel.setText ("?", juce::dontSendNotification);
            rootOverrideLabel.setColour (juce::Label::textColourId, Palette::textMuted);
        }
        else if (manualRootNote >= 0)
        {
            rootOverrideLabel.setText (PitchDetector::midiNoteToName (shown), juce::dontSendNotification);
            rootOverrideLabel.setColour (juce::Label::textColourId, Palette::accent);
        }
        else
        {
            // The reading, marked as the note above is: green only when it is clear.
            rootOverrideLabel.setText (PitchDetector::midiNoteToName (shown) + unsure, juce::dontSendNotification);
            rootOverrideLabel.setColour (juce::Label::textColourId, unclear ? Palette::textPrimary : Palette::mint);
        }
        rootAutoButton.setEnabled (rootOverride >= 0 || manualRootNote >= 0);
    }

    keyStrip.setSelectedKey (key % 12);

    if (octave != selectedOctave)
    {
        selectedOctave = octave;
        for (int i = 0; i < (int) octaveButtons.size(); ++i)
            octaveButtons[(size_t) i].setToggleState (i == octave, juce::dontSendNotification);
    }

    repaint();
}

//==============================================================================
bool TarvikTunerAudioProcessorEditor::wouldLoadFrom (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (SampleAnalysis::hasAcceptedExtension (juce::File (path)))
            return true;
    return false;
}

bool TarvikTunerAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    // The window's own drag passes over the window first (on X11 it is even offered to it at
    // once); taking it back would load the tuned file as a new sample.
    //
    // Every other file drag is taken, and files that would not load are refused at the drop:
    // when nobody takes a drop, JUCE's window keeps the component under the pointer as the
    // last drop target and asks no one again until the pointer crosses another component, so
    // a quick drag of a good file straight onto the waveform after a refused one would be
    // ignored without a sign.
    return ! dragOut.isUnderWay();
}

void TarvikTunerAudioProcessorEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    // Highlighted only for files a drop would load.
    dragHover = wouldLoadFrom (files);
    waveDisplay.dragHover = dragHover;
    repaint();
}

void TarvikTunerAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    waveDisplay.dragHover = false;
    repaint();
}

void TarvikTunerAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    dragHover = false;
    waveDisplay.dragHover = false;

    // A drop of nothing loadable changes nothing, as if it had been refused at the drag.
    if (wouldLoadFrom (files))
    {
        waveformReady = false;
        manualRootNote = -1;

        // Only the first path is loaded, even when another one made the drop acceptable.
        const juce::File file (files[0]);
        if (file.existsAsFile())
            audioProcessor.loadSampleFromFile (file);
    }
    repaint();
}

//==============================================================================
void TarvikTunerAudioProcessorEditor::mouseEnter (const juce::MouseEvent& e)
{
    dragOut.pointerMovedTo (e.getEventRelativeTo (this).position);
}

void TarvikTunerAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    dragOut.pointerMovedTo (e.getEventRelativeTo (this).position);
}

juce::String TarvikTunerAudioProcessorEditor::getTooltip()
{
    // The labels let the mouse through to the window (drops and drags land on it), so the
    // window hands the tooltip of the label under the mouse to the tooltip window.
    const auto mouse = getMouseXYRelative();
    for (auto* label : { &detectedNoteLabel, &statusLabel })
        if (label->getBounds().contains (mouse))
            return label->getTooltip();
    return {};
}

void TarvikTunerAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    dragOut.pressedAt (e.getEventRelativeTo (this).position);
}

void TarvikTunerAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e) { dragOut.draggedBy (e); }

void TarvikTunerAudioProcessorEditor::launchLoadDialog()
{
    openLoadDialog ("Load 808 / Kick Sample", juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                    SampleAnalysis::acceptedFilePattern(),
                    [this] (const juce::File& file)
                    {
                        if (file.existsAsFile())
                            loadFile (file);
                    });
}

void TarvikTunerAudioProcessorEditor::loadFile (const juce::File& file)
{
    waveformReady = false;
    manualRootNote = -1;
    audioProcessor.loadSampleFromFile (file);
}

void TarvikTunerAudioProcessorEditor::togglePlay()
{
    setPlaying (! isPlaying);

    if (isPlaying)
    {
        audioBlocksAtPlay = audioProcessor.audioBlocksRendered.load();
        ticksSincePlay = 0;
        audioProcessor.queuePlayNote (targetMidiNote());
    }
    else
    {
        audioProcessor.queueAllNotesOff();
    }
}

void TarvikTunerAudioProcessorEditor::setPlaying (bool playing)
{
    isPlaying = playing;
    playButton.setButtonText (isPlaying ? "  STOP" : "  PLAY");
    waveDisplay.playing = isPlaying;
    if (! isPlaying)
        waveDisplay.playhead = 0.0f;
}

void TarvikTunerAudioProcessorEditor::checkAudioIsRunning()
{
    const auto blocks = audioProcessor.audioBlocksRendered.load();
    if (blocks != audioBlocksAtPlay)
    {
        noAudioRunning = false;
        audioBlocksAtPlay = blocks;
        ticksSincePlay = 0;
        return;
    }
    if (! isPlaying || ++ticksSincePlay < ticksBeforeNoAudio)
        return;

    // Nothing took the note: no sound will come. The queued note is replaced, so that it does
    // not sound by surprise when audio starts later.
    audioProcessor.queueAllNotesOff();
    setPlaying (false);
    noAudioRunning = true;
}

//==============================================================================
void TarvikTunerAudioProcessorEditor::paint (juce::Graphics& g)
{
    const EditorLayout layout (getWidth(), getHeight());

    g.fillAll (Palette::windowBackground);
    paintTitleBar (g);
    WindowPainting::resultPanel (g, layout, audioProcessor.getSemitoneShift());
    if (dragHover)
        WindowPainting::dragHighlight (g, layout);
    WindowPainting::keyPanel (g, layout);
    WindowPainting::bottomBar (g, layout, audioProcessor.sampleLoaded.load());
    WindowPainting::shapingArea (g, layout);
}

void TarvikTunerAudioProcessorEditor::paintTitleBar (juce::Graphics& g)
{
    WindowPainting::titleBar (g, EditorLayout (getWidth(), getHeight()), logoImage);
}

void TarvikTunerAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (audioProcessor.isLoading.load())
        WindowPainting::loadingOverlay (g, EditorLayout (getWidth(), getHeight()), pulsePhase);
}
