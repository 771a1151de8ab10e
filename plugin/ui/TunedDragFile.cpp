#include "plugin/ui/TunedDragFile.h"

namespace TunedDragFile
{
bool fitsADrag (juce::int64 frames, int channels)
{
    constexpr juce::int64 bytesPerSample = 3;
    // Divided rather than multiplied: a huge downward shift counts frames near the int64 limit.
    return frames >= 1 && channels >= 1 && frames <= maxDataBytes / (bytesPerSample * channels);
}

juce::File folder()
{
#if JUCE_LINUX || JUCE_BSD
    // The XDG rule: a relative path in the variable is invalid and ignored.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (dataHome)
                          ? juce::File (dataHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
#elif JUCE_MAC
    const auto base =
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Application Support");
#elif JUCE_WINDOWS
    // %LOCALAPPDATA%: files made again on demand belong to this machine, not to the roaming
    // profile that follows the user between machines.
    const auto base = juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
#else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
    return base.getChildFile ("TarvikTuner").getChildFile ("Dragged");
}

juce::String fileName (const juce::String& stem, const juce::String& targetNote) { return stem + "_" + targetNote + ".wav"; }

juce::Result place (const juce::File& folder, const juce::String& name,
                    const std::function<juce::Result (const juce::File&)>& write, juce::File& placed)
{
    placed = juce::File();

    if (const auto made = folder.createDirectory(); made.failed())
        return made;

    const auto named = folder.getChildFile (name);

    // The render goes to a hidden file of its own first: only a complete file is ever named,
    // and it can be compared with what already carries the name before anything is decided.
    juce::TemporaryFile rendered (named, juce::TemporaryFile::useHiddenFile);
    if (const auto written = write (rendered.getFile()); written.failed())
        return written;
    if (! rendered.getFile().existsAsFile())
        return juce::Result::fail ("nothing was written");

    for (int n = 1;; ++n)
    {
        const auto candidate = n == 1 ? named
                                      : folder.getChildFile (named.getFileNameWithoutExtension() + "_" + juce::String (n)
                                                             + named.getFileExtension());
        if (! candidate.exists())
        {
            if (! rendered.getFile().moveFileTo (candidate))
                return juce::Result::fail ("cannot write: " + candidate.getFullPathName());
            placed = candidate;
            return juce::Result::ok();
        }

        // The same sound under this name already: hand that file out again, so repeated drags
        // of one state do not fill the folder.
        if (candidate.existsAsFile() && candidate.hasIdenticalContentTo (rendered.getFile()))
        {
            placed = candidate;
            return juce::Result::ok();
        }
    }
}

juce::String dragItem (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    return juce::URL (file).toString (false);
#else
    return file.getFullPathName();
#endif
}
} // namespace TunedDragFile
