#pragma once

#include "plugin/Parameters.h"
#include "plugin/StandaloneLaunchFile.h"
#include "plugin/engine/PublishedNoteName.h"
#include "plugin/engine/PublishedReason.h"
#include "plugin/engine/SamplerVoice.h"
#include "plugin/engine/TarvikSynthesiser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

// Under the real-time sanitizer the audio callback is declared non-blocking, so that any
// allocation, lock or system call made while it runs fails the build's tests.
#if defined(__clang__) && defined(__has_feature)
    #if __has_feature(realtime_sanitizer)
        #define TARVIK_NONBLOCKING [[clang::nonblocking]]
    #endif
#endif
#ifndef TARVIK_NONBLOCKING
    #define TARVIK_NONBLOCKING
#endif

class TarvikTunerAudioProcessor
    : public juce::AudioProcessor
    , public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numVoices = 8;
    static constexpr int minPreparedChannels = 2;
    static constexpr int minPreparedBlock = 4096;

    TarvikTunerAudioProcessor();
    ~TarvikTunerAudioProcessor() override;

    const juce::String getName() const override { return "TarvikTuner"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) TARVIK_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Tuning model (message thread).
    int getSemitoneShift() const;
    juce::String getTargetNote() const;
    // The target as a MIDI note, (targetoctave + 1) x 12 + targetkey, 60 being C4: every
    // reader of the target note takes it from here.
    int getTargetMidiNote() const;
    void setTargetKey (int key);
    void setTargetOctave (int octave);
    void setManualRoot (int note);

    // Starts decoding and analysing a file on the loader thread; returns at once.
    void loadSampleFromFile (const juce::File& file);

    // Message thread: publishes results the loader has finished and the audio thread has not
    // taken yet, by the same exchange of resultsReady, so each record is published by exactly
    // one side. For a host that does not call the audio callback (no audio device, a suspended
    // instrument); the window calls it when results have waited for a while. True when this
    // call published them.
    bool publishPendingResultsNow();

    // Opens the export dialog, whose callback starts the export job; does nothing while an
    // export is still running.
    void triggerExportTuned();

    // The folder the export dialog opens in: the desktop, or where there is none (a Linux
    // without a desktop folder, say) the user's documents folder on Windows and the home
    // folder elsewhere. A folder that does not exist would be taken as a file name.
    static juce::File exportStartFolder();

    // What the export dialog offers: <stem>_<TARGET>.wav in exportStartFolder, the name the
    // drag-out gives the same file; the bare folder while no sample is loaded.
    juce::File suggestedExportFile() const;

    // KEEP KEY: while on, loading a sample or setting the root by hand leaves the target key
    // and octave as they are (a kit tuned to one key stays there), so only the shift to them
    // changes; while off, each load and each root set by hand moves the target to that root. Saved with the state as a property of its tree, not as a parameter: hosts see the
    // same ten parameters, and a state saved without it loads with it off.
    bool isKeyKept() const noexcept { return keyKept.load(); }
    void setKeyKept (bool keep) noexcept { keyKept.store (keep); }
    inline static const juce::Identifier keepKeyProperty { "keepKey" };

    // SHOW WHY: while on, the window says why a reading is unclear when the mouse rests on the
    // note or the status. Off by default, so the window shows no tooltips unless asked; saved
    // with the state like KEEP KEY, and off in a state saved without it.
    bool isWhyShown() const noexcept { return whyShown.load(); }
    void setWhyShown (bool show) noexcept { whyShown.store (show); }
    inline static const juce::Identifier showWhyProperty { "showWhy" };

    // Renders the current sample with the root published with it, retuned to the target, and
    // writes it as WAV to the chosen file (".wav" added when it has no extension). Synchronous
    // and callable from any thread but the audio thread; it reads the sample through its own
    // reference, so loads meanwhile change nothing in the file. Refuses, before writing, an
    // output too long for WAV or too large for the volume. Called on a juce::Thread that is
    // asked to exit, it stops between blocks and removes its temporary file.
    juce::Result exportTunedTo (const juce::File& chosen);

    // One sample and the whole-semitone shift an export applies to it, taken together: what a
    // caller checks (the size of a drag, say) is then exactly what is rendered, whatever the
    // host or a load changes in between.
    struct TunedExport
    {
        LoadedSample::Ptr sample;
        int shift = 0;
        int targetNote = 0;    // MIDI
        double outputHz = 0.0; // the pitch the output really has: the detected pitch moved by
                               // the shift, or the target note's own with a root override

        double speedRatio() const;
        juce::int64 outputFrames() const;
        int channels() const { return sample->getAudio().getNumChannels(); }
    };

    // The current sample with the shift from its root (or the root override) to the target;
    // empty without a sample or a root.
    std::optional<TunedExport> takeTunedExport() const;

    // Writes one taken export as exportTunedTo does (same checks, same render).
    juce::Result writeTunedExport (const juce::File& chosen, const TunedExport& job) const;

    // Message thread: starts exportTunedTo on the export job and returns at once. Refuses
    // (false, nothing started) while an earlier export is still running.
    bool startExportTo (const juce::File& chosen);
    bool isExporting() const;
    // What the last finished export job returned; for tests and callers that care.
    juce::Result getLastExportResult() const;

    // Queues what the window's PLAY and STOP buttons send to the next audio block.
    void queuePlayNote (int midiNote);
    void queueAllNotesOff();

    // Current value of a parameter in its own units.
    float getParameterValue (const juce::String& id) const;

    //==============================================================================
    // The root element of the saved state.
    inline static const juce::Identifier stateType { "TarvikTuner" };

    juce::AudioProcessorValueTreeState apvts;

    std::atomic<bool> keyKept { false };
    std::atomic<bool> whyShown { false };
    std::atomic<int> pendingTargetKey { -1 };
    std::atomic<int> pendingTargetOctave { -1 };
    // How many target requests have been raised, one per published root or manual root: tells
    // a reader a new request from one it has already seen.
    std::atomic<juce::uint32> targetRequestCount { 0 };

    TarvikSynthesiser synth;
    TarvikSamplerSound* samplerSound = nullptr;

    // Published analysis state, read by the window, the tuning model and the export.
    PublishedNoteName rootNoteName;
    std::atomic<float> rootFrequency { 0.0f };
    std::atomic<int> rootNote { -1 };
    std::atomic<bool> pitchFound { false };
    // Whether the root is certain: a clear reading, or a root the user set by hand. A found
    // root that is not clear is shown with a question mark.
    std::atomic<bool> pitchClear { false };
    // Why a found root is not clear; none for a clear one or a root set by hand.
    PublishedReason rootReason;
    std::atomic<bool> sampleLoaded { false };

    // Written by the loader; read by the window only while isLoading is false.
    juce::AudioBuffer<float> sampleBuffer;
    // The loaded file's name without its extension, written with sampleBuffer: names the files
    // the window makes from the sample. Kept in memory only, never in the saved state.
    juce::String sampleName;

    // Guards pendingMidi only. A spin lock that the audio thread merely tries: a block that
    // finds the window queueing leaves the events for the next block instead of waiting.
    juce::MidiBuffer pendingMidi;
    juce::SpinLock midiLock;

    // The loader's result, handed to the audio thread through resultsReady. pendingLock keeps
    // a new loader from writing the record while the audio thread is still copying the last
    // one; the audio thread only tries it and publishes a block later when it is busy.
    juce::SpinLock pendingLock;
    float pendingFrequency = 0.0f;
    int pendingNote = -1;
    juce::String pendingNoteName;
    bool pendingPitchFound = false;
    bool pendingPitchClear = false;
    UnclearReason pendingReason;
    bool pendingSampleLoaded = false;
    // Set by a load that could not read its file: the record is the previous one, and its
    // publication only ends the load. It then brings back what the window showed before the
    // load and moves nothing the user set (no target snap, the root as it was).
    bool pendingFromFailedLoad = false;
    std::atomic<bool> resultsReady { false };

    std::atomic<bool> isLoading { false };

    // Counts audio callbacks, so that the window can tell whether audio is running at all.
    std::atomic<juce::uint32> audioBlocksRendered { 0 };

    class LoadingThread : public juce::Thread
    {
    public:
        LoadingThread (TarvikTunerAudioProcessor& owner, const juce::File& file);
        // Only once the thread has ended (see stopWithin and abandon).
        ~LoadingThread() override;
        void run() override;

        // Asks the thread to stop and waits up to timeoutMs for it. A thread that is still
        // running then (a file read that never returns: a named pipe, a dead network share)
        // is cut off from its processor: whenever it ends, it writes nothing. It is never
        // killed, which could leave a lock held. True when it ended in time.
        bool stopWithin (int timeoutMs);

        // Keeps a loader that stopWithin cut off until its thread has ended, then deletes it,
        // so that neither a host's message thread nor a processor's destructor waits for it.
        static void abandon (std::unique_ptr<LoadingThread> loader);
        // How many abandoned loaders are still running; deletes those that have ended.
        static int abandonedStillRunning();

    private:
        // Null once cut off; held while the thread writes its results into the processor.
        std::mutex ownerLock;
        TarvikTunerAudioProcessor* owner;
        const juce::File fileToLoad;

        JUCE_DECLARE_NON_COPYABLE (LoadingThread)
    };

    std::unique_ptr<LoadingThread> loadingThread;

    // How long a new load, and the processor's destructor, wait for a loader to stop before
    // they leave it behind.
    static constexpr int loaderStopTimeoutMs = 1000;
    static constexpr int loaderStopTimeoutOnDestructionMs = 3000;

    // Renders and writes one export off the message thread; one at a time.
    class ExportThread : public juce::Thread
    {
    public:
        ExportThread (TarvikTunerAudioProcessor& owner, const juce::File& target);
        ~ExportThread() override;
        void run() override;

        // Asks the export to stop between blocks and waits for it: its temporary file is
        // removed by then.
        void stopAndWait();

        juce::Result getResult() const;

    private:
        TarvikTunerAudioProcessor& owner;
        const juce::File target;
        juce::CriticalSection resultLock;
        juce::Result result { juce::Result::fail ("not finished") };

        JUCE_DECLARE_NON_COPYABLE (ExportThread)
    };

    std::unique_ptr<ExportThread> exportThread;
    std::unique_ptr<juce::FileChooser> exportChooser;

private:
    // The published flags as they were before the load now running cleared them, for a failed
    // load to restore. Written on the message thread before the loader starts, read by a
    // publication only after the loader has set resultsReady.
    struct FlagsBeforeLoad
    {
        bool pitchFound = false, pitchClear = false, sampleLoaded = false;
    };
    FlagsBeforeLoad flagsBeforeLoad;

    void publishPendingResults() noexcept;
    // Stops the current loader, or leaves it behind after timeoutMs; no loader afterwards.
    void stopLoader (int timeoutMs);
    void requestTargetAt (int note) noexcept;
    void setParameterClamped (const juce::String& id, int value);

    // The voices as the parameter listener sees them: fixed at construction, so forwarding a
    // change never takes the synthesiser's lock, whatever thread the host uses.
    std::array<TarvikSamplerVoice*, numVoices> voices {};

    // The Standalone's command line: the sample it is started with, loaded as a drop is.
    StandaloneLaunchFile launchFile { [this] (const juce::File& file) { loadSampleFromFile (file); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvikTunerAudioProcessor)
};
