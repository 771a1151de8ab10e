#pragma once

#include "cli/scan/FileIdentity.h"
#include "core/music/Notes.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The roots a producer decided by ear, file by file: lines "PATH<TAB>NOTE", or the JSON lines
// that analyse prints, with "note" edited. A note is a name (F#1, F♯1, B♭0), a MIDI number or
// a frequency from a tuner (51.6Hz). A note that still ends in "?" (analyse's mark of an
// unclear reading, left as it was) or is null is not a decision and is passed over; so are
// blank lines, lines starting with # and analyse's closing summary line, and a byte-order mark
// before the first line. Files are matched by identity, so a path may be written relative or
// absolute; a relative one is looked for beside the table first, then in the working folder.
class RootsTable
{
public:
    // A table longer than this is no table a producer wrote (and /dev/zero never ends).
    static constexpr long long maxBytes = 64LL << 20;

    // Reads the table at path, a regular file of at most maxBytes. Nothing, with the line and
    // the reason in error, when it is not, or when a line is neither form or names no note;
    // frequencies name their notes against a4.
    static std::optional<RootsTable> read (const std::string& path, std::string& error, float a4 = Notes::standardA4Hz);

    // The same from text; name is the table's path, which errors call it by and relative
    // paths are read against.
    static std::optional<RootsTable> parse (const std::string& text, const std::string& name, std::string& error,
                                            float a4 = Notes::standardA4Hz);

    // A root decided for one file: its note, and its frequency when it was given as one.
    struct Given
    {
        int note = -1;   // -1: none given
        double hz = 0.0; // 0: given as a note name, which names no frequency
    };
    Given givenFor (const std::string& path) const;

    // The root decided for the file at path, or -1.
    int rootFor (const std::string& path) const { return givenFor (path).note; }

    // Lines whose file cannot be found: "line N: PATH: reason", to be said, not fatal.
    std::vector<std::string> unknownFiles;

private:
    std::map<FileIdentity, Given> roots;
};
