#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The file that a drag out of the window hands to another program: where it is kept, how it
// is named, and how it is placed there. A host may keep referring to a dropped file where it
// lies, so nothing here ever deletes or replaces a file that was handed out.
namespace TunedDragFile
{
// Largest output a drag renders, in bytes of 24-bit sample data: 16 MiB, about 58 s of
// 48 kHz stereo, room for the loader's longest sample (ten seconds) an octave down even at
// 96 kHz. The file is written while the drag starts, on the window's thread; at this size that
// takes some tens of milliseconds (the drag file benchmark), so nothing is prepared ahead and
// the host never waits on a long render.
constexpr juce::int64 maxDataBytes = juce::int64 (16) << 20;

// Whether an output of this many frames and channels is small enough to be dragged.
bool fitsADrag (juce::int64 frames, int channels);

// The per-user folder the dragged files are kept in. On Linux and BSD it follows the XDG base
// directories: $XDG_DATA_HOME/TarvikTuner/Dragged, or ~/.local/share/TarvikTuner/Dragged when
// the variable is unset, empty or not an absolute path. On Windows it is
// %LOCALAPPDATA%\TarvikTuner\Dragged; elsewhere it lies in the user's application data folder.
juce::File folder();

// "<stem>_<TARGET>.wav", for example "808_demo_A1.wav".
juce::String fileName (const juce::String& stem, const juce::String& targetNote);

// Writes a file through `write` (given a path ending in .wav in `folder`) and leaves it as `name`
// in `folder`: an existing file of that name with the same content is reused, one with other
// content keeps it and the new file is numbered ("808_demo_A1_2.wav", "_3", ...), again reusing
// a numbered file with the same content. On success `placed` is the file to hand out.
juce::Result place (const juce::File& folder, const juce::String& name,
                    const std::function<juce::Result (const juce::File&)>& write, juce::File& placed);

// How a file is named to the platform's external drag. X11 drags carry a list of URIs that
// JUCE builds by putting "file://" before a bare path, so a '#', '%' or space in the path
// would reach the receiver unescaped and break the URI; an item that is already a URI is
// passed as it is, so on Linux this is the percent-encoded file URI. Elsewhere the path.
juce::String dragItem (const juce::File& file);
} // namespace TunedDragFile
