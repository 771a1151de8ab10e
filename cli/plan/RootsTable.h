#pragma once

#include "cli/scan/FileIdentity.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The roots a producer decided by ear, file by file: lines "PATH<TAB>NOTE", or the JSON lines
// that analyse prints, with "note" edited. A note that still ends in "?" (analyse's mark of an
// unclear reading, left as it was) or is null is not a decision and is passed over; so are
// blank lines, lines starting with # and analyse's closing summary line. Files are matched by identity, so a path may be
// written relative or absolute.
class RootsTable
{
public:
    // Reads the table at path. Nothing, with the line and the reason in error, when a line is
    // neither form or names no note.
    static std::optional<RootsTable> read (const std::string& path, std::string& error);

    // The same from text; name is what errors call it.
    static std::optional<RootsTable> parse (const std::string& text, const std::string& name, std::string& error);

    // The root decided for the file at path, or -1.
    int rootFor (const std::string& path) const;

    // Lines whose file cannot be found: "line N: PATH: reason", to be said, not fatal.
    std::vector<std::string> unknownFiles;

private:
    std::map<FileIdentity, int> roots;
};
