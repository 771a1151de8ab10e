#include "cli/plan/RootsTable.h"

#include "cli/options/CommandLine.h"
#include "cli/scan/FileTree.h"
#include "core/music/Notes.h"

#include "core/text/NumberText.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
    #include "cli/io/WindowsPosix.h"
#endif

namespace
{
// A roots line is one flat object; JUCE's JSON parser recurses into every level (200 000 of
// them overflow the stack) and overflows on numbers too long to hold.
constexpr int maxJsonDepth = 16;

// Why JUCE's JSON parser must not be given this line, or empty.
std::string jsonLineProblem (const std::string& line)
{
    int depth = 0;
    bool inString = false;
    size_t outside = 0; // where the text outside strings began
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
            {
                inString = false;
                outside = i + 1;
            }
            continue;
        }
        if (c == '"')
        {
            if (NumberText::hasOverlongDigits (line.data() + outside, i - outside))
                return "a number too long to read";
            inString = true;
        }
        else if ((c == '{' || c == '[') && ++depth > maxJsonDepth)
            return "a JSON line nested more than " + std::to_string (maxJsonDepth) + " deep";
        else if (c == '}' || c == ']')
            --depth;
    }
    if (! inString && NumberText::hasOverlongDigits (line.data() + outside, line.size() - outside))
        return "a number too long to read";
    return {};
}

// The value of a top-level string member of a one-line JSON object, as the bytes jsonString
// wrote it from: \udc80..\udcff stand for the bytes that are not UTF-8. Nothing when the member
// is missing or not a string.
std::optional<std::string> rawStringMember (const std::string& line, const std::string& key)
{
    // The string starting at the quote at begin, decoded; end receives the index past its close.
    const auto decode = [&line] (size_t begin, size_t& end)
    {
        std::string out;
        const auto hexAt = [&line] (size_t at)
        {
            unsigned int value = 0;
            for (size_t k = at; k < at + 4 && k < line.size(); ++k)
                value = value * 16 + (unsigned int) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) line[k]);
            return value;
        };
        size_t i = begin + 1;
        for (; i < line.size() && line[i] != '"'; ++i)
        {
            if (line[i] != '\\' || i + 1 >= line.size())
            {
                out += line[i];
                continue;
            }
            const char escaped = line[++i];
            const char* const simple = "\"\\/bfnrt";
            const char* const meant = "\"\\/\b\f\n\r\t";
            if (const auto* at = std::strchr (simple, escaped); at != nullptr && escaped != 0)
            {
                out += meant[at - simple];
                continue;
            }
            if (escaped != 'u' || i + 4 >= line.size())
                continue;
            auto codePoint = hexAt (i + 1);
            i += 4;
            if (codePoint >= 0xdc80 && codePoint <= 0xdcff)
            {
                out += (char) (codePoint - 0xdc00);
                continue;
            }
            if (codePoint >= 0xd800 && codePoint <= 0xdbff && i + 6 < line.size() && line[i + 1] == '\\' && line[i + 2] == 'u')
            {
                const auto low = hexAt (i + 3);
                if (low >= 0xdc00 && low <= 0xdfff)
                {
                    codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (low - 0xdc00);
                    i += 6;
                }
            }
            out += juce::String::charToString ((juce::juce_wchar) codePoint).toStdString();
        }
        end = i + 1;
        return out;
    };

    int depth = 0;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        if (c != '"')
            continue;
        size_t end = 0;
        const auto text = decode (i, end);
        auto next = line.find_first_not_of (" \t", end);
        if (depth == 1 && next != std::string::npos && line[next] == ':' && text == key)
        {
            next = line.find_first_not_of (" \t", next + 1);
            if (next == std::string::npos || line[next] != '"')
                return std::nullopt;
            return decode (next, end);
        }
        i = end - 1;
    }
    return std::nullopt;
}
} // namespace

std::optional<RootsTable> RootsTable::read (const std::string& path, std::string& error, float a4)
{
    const auto refuse = [&] (const std::string& why)
    {
        error = "--roots " + quoteForDisplay (path) + ": " + why;
        return std::nullopt;
    };
    // Opened without blocking, so that a FIFO named here cannot hang the run before it is refused.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse (describeError (path, errno));
    struct stat st
    {
    };
    std::string text;
    const int statError = ::fstat (fd, &st) != 0 ? errno : 0;
    if (statError == 0 && S_ISREG (st.st_mode) && st.st_size <= maxBytes)
    {
        text.resize ((size_t) st.st_size);
        size_t done = 0;
        while (done < text.size())
        {
            const auto got = ::read (fd, &text[done], text.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += (size_t) got;
        }
        text.resize (done);
    }
    const int readError = errno;
    ::close (fd);
    if (statError != 0)
        return refuse (describeError (statError));
    if (S_ISDIR (st.st_mode))
        return refuse (describeError (EISDIR));
    if (! S_ISREG (st.st_mode))
        return refuse ("not a regular file");
    if (st.st_size > maxBytes)
        return refuse ("larger than " + std::to_string (maxBytes >> 20) + " MB: no table of roots");
    if (text.size() < (size_t) st.st_size)
        return refuse (describeError (readError != 0 ? readError : EIO));
    return parse (text, path, error, a4);
}

std::optional<RootsTable> RootsTable::parse (const std::string& text, const std::string& name, std::string& error, float a4)
{
    RootsTable table;
    // An editor's byte-order mark is no part of the first path.
    const std::string bom = "\xef\xbb\xbf";
    std::istringstream lines (text.rfind (bom, 0) == 0 ? text.substr (bom.size()) : text);
    const auto besideTable = folderOf (name);
    int number = 0;
    for (std::string line; std::getline (lines, line);)
    {
        ++number;
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        const auto where = "--roots " + quoteForDisplay (name) + ": line " + std::to_string (number) + ": ";
        const auto first = line.find_first_not_of (" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;

        std::string path;
        juce::var note;
        if (line[first] == '{')
        {
            if (const auto problem = jsonLineProblem (line); ! problem.empty())
            {
                error = where + problem;
                return std::nullopt;
            }
            const auto object = juce::JSON::parse (juce::String::fromUTF8 (line.data(), (int) line.size()));
            if (object.hasProperty ("summary"))
                continue; // analyse's closing counts: the table may be its output as it is
            const auto key = object.hasProperty ("file") ? "file" : "input";
            // The name as raw bytes: analyse writes a name that is not UTF-8 with its stray bytes
            // escaped, which JUCE's strings cannot give back.
            const auto file = rawStringMember (line, key);
            if (! object.isObject() || ! object[key].isString() || ! file)
            {
                error = where + "a JSON line needs \"file\" (or \"input\") and \"note\"";
                return std::nullopt;
            }
            path = *file;
            note = object["note"];
        }
        else
        {
            const auto tab = line.rfind ('\t');
            if (tab == std::string::npos || tab == 0)
            {
                error = where + "expected PATH<TAB>NOTE";
                return std::nullopt;
            }
            path = line.substr (0, tab);
            note = juce::String::fromUTF8 (line.data() + tab + 1, (int) (line.size() - tab - 1)).trim();
        }

        // Not decided yet: no reading, or the analysis' own unclear reading left as it was.
        if (note.isVoid() || (note.isString() && (note.toString().isEmpty() || note.toString().endsWithChar ('?'))))
            continue;
        // A number is a MIDI note as it stands: 4294967356 is no note, not one wrapped to C4.
        Given given;
        if (note.isString())
            given.note = Notes::parseNoteOrFrequency (note.toString(), a4, given.hz);
        else if (note.isInt() || note.isInt64())
            given.note = (juce::int64) note >= Notes::lowestNote && (juce::int64) note <= Notes::highestNote ? (int) note : -1;
        if (given.note < 0)
        {
            error = where + "not a note: '" + note.toString().toStdString() + "'";
            return std::nullopt;
        }
        // A relative name is the table's own neighbour first: a table kept in work/ names the
        // kicks beside it, wherever the run starts from.
        std::optional<FileIdentity> identity;
        const bool relative = ! path.empty() && ! isPathSeparator (path[0]) && ! (path.size() > 1 && path[1] == ':');
        if (relative && besideTable != ".")
            identity = identifyFile (joinPath (besideTable, path));
        if (! identity)
            identity = identifyFile (path);
        if (identity)
            table.roots[*identity] = given;
        else
            table.unknownFiles.push_back ("line " + std::to_string (number) + ": " + quoteForDisplay (path) + ": "
                                          + describeError (path, errno)
                                          + (relative && besideTable != "." ? " (looked for beside the table and here)" : ""));
    }
    return table;
}

RootsTable::Given RootsTable::givenFor (const std::string& path) const
{
    const auto identity = identifyFile (path);
    if (! identity)
        return {};
    const auto found = roots.find (*identity);
    return found == roots.end() ? Given {} : found->second;
}
