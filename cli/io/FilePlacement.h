#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

// Putting a file the tool writes in place: created whole before it has a name, so that no
// reader, and no run killed meanwhile, ever sees half of it, and never over what is there
// unless asked.
namespace FilePlacement
{
// Reads the umask once, before any worker starts: files are created 0666 less it.
void readCreationMode();
mode_t creationMode();

// Creates folder and its missing parents; 0 or the errno of the failure.
int makeFolders (const std::string& folder);

// Writes a file at target: filled by fill (given an open descriptor, which fill takes over; 0
// or an errno) as a file with no name in target's folder, which gets its name only when it is
// whole: over what is there with replace, else only where nothing is (EEXIST otherwise; never
// through a link). A run killed meanwhile (kill -9, a power cut) leaves nothing with a name:
// the system frees an unnamed file with its last descriptor. Where the system or the file
// system has no unnamed files (Windows, some network and FAT volumes), it is a hidden
// temporary beside target, renamed. On failure nothing is left behind; inFolder tells that
// the file could not even be made.
struct Placed
{
    int error = 0;
    bool inFolder = false;
};
Placed placeFile (const std::string& target, bool replace, const std::function<int (int fd)>& fill);
} // namespace FilePlacement
