#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// The Standalone opens the sample named on its command line (`TarvikTuner kick.wav`), as a
// desktop program opens the document it is started with. The file is opened once the
// application has started (its window shown and its saved state restored), so it loads just
// as a sample dropped on the window at that moment would.
class StandaloneLaunchFile : private juce::AsyncUpdater
{
public:
    explicit StandaloneLaunchFile (std::function<void (const juce::File&)> open);
    ~StandaloneLaunchFile() override;

    // The file to open: the first argument that names an existing file, a relative path being
    // read against the working folder. Options and names of nothing are passed over; none
    // found, an empty file.
    static juce::File pick (const juce::StringArray& arguments, const juce::File& workingFolder);

    // Opens the file the program's command line names, once the message loop runs; only the
    // first time in a process, so a processor made again later (the Standalone's reset to its
    // default state) starts empty.
    void openOnceStarted();

private:
    void handleAsyncUpdate() override;

    std::function<void (const juce::File&)> open;
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (StandaloneLaunchFile)
};
