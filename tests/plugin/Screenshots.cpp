// Renders the plug-in's window headless into PNG files, one per state worth showing:
//   tarvik_screenshots [output folder]   (default: the project's docs/ folder)

#include "plugin/ui/PluginEditor.h"
#include "tests/plugin/AnalysisState.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>

namespace
{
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

bool writeWindow (const juce::File& folder, const juce::String& name,
                  const std::function<void (TarvikTunerAudioProcessor&, TarvikTunerAudioProcessorEditor&)>& setUp)
{
    TarvikTunerAudioProcessor processor;
    TarvikTunerAudioProcessorEditor editor (processor);
    setUp (processor, editor);

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    const bool written = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    std::printf ("%s %s\n", written ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8());
    return written;
}

void loadSample (TarvikTunerAudioProcessor& processor, TarvikTunerAudioProcessorEditor& editor, int detectedNote,
                 bool clear = true)
{
    fillWith808 (processor.sampleBuffer, 44100.0, 1.6);
    publishDetected (processor, detectedNote, clear);
    editor.timerCallback(); // builds the waveform and refreshes the texts
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : juce::File (TARVIK_DOCS_DIR));
    folder.createDirectory();

    bool ok = true;
    ok &= writeWindow (folder, "screenshot-empty.png", [] (auto&, auto&) {});

    ok &= writeWindow (folder, "screenshot-loading.png",
                       [] (auto& processor, auto& editor)
                       {
                           processor.isLoading.store (true);
                           for (int tick = 0; tick < 5; ++tick)
                               editor.timerCallback();
                           editor.updateUI();
                       });

    ok &= writeWindow (folder, "screenshot-detected.png",
                       [] (auto& processor, auto& editor)
                       {
                           loadSample (processor, editor, 33); // A1
                           processor.setTargetKey (0);         // C2: three semitones up
                           processor.setTargetOctave (2);
                           editor.updateUI();
                           editor.playButton.onClick();
                           editor.waveDisplay.playhead = 0.32f;
                       });

    ok &= writeWindow (folder, "screenshot-in-tune.png",
                       [] (auto& processor, auto& editor) { loadSample (processor, editor, 33); });

    ok &= writeWindow (folder, "screenshot-unclear.png",
                       [] (auto& processor, auto& editor) { loadSample (processor, editor, 33, false); });

    // A kit tuned to F: KEEP KEY on, and a sample read as A1 stays at F1, four semitones down.
    ok &= writeWindow (folder, "screenshot-keep-key.png",
                       [] (auto& processor, auto& editor)
                       {
                           processor.setTargetKey (5);
                           processor.setTargetOctave (1);
                           processor.setKeyKept (true);
                           editor.keepKeyButton.setToggleState (true, juce::dontSendNotification);
                           loadSample (processor, editor, 33);
                       });

    ok &= writeWindow (folder, "screenshot-drag-hover.png",
                       [] (auto&, auto& editor) { editor.fileDragEnter ({ "/samples/kick.wav" }, 600, 200); });

    return ok ? 0 : 1;
}
