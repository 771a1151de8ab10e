#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>

// What tells one file reached by two paths from two files: its volume and its number there.
// Every "is this the same file" question of the tool (the folder scan's repeats and loops, an
// output that would land on an input, --out being an input folder) goes through here, because
// Windows' stat leaves both numbers at 0 and only the file's handle knows them.
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

// The identity of the file or folder at path, links followed; nothing when it cannot be reached.
std::optional<FileIdentity> identifyFile (const std::string& path);

// The same for a path whose stat is at hand.
FileIdentity identifyFile (const std::string& path, const struct stat& st);
