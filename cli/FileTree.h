#pragma once

#include <functional>
#include <string>
#include <vector>

// Finding the files tarvik-tune works on. Paths are raw bytes throughout: a name that is not
// valid UTF-8 is found, opened and written like any other, and only escaped for display.

struct InputFile
{
    std::string path;    // as reached: an argument, or a folder argument joined with the names below it
    std::string folder;  // the folder part of path to mirror under --out (no ".", "..", leading "/")
    std::string error;   // set when it cannot be processed at all; the reason
};

struct ScanOptions
{
    std::vector<std::string> paths;                     // arguments; "-" reads paths from stdin, one a line
    std::string excludedFolder;                         // never scanned (the output folder); may not exist
    std::function<bool (const std::string&)> accepts;   // whether a name found in a folder is taken
    std::function<void (const std::string&)> skipped;   // told about each special file passed over
};

// The files to process, in argument order, folders expanded recursively in name order. A file
// reached twice (repeated, inside a folder also given, through a link) is listed once. In
// folders, hidden names (and so ._* AppleDouble files) are left out, and anything that is not a
// regular file or a folder is passed over unopened. A path argument that cannot be used is
// listed with its error, as is a folder that cannot be read.
std::vector<InputFile> collectInputs (const ScanOptions& options);

// raw with every byte that is not part of valid UTF-8, and every control character, as \xNN.
std::string escapeForDisplay (const std::string& raw);

// The final component of a path, and that name without its last extension.
std::string baseName (const std::string& path);
std::string stemOf (const std::string& name);

// "a" + "/" + "b", without doubling a trailing slash.
std::string joinPath (const std::string& folder, const std::string& name);

// strerror for an errno value.
std::string describeError (int error);
