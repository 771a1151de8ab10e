/*
 * Turns path arguments, and paths read from stdin, into one list of input files, and holds the
 * path and text helpers that go with it. collectInputs hands each path to a single Collector,
 * which stats it and then lists a file, walks a folder depth first, or lists an error entry beside
 * the files. Its two identity sets last for the whole collection, so repeats and link loops are
 * caught across arguments. The text helpers work on raw bytes; quoteForDisplay and caseFolded step
 * through them with utf8CharacterAt, whose 0 means one byte is carried alone.
 */
#include "cli/scan/FileTree.h"
#include "cli/scan/FileIdentity.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace
{
using Identity = FileIdentity;

#ifdef _WIN32
// Both separators are Windows' own.
const char* const separators = "/\\";
const char preferredSeparator = '\\';
#else
const char* const separators = "/";
const char preferredSeparator = '/';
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

class Collector
{
public:
    explicit Collector (const ScanOptions& o) : options (o)
    {
        struct stat st
        {
        };
        // Resolved once and compared by identity, so another spelling of the folder or a link to
        // it still matches. If it does not exist, excluded keeps its initial value.
        if (! options.excludedFolder.empty() && ::stat (options.excludedFolder.c_str(), &st) == 0)
            excluded = identifyFile (options.excludedFolder, st);
    }

    void addArgument (const std::string& path)
    {
        struct stat st
        {
        };
        // stat follows links, so a link to a file or folder is treated as what it points to.
        if (::stat (path.c_str(), &st) != 0)
            return addError (path, describeError (path, errno));
        // What is named is taken; only a scan that meets the excluded folder marks what lies in it.
        if (S_ISDIR (st.st_mode))
            return addFolder (path, st, {}, false);
        if (! S_ISREG (st.st_mode))
            return addError (path, std::string ("is ") + kindOfSpecialFile (st.st_mode) + ", not a regular file");
        addFile (path, st, {}, false);
    }

    std::vector<InputFile> files;

private:
    void addError (const std::string& path, const std::string& error) { files.push_back ({ path, {}, error, false }); }

    void addFile (const std::string& path, const struct stat& st, const std::string& folder, bool inside)
    {
        // The first way a file is reached wins, with its folder and inside flag: named before the
        // folder that holds it, it keeps an empty folder.
        if (seenFiles.insert (identifyFile (path, st)).second)
            files.push_back ({ path, folder, {}, inside });
    }

    // `folder` is path below the folder argument it was reached from.
    void addFolder (const std::string& path, const struct stat& st, const std::string& folder, bool inside)
    {
        const Identity identity = identifyFile (path, st);
        // The identity is recorded before any child is visited, so a link back to a folder above
        // ends here instead of recursing without end.
        if (! seenFolders.insert (identity).second)
            return; // a folder already listed (a link loop among them)
        // Passed down by value: once true it holds for everything below, and siblings of the
        // excluded folder are not affected.
        inside = inside || identity == excluded;

        DIR* dir = ::opendir (path.c_str());
        if (dir == nullptr)
            return addError (path, describeError (errno));
        std::vector<std::string> names;
        // The dot test also drops "." and "..", which would lead the walk back to itself and its
        // parent.
        while (const auto* entry = ::readdir (dir))
            if (entry->d_name[0] != '.') // hidden, ._* AppleDouble, and the temporary files being written
                names.emplace_back (entry->d_name);
        ::closedir (dir);
        // readdir promises no order, so sorting makes the list repeatable. The names are gathered
        // and the folder closed first, so the recursion below holds no directory open.
        std::sort (names.begin(), names.end());

        for (const auto& name : names)
        {
            const auto child = joinPath (path, name);
            struct stat childStat
            {
            };
            if (::stat (child.c_str(), &childStat) != 0)
            {
                if (options.skipped)
                    options.skipped (child, describeError (child, errno));
                continue;
            }
            // A subfolder extends the relative folder, a file keeps the one it lies in: for the
            // argument "kit", "kit/a/b.wav" is listed with folder "a".
            if (S_ISDIR (childStat.st_mode))
                addFolder (child, childStat, joinPath (folder, name), inside);
            else if (! S_ISREG (childStat.st_mode))
            {
                if (options.accepts && options.accepts (name) && options.skipped)
                    options.skipped (child, std::string (kindOfSpecialFile (childStat.st_mode)) + ", not a regular file");
            }
            else if (! options.accepts || options.accepts (name))
                addFile (child, childStat, folder, inside);
        }
    }

    // Held by reference: the options must outlive the Collector.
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
        // "-" stands for the list on stdin, whose paths join at this place in the order. A "-"
        // inside that list is taken as a plain path.
        if (path != "-")
        {
            collector.addArgument (path);
            continue;
        }
        // Stdin can be read through only once, so a repeated "-" adds nothing.
        if (std::exchange (stdinRead, true))
            continue;
        const char separator = options.nullSeparated ? '\0' : '\n';
        for (std::string line; std::getline (std::cin, line, separator);)
        {
            // Lists with CRLF line ends leave a carriage return behind; with NUL separators it
            // could belong to the name and stays.
            if (! options.nullSeparated && ! line.empty() && line.back() == '\r')
                line.pop_back();
            if (! line.empty())
                collector.addArgument (line);
        }
    }
    return std::move (collector.files);
}

// i must be below raw.size(). codePoint may already be changed when 0 is returned, so use it only
// with a length above 0.
size_t utf8CharacterAt (const std::string& raw, size_t i, unsigned int& codePoint)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (raw.data());
    const size_t size = raw.size();
    const unsigned char b = bytes[i];
    const size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > size)
        return 0;
    // The mask drops the length bits of the first byte. For C3 A9 the length is 2, C3 & 1F gives
    // 3, and the loop makes (3 << 6) | 29 hex = E9 hex.
    codePoint = length == 1 ? b : (unsigned int) (b & (0x7f >> length));
    for (size_t k = 1; k < length; ++k)
    {
        if ((bytes[i + k] & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (bytes[i + k] & 0x3f);
    }
    // Overlong forms, surrogates and values above U+10FFFF are not valid UTF-8 either.
    const unsigned int minimum[] { 0, 0, 0x80, 0x800, 0x10000 };
    // The minimum is looked up by length: C0 80 decodes to 0, below the 80 hex that two bytes must
    // reach, and is refused.
    if (codePoint < minimum[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return length;
}

std::string quoteForDisplay (const std::string& raw)
{
    static const char hex[] = "0123456789abcdef";
    std::string quoted = "$'";
    bool plain = true;
    for (size_t i = 0; i < raw.size();)
    {
        unsigned int cp = 0;
        const size_t length = utf8CharacterAt (raw, i, cp);
        if (length > 1 || (length == 1 && cp >= 0x20 && cp != 0x7f && cp != '\\' && cp != '\''))
        {
            quoted.append (raw, i, length);
            i += length;
            continue;
        }
        plain = false;
        // Only one byte is consumed, so decoding resumes right after a bad byte. Unsigned keeps b
        // >> 4 within the hex table.
        const unsigned char b = (unsigned char) raw[i++];
        switch (b)
        {
            case '\\':
                quoted += "\\\\";
                break;
            case '\'':
                quoted += "\\'";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                quoted += "\\x";
                quoted += hex[b >> 4];
                quoted += hex[b & 0xf];
        }
    }
    return plain ? raw : quoted + "'";
}

// strchr also finds the terminating NUL, so 0 has to be ruled out first.
bool isPathSeparator (char c) { return c != 0 && std::strchr (separators, c) != nullptr; }

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of (separators);
    // At least one character is kept, so "/a" gives "/" while "a/b" gives "a".
    return slash == std::string::npos ? std::string (".") : path.substr (0, std::max<size_t> (slash, 1));
}

std::string baseName (const std::string& path)
{
    const auto slash = path.find_last_of (separators);
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::string stemOf (const std::string& name)
{
    const auto dot = name.rfind ('.');
    // A leading dot starts no extension: ".name" stays whole, and "a.b.wav" becomes "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr (0, dot);
}

std::string joinPath (const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (isPathSeparator (folder.back()))
        return folder + name;
    return folder + preferredSeparator + name;
}

namespace
{
// Lower case as file systems fold it, for the scripts names are written in: Latin (with its
// accented letters), Greek and Cyrillic; the C library's towlower knows only ASCII in the
// default locale, and the tool must not depend on the user's.
unsigned int lowerCase (unsigned int c)
{
    // D7 hex, the multiplication sign, is no letter, and 3A2 hex is unassigned; both lie inside
    // ranges that otherwise shift by 20 hex.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7) || (c >= 0x391 && c <= 0x3ab && c != 0x3a2)
        || (c >= 0x410 && c <= 0x42f))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40f)
        return c + 0x50;
    const bool pairedLatin = (c >= 0x100 && c <= 0x137) || (c >= 0x14a && c <= 0x177) || (c >= 0x460 && c <= 0x481)
                             || (c >= 0x48a && c <= 0x4bf) || (c >= 0x4d0 && c <= 0x52f);
    // 130 hex is left out because c | 1 would turn it into 131 hex, the dotless i, a different
    // letter.
    if (pairedLatin && c != 0x130)
        return c | 1; // upper case even, lower case odd
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
        return (c & 1) != 0 ? c + 1 : c; // upper case odd, lower case even
    // 178 hex is the capital of FF hex, far from its own block, so no range covers it.
    return c == 0x178 ? 0xff : c;
}
} // namespace

std::string caseFolded (const std::string& raw)
{
    std::string folded;
    for (size_t i = 0; i < raw.size();)
    {
        unsigned int cp = 0;
        const size_t length = utf8CharacterAt (raw, i, cp);
        if (length == 0)
        {
            folded += raw[i++];
            continue;
        }
        const juce::juce_wchar lower[] { (juce::juce_wchar) lowerCase (cp), 0 };
        folded += juce::String (juce::CharPointer_UTF32 (lower)).toStdString();
        i += length;
    }
    return folded;
}

std::string describeError (int error) { return std::strerror (error); }

std::string describeError (const std::string& path, int error)
{
#ifndef _WIN32
    struct stat st
    {
    };
    // ENOENT although lstat finds a link means that something the link leads to is missing, not
    // the link itself.
    if (error == ENOENT && ::lstat (path.c_str(), &st) == 0 && S_ISLNK (st.st_mode))
    {
        // readlink adds no terminator, so the string is built from the length it returns; if it
        // fails, the message goes without the target.
        std::vector<char> target ((size_t) st.st_size + 2);
        const auto length = ::readlink (path.c_str(), target.data(), target.size() - 1);
        return "a broken link" + (length > 0 ? " to " + quoteForDisplay (std::string (target.data(), (size_t) length)) : "");
    }
#else
    juce::ignoreUnused (path); // Windows' links are reparse points, which stat does not follow apart
#endif
    return describeError (error);
}
