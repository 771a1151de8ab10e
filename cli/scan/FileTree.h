#pragma once

#include <functional>
#include <string>
#include <vector>

// Finding the files tarvik-tune works on. Paths are raw bytes throughout: a name that is not
// valid UTF-8 is found, opened and written like any other, and only escaped for display.

struct InputFile
{
    std::string path;            // as reached: an argument, or a folder argument joined with the names below it
    std::string folder;          // its folder below the folder argument it was found in, to mirror under
                                 // --out; empty for a file given by name (never absolute, never "..")
    std::string error;           // set when it cannot be processed at all; the reason
    bool insideExcluded = false; // a folder scan found it inside the excluded (output) folder
};

struct ScanOptions
{
    std::vector<std::string> paths;                   // arguments; "-" reads paths from stdin, one a line
    bool nullSeparated = false;                       // stdin paths end with NUL instead of a newline
    std::string excludedFolder;                       // files a scan finds in it are listed as
                                                      // insideExcluded (the output folder); may not exist
    std::function<bool (const std::string&)> accepts; // whether a name found in a folder is taken
    std::function<void (const std::string& path, const std::string& reason)> skipped; // each special file passed over
};

// The files to process, in argument order, folders expanded recursively in name order. A file
// reached twice (repeated, inside a folder also given, through a link) is listed once. In
// folders, hidden names (and so ._* AppleDouble files) are left out, and anything that is not a
// regular file or a folder is passed over unopened. A path argument that cannot be used is
// listed with its error, as is a folder that cannot be read.
std::vector<InputFile> collectInputs (const ScanOptions& options);

// The length of the valid UTF-8 character at raw[i]: 1..4, or 0 when raw[i] does not start one
// (a stray byte, an overlong form, a surrogate, beyond U+10FFFF). codePoint receives its value.
size_t utf8CharacterAt (const std::string& raw, size_t i, unsigned int& codePoint);

// raw as it is when it reads unambiguously; otherwise quoted as a shell reads $'...': a
// backslash, a quote, control characters and bytes that are not valid UTF-8 escaped (\\, \',
// \t, \n, \xNN), so that no two names print alike and the printed form pastes into a shell.
std::string quoteForDisplay (const std::string& raw);

// Whether c separates the parts of a path: '/', and on Windows '\\' too.
bool isPathSeparator (char c);

// The folder a path lies in: "." for a bare name, "/" for a file at the root.
std::string folderOf (const std::string& path);

// The final component of a path, and that name without its last extension.
std::string baseName (const std::string& path);
std::string stemOf (const std::string& name);

// "a" + "/" + "b", without doubling a trailing slash.
std::string joinPath (const std::string& folder, const std::string& name);

// A name as a file system that ignores letter case sees it (NTFS, macOS' default volumes):
// valid UTF-8 in lower case, any other byte as it is.
std::string caseFolded (const std::string& raw);

// strerror for an errno value.
std::string describeError (int error);

// Why path could not be opened or stat'ed, given the errno of that failure: a link whose
// target is missing is "a broken link", not a missing file.
std::string describeError (const std::string& path, int error);
