#include "tests/plugin/WindowStates.h"

#include "tests/plugin/AnalysisState.h"

#include <cmath>

namespace WindowStates
{
namespace
{
using Processor = TarvikTunerAudioProcessor;
using Editor = TarvikTunerAudioProcessorEditor;

// A decaying 55 Hz tone with a click on top, shaped like a short 808.
void fillWith808 (juce::AudioBuffer<float>& buffer, double sampleRate, double seconds)
{
    buffer.setSize (1, (int) (sampleRate * seconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double body = std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t) * std::exp (-2.2 * t);
        const double click = std::exp (-60.0 * t) * std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * t);
        buffer.setSample (0, i, (float) (0.9 * body + 0.25 * click));
    }
}

// A short burst of decaying noise, as a snare or a hat is: no pitch to find. Seeded, so every
// machine draws the same waveform.
void fillWithNoise (juce::AudioBuffer<float>& buffer, double sampleRate, double seconds)
{
    juce::Random random (808);
    buffer.setSize (1, (int) (sampleRate * seconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double) i / sampleRate;
        buffer.setSample (0, i, (float) (0.8 * std::exp (-9.0 * t) * (2.0 * random.nextDouble() - 1.0)));
    }
}

void loadSample (Processor& processor, Editor& editor, int detectedNote, bool clear = true)
{
    fillWith808 (processor.sampleBuffer, 44100.0, 1.6);
    publishDetected (processor, detectedNote, clear);
    editor.timerCallback(); // builds the waveform and refreshes the texts
}

// Where a state's export writes: a folder of this process's own, emptied after each picture.
const juce::File& scratchFolder()
{
    static const auto folder = juce::File::createTempFile ("window-states");
    return folder;
}

void setTarget (Processor& processor, int key, int octave)
{
    processor.setTargetKey (key);
    processor.setTargetOctave (octave);
}

// An A1 808 with the target moved to C2, three semitones up.
void loadAndTargetC2 (Processor& processor, Editor& editor)
{
    loadSample (processor, editor, 33);
    setTarget (processor, 0, 2);
    editor.updateUI();
}

// A kit tuned to F with KEEP KEY on, and an 808 read as A1 loaded.
void keepKeyAtF1AndLoadA1 (Processor& processor, Editor& editor)
{
    setTarget (processor, 5, 1);
    processor.setKeyKept (true);
    editor.keepKeyButton.setToggleState (true, juce::dontSendNotification);
    loadSample (processor, editor, 33);
}

std::vector<State> makeStates()
{
    return {
        { "empty", true, [] (Processor&, Editor&) {} },
        { "loading", true,
          [] (Processor& processor, Editor& editor)
          {
              processor.isLoading.store (true);
              for (int tick = 0; tick < 5; ++tick)
                  editor.timerCallback();
              editor.updateUI();
          } },
        { "detected", true,
          [] (Processor& processor, Editor& editor)
          {
              loadAndTargetC2 (processor, editor);
              editor.playButton.onClick();
              editor.waveDisplay.playhead = 0.32f;
          } },
        { "in-tune", true, [] (Processor& processor, Editor& editor) { loadSample (processor, editor, 33); } },
        { "unclear", true, [] (Processor& processor, Editor& editor) { loadSample (processor, editor, 33, false); } },
        // A kit tuned to F: KEEP KEY on, and a sample read as A1 stays at F1, four semitones down.
        { "keep-key", true, [] (Processor& processor, Editor& editor) { keepKeyAtF1AndLoadA1 (processor, editor); } },
        { "drag-hover", true, [] (Processor&, Editor& editor) { editor.fileDragEnter ({ "/samples/kick.wav" }, 600, 200); } },

        // A sample with no pitch to read: the root controls offer a root by hand.
        { "pitch-not-found", false,
          [] (Processor& processor, Editor& editor)
          {
              fillWithNoise (processor.sampleBuffer, 44100.0, 0.6);
              processor.sampleLoaded.store (true);
              editor.timerCallback();
          } },
        // PLAY with no audio callback running (a Standalone without a device): the status says
        // so once the window has waited for it, and the button is back at PLAY.
        { "no-audio-running", false,
          [] (Processor& processor, Editor& editor)
          {
              loadAndTargetC2 (processor, editor);
              editor.playButton.onClick();
              for (int tick = 0; tick < Editor::ticksBeforeNoAudio; ++tick)
                  editor.timerCallback();
          } },
        // The root moved up by hand twice from the reading: B1, in the colour of a root set by hand.
        { "root-by-hand", false,
          [] (Processor& processor, Editor& editor)
          {
              loadSample (processor, editor, 33);
              editor.rootUpButton.onClick();
              editor.rootUpButton.onClick();
              editor.timerCallback();
          } },
        // KEEP KEY on and the root moved up twice by hand: the target stays at F1 and the shift
        // to it follows the root, six semitones down from B1.
        { "keep-key-root-by-hand", false,
          [] (Processor& processor, Editor& editor)
          {
              keepKeyAtF1AndLoadA1 (processor, editor);
              editor.rootUpButton.onClick();
              editor.rootUpButton.onClick();
              editor.timerCallback();
          } },
        // SHOW WHY on over an unclear reading, with the tooltip the mouse resting on the note
        // brings up: why the reading is unclear.
        { "show-why", false,
          [] (Processor& processor, Editor& editor)
          {
              loadSample (processor, editor, 33, false);
              processor.rootReason.set ({ UnclearReason::Kind::falls, 2 });
              editor.showWhyButton.setToggleState (true, juce::sendNotificationSync);
              const auto note = editor.detectedNoteLabel.getBounds();
              editor.tooltipWindow->displayTip (editor.localPointToGlobal (note.getCentre()),
                                                editor.detectedNoteLabel.getTooltip());
          } },
        // EXPORT TUNED dimmed while an export writes. The sound behind the export is a long one
        // far below its root (about 19 M frames), so that the export still runs when the
        // window refreshes; the window shows the A1 808 it has published. Closing the
        // processor cancels the export and removes its temporary file.
        { "exporting", false,
          [] (Processor& processor, Editor& editor)
          {
              loadAndTargetC2 (processor, editor);
              juce::AudioBuffer<float> longSound (1, 100000);
              longSound.clear();
              processor.samplerSound->replaceSample (longSound, 44100.0, 127);
              scratchFolder().createDirectory();
              processor.startExportTo (scratchFolder().getChildFile ("808_demo_C2.wav"));
              editor.updateUI();
          } },
    };
}
} // namespace

const std::vector<State>& all()
{
    static const auto states = makeStates();
    return states;
}

juce::Image render (const State& state)
{
    juce::Image image;
    {
        Processor processor;
        Editor editor (processor);
        state.setUp (processor, editor);

        image = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    scratchFolder().deleteRecursively();
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace WindowStates
