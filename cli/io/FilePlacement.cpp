#include "cli/io/FilePlacement.h"

#include "cli/scan/FileTree.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace FilePlacement
{
namespace
{
mode_t fileCreationMode = 0644;
} // namespace

void readCreationMode()
{
    const auto mask = ::umask (0);
    ::umask (mask);
    fileCreationMode = 0666 & ~mask;
}

mode_t creationMode() { return fileCreationMode; }

int makeFolders (const std::string& folder)
{
    for (size_t end = 1; end <= folder.size(); ++end)
    {
        // A drive ("C:", where '\\' separates too: Windows) is never created.
        if ((end != folder.size() && ! isPathSeparator (folder[end])) || (end == 2 && folder[1] == ':' && isPathSeparator ('\\')))
            continue;
        const auto part = folder.substr (0, end);
        if (::mkdir (part.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st
    {
    };
    if (::stat (folder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR (st.st_mode) ? 0 : ENOTDIR;
}

namespace
{
int renameWithoutReplacing (const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return ::renameNoReplace (from.c_str(), to.c_str()) == 0 ? 0 : errno;
#else
    // A hard link fails where anything is at `to`, even a dangling link; then the temporary goes.
    if (::link (from.c_str(), to.c_str()) == 0)
        return ::unlink (from.c_str()) == 0 ? 0 : errno;
    if (errno == EEXIST)
        return EEXIST;
    // A file system without hard links: look first.
    struct stat st
    {
    };
    if (::lstat (to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename (from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

// A hidden name beside target for its file while it is written: ".<name>.XXXXXX". A name near
// the longest a folder takes is cut (at a character's start) to leave room for the 8 bytes
// added.
std::string hiddenTemplate (const std::string& target)
{
    constexpr size_t longestName = 255, added = 8;
    auto stem = baseName (target);
    if (stem.size() + added > longestName)
    {
        size_t cut = longestName - added;
        while (cut > 0 && ((unsigned char) stem[cut] & 0xc0) == 0x80)
            --cut;
        stem.resize (cut);
    }
    return joinPath (folderOf (target), "." + stem + ".XXXXXX");
}

Placed placeNamed (const std::string& target, bool replace, const std::function<int (int fd)>& fill)
{
    const auto pattern = hiddenTemplate (target);
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back (0);
    const int fd = ::mkstemp (name.data());
    if (fd < 0)
        return { errno, true };
    const std::string temporary = name.data();
    ::fchmod (fd, fileCreationMode);

    int error = fill (fd);
    if (error == 0)
        error = replace ? (::rename (temporary.c_str(), target.c_str()) == 0 ? 0 : errno)
                        : renameWithoutReplacing (temporary, target);
    if (error != 0)
        ::unlink (temporary.c_str());
    return { error, false };
}

#ifdef O_TMPFILE
// The file is named through its descriptor's entry in /proc, the form linkat documents for
// unnamed files (naming it from the descriptor alone needs a privilege).
int nameUnnamed (int fd, const std::string& name)
{
    const auto self = "/proc/self/fd/" + std::to_string (fd);
    return ::linkat (AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Over an existing target: named first by a fresh hidden name, then renamed over it. Only a
// kill between the two leaves that name, and then with the whole file.
int replaceByUnnamed (int fd, const std::string& target)
{
    const auto pattern = hiddenTemplate (target);
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto name = pattern;
        for (size_t i = name.size() - 6; i < name.size(); ++i)
            name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random.nextInt (36)];
        const int error = nameUnnamed (fd, name);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return error;
        if (::rename (name.c_str(), target.c_str()) == 0)
            return 0;
        const int renameError = errno;
        ::unlink (name.c_str());
        return renameError;
    }
    return EEXIST;
}

// -1 with errno where the kernel or the file system has no unnamed files, or /proc is missing.
int openUnnamed (const std::string& folder)
{
    static const bool canName = ::access ("/proc/self/fd", X_OK) == 0;
    if (! canName)
    {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open (folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}
#endif
} // namespace

Placed placeFile (const std::string& target, bool replace, const std::function<int (int fd)>& fill)
{
#ifdef O_TMPFILE
    const int unnamed = openUnnamed (folderOf (target));
    // A kernel before 3.11 opens the folder itself, and refuses to write it.
    if (unnamed < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return { errno, true };
    if (unnamed >= 0)
    {
        ::fchmod (unnamed, fileCreationMode);
        // fill closes the descriptor it is given; this one keeps the file alive to be named.
        const int writing = ::fcntl (unnamed, F_DUPFD_CLOEXEC, 0);
        if (writing < 0)
        {
            const int error = errno;
            ::close (unnamed);
            return { error, true };
        }
        int error = fill (writing);
        if (error == 0)
        {
            error = nameUnnamed (unnamed, target);
            if (error == EEXIST && replace)
                error = replaceByUnnamed (unnamed, target);
        }
        ::close (unnamed);
        return { error, false };
    }
#endif
    return placeNamed (target, replace, fill);
}
} // namespace FilePlacement
