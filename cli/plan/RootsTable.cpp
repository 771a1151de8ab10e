#include "cli/plan/RootsTable.h"

#include "cli/options/CommandLine.h"
#include "cli/scan/FileTree.h"
#include "core/music/Notes.h"

#include "core/text/NumberText.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <fstream>
#include <sstream>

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
} // namespace

std::optional<RootsTable> RootsTable::read (const std::string& path, std::string& error)
{
    errno = 0;
    std::ifstream file (path, std::ios::binary);
    std::stringstream text;
    if (file)
        text << file.rdbuf();
    if (! file || file.bad())
    {
        error = "--roots " + quoteForDisplay (path) + ": " + describeError (errno != 0 ? errno : EIO);
        return std::nullopt;
    }
    return parse (text.str(), path, error);
}

std::optional<RootsTable> RootsTable::parse (const std::string& text, const std::string& name, std::string& error)
{
    RootsTable table;
    std::istringstream lines (text);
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
            const auto file = object.hasProperty ("file") ? object["file"] : object["input"];
            if (! object.isObject() || ! file.isString())
            {
                error = where + "a JSON line needs \"file\" (or \"input\") and \"note\"";
                return std::nullopt;
            }
            path = file.toString().toStdString();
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
        const int root = note.isString() ? Notes::parseNote (note.toString()) : note.isInt() || note.isInt64() ? (int) note : -1;
        if (root < 0 || root > 127)
        {
            error = where + "not a note: '" + note.toString().toStdString() + "'";
            return std::nullopt;
        }
        if (const auto identity = identifyFile (path))
            table.roots[*identity] = root;
        else
            table.unknownFiles.push_back ("line " + std::to_string (number) + ": " + quoteForDisplay (path) + ": "
                                          + describeError (path, errno));
    }
    return table;
}

int RootsTable::rootFor (const std::string& path) const
{
    const auto identity = identifyFile (path);
    if (! identity)
        return -1;
    const auto found = roots.find (*identity);
    return found == roots.end() ? -1 : found->second;
}
