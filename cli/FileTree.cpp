/*
 * Expands path arguments into one flat list of files and supplies the path and text helpers that
 * go with it. collectInputs feeds each argument, or each line read from stdin, to a Collector,
 * which calls stat on it and either records a file, walks a folder recursively or records an error
 * entry. Sets of file and folder identities, shared across all arguments of one call, drop repeats
 * and stop endless recursion. Results keep the order in which paths were reached, so the first
 * path to a file is the one listed.
 */
#include "FileTree.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <set>
#include <sys/stat.h>
#include <utility>

#ifdef _WIN32
    #include "WindowsPosix.h"
#endif

namespace
{
using Identity = std::pair<unsigned long long, unsigned long long>;

#ifdef _WIN32
// Windows' stat has no inode numbers; both separators are Windows' own, and a leading drive
// ("C:") is no folder to mirror.
Identity identityOf (const std::string& path, const struct stat&) { return fileIdentity (path.c_str()); }
const char* const separators = "/\\";
const char preferredSeparator = '\\';
bool isDrive (const std::string& part) { return part.size() == 2 && part[1] == ':'; }
#else
// Inode numbers repeat across file systems, so the device is part of the identity. st comes from
// stat, which follows links: a symlink and its target compare equal.
Identity identityOf (const std::string&, const struct stat& st) { return { st.st_dev, st.st_ino }; }
const char* const separators = "/";
const char preferredSeparator = '/';
bool isDrive (const std::string&) { return false; }
#endif

const char* kindOfSpecialFile (mode_t mode)
{
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISCHR (mode))
        return "a character device";
    if (S_ISBLK (mode))
        return "a block device";
    return "not a regular file";
}

// The folder part of a path, made relative and free of "." and "..", so that mirroring it
// can never leave the output folder.
std::string folderToMirror (const std::string& path)
{
    // "/a/./b/../c/x.wav" gives "a/c": the empty part and "." are dropped, and ".." removes "b". A
    // bare file name has no separator and gives an empty folder.
    std::vector<std::string> parts;
    const auto end = path.find_last_of (separators);
    for (size_t start = 0; end != std::string::npos && start < end;)
    {
        auto next = std::min (path.find_first_of (separators, start), end);
        const auto part = path.substr (start, next - start);
        if (part == "..")
        {
            // A ".." with nothing left to remove is dropped, so "../../x/k.wav" gives "x".
            if (! parts.empty())
                parts.pop_back();
        }
        else if (! part.empty() && part != "." && ! (start == 0 && isDrive (part)))
            parts.push_back (part);
        start = next + 1;
    }
    std::string folder;
    for (const auto& part : parts)
        folder = folder.empty() ? part : folder + "/" + part;
    return folder;
}

class Collector
{
public:
    explicit Collector (const ScanOptions& o) : options (o)
    {
        // A folder that does not exist yet leaves excluded at its initial value, and nothing is
        // excluded.
        struct stat st {};
        if (! options.excludedFolder.empty() && ::stat (options.excludedFolder.c_str(), &st) == 0)
            excluded = identityOf (options.excludedFolder, st);
    }

    void addArgument (const std::string& path)
    {
        struct stat st {};
        if (::stat (path.c_str(), &st) != 0)
            return addError (path, describeError (errno));
        if (S_ISDIR (st.st_mode))
            return addFolder (path, st);
        if (! S_ISREG (st.st_mode))
            return addError (path, std::string ("is ") + kindOfSpecialFile (st.st_mode) + ", not a regular file");
        addFile (path, st);
    }

    std::vector<InputFile> files;

private:
    // Error entries bypass seenFiles, so an unusable path given twice is listed twice.
    void addError (const std::string& path, const std::string& error) { files.push_back ({ path, folderToMirror (path), error }); }

    void addFile (const std::string& path, const struct stat& st)
    {
        if (seenFiles.insert (identityOf (path, st)).second)
            files.push_back ({ path, folderToMirror (path), {} });
    }

    void addFolder (const std::string& path, const struct stat& st)
    {
        const Identity identity = identityOf (path, st);
        // Marked as seen before its children are visited, or a link back to it would recurse
        // without end. The excluded folder is dropped silently even when it is itself an argument.
        if (identity == excluded || ! seenFolders.insert (identity).second)
            return; // the output folder, or a folder already listed (a link loop among them)

        DIR* dir = ::opendir (path.c_str());
        if (dir == nullptr)
            return addError (path, describeError (errno));
        // Names are gathered and the handle closed before descending, so a deep tree does not hold
        // one open directory per level. readdir promises no order, hence the sort.
        std::vector<std::string> names;
        while (const auto* entry = ::readdir (dir))
            if (entry->d_name[0] != '.') // hidden, ._* AppleDouble, and the temporary files being written
                names.emplace_back (entry->d_name);
        ::closedir (dir);
        std::sort (names.begin(), names.end());

        for (const auto& name : names)
        {
            const auto child = joinPath (path, name);
            struct stat childStat {};
            if (::stat (child.c_str(), &childStat) != 0)
            {
                // A child that cannot be examined, such as a dangling link, goes to the callback
                // and gets no entry, unlike an argument.
                if (options.skipped)
                    options.skipped (child + ": skipped: " + describeError (errno));
                continue;
            }
            if (S_ISDIR (childStat.st_mode))
                addFolder (child, childStat);
            else if (! S_ISREG (childStat.st_mode))
            {
                if (options.accepts && options.accepts (name) && options.skipped)
                    options.skipped (child + ": skipped: " + kindOfSpecialFile (childStat.st_mode) + ", not a regular file");
            }
            else if (! options.accepts || options.accepts (name))
                addFile (child, childStat);
        }
    }

    // Held by reference: the options must outlive the collector.
    const ScanOptions& options;
    Identity excluded { ~0ull, ~0ull };
    std::set<Identity> seenFiles, seenFolders;
};
} // namespace

std::vector<InputFile> collectInputs (const ScanOptions& options)
{
    Collector collector (options);
    bool stdinRead = false;
    for (const auto& path : options.paths)
    {
        if (path != "-")
        {
            collector.addArgument (path);
            continue;
        }
        // Stdin can be consumed once, so a second "-" adds nothing.
        if (std::exchange (stdinRead, true))
            continue;
        for (std::string line; std::getline (std::cin, line);)
        {
            // Lists with CRLF line ends leave a '\r' that would become part of the name.
            if (! line.empty() && line.back() == '\r')
                line.pop_back();
            if (! line.empty())
                collector.addArgument (line);
        }
    }
    // A member is not moved implicitly on return; without std::move the whole vector would be
    // copied.
    return std::move (collector.files);
}

std::string escapeForDisplay (const std::string& raw)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*> (raw.data());
    const size_t size = raw.size();
    for (size_t i = 0; i < size;)
    {
        const unsigned char b = bytes[i];
        // The lead byte gives the sequence length; 0 marks a stray continuation byte or one that
        // cannot start a sequence.
        size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        bool valid = length > 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k)
            valid = (bytes[i + k] & 0xc0) == 0x80;
        if (valid && length > 1)
        {
            // Overlong forms, surrogates and values above U+10FFFF are not valid UTF-8 either.
            unsigned int cp = b & (0x7f >> length);
            // C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9. C0 AF yields 0x2F, below the
            // two-byte minimum of 0x80, and is rejected.
            for (size_t k = 1; k < length; ++k)
                cp = (cp << 6) | (bytes[i + k] & 0x3f);
            const unsigned int minimum[] { 0, 0, 0x80, 0x800, 0x10000 };
            valid = cp >= minimum[length] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
        }
        if (! valid || (length == 1 && (b < 0x20 || b == 0x7f)))
        {
            // One byte is escaped and scanning resumes at the next, so E2 followed by "A" gives
            // "\xe2A" and the letter survives.
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xf];
            ++i;
            continue;
        }
        out.append (raw, i, length);
        i += length;
    }
    return out;
}

std::string baseName (const std::string& path)
{
    const auto slash = path.find_last_of (separators);
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::string stemOf (const std::string& name)
{
    // A leading dot is not taken as an extension: ".wav" stays whole, while "kick.01.wav" gives
    // "kick.01".
    const auto dot = name.rfind ('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr (0, dot);
}

std::string joinPath (const std::string& folder, const std::string& name)
{
    // Must come first, since back() on an empty string is undefined.
    if (folder.empty())
        return name;
    if (std::strchr (separators, folder.back()) != nullptr)
        return folder + name;
    return folder + preferredSeparator + name;
}

std::string describeError (int error) { return std::strerror (error); }
