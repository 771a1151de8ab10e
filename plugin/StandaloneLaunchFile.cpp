/*
 * Turns the command line into at most one call of the callback: a process-wide flag lets the first
 * request through, the arguments are searched at once, and the callback runs later from the
 * message loop.
 */
#include "plugin/StandaloneLaunchFile.h"

#include <atomic>

namespace
{
std::atomic<bool> commandLineTaken { false };
} // namespace

StandaloneLaunchFile::StandaloneLaunchFile (std::function<void (const juce::File&)> openFile) : open (std::move (openFile)) {}

// A queued update must not reach a destroyed object.
StandaloneLaunchFile::~StandaloneLaunchFile() { cancelPendingUpdate(); }

juce::File StandaloneLaunchFile::pick (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    for (const auto& argument : arguments)
    {
        if (argument.isEmpty() || argument.startsWithChar ('-'))
            continue;
        const auto candidate = workingFolder.getChildFile (argument);
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

void StandaloneLaunchFile::openOnceStarted()
{
    // Sets the flag and reads its old value in one step, so a first call that finds no file still
    // uses up the chance.
    if (commandLineTaken.exchange (true))
        return;
    file = pick (juce::JUCEApplicationBase::getCommandLineParameterArray(), juce::File::getCurrentWorkingDirectory());
    if (file != juce::File())
        triggerAsyncUpdate();
}

void StandaloneLaunchFile::handleAsyncUpdate() { open (file); }
