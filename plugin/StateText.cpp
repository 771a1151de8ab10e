/*
 * Accepts or rejects a text in one forward pass, building no tree. A recursive-descent scanner
 * moves a single cursor over the bytes: the header and root come first, each element calls itself
 * for its children, and small helpers test or consume characters. Once an element, attribute or
 * name fails, the whole scan fails, so the cursor is never put back.
 */
#include "plugin/StateText.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace StateText
{
namespace
{
// The root has depth 0, so 17 nested levels pass and an eighteenth fails. This also bounds the
// recursion of element().
constexpr int maxDepth = 16;

class Scanner
{
public:
    Scanner (const char* text, int length) : pos (text), end (text + length) {}

    bool document()
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            pos += 5;
            while (pos < end && ! startsWith ("?>"))
            {
                // An unclosed header fails at the next tag.
                if (*pos == '<')
                    return false;
                ++pos;
            }
            if (! startsWith ("?>"))
                return false;
            pos += 2;
        }
        skipSpace();
        if (! element (0))
            return false;
        skipSpace();
        // Anything left after the root, such as a second element, fails the text.
        return pos == end;
    }

private:
    bool element (int depth)
    {
        if (depth > maxDepth || ! take ('<'))
            return false;
        const char* nameStart = pos;
        if (! name())
            return false;
        const auto tag = std::string_view (nameStart, (size_t) (pos - nameStart));

        for (;;)
        {
            // Whitespace is required before an attribute but not before the end of the tag, so
            // a="1"b="2" is refused.
            const bool spaced = skipSpace();
            if (take ('/'))
                return take ('>');
            if (take ('>'))
                break;
            if (! spaced || ! attribute())
                return false;
        }

        for (;;)
        {
            skipSpace();
            if (startsWith ("</"))
            {
                pos += 2;
                const char* closeStart = pos;
                if (! name() || std::string_view (closeStart, (size_t) (pos - closeStart)) != tag)
                    return false;
                skipSpace();
                return take ('>');
            }
            // Text, comments and CDATA fail here, since a child must start with '<' and a name.
            // Each round consumes a child or returns, so the loop ends.
            if (! element (depth + 1))
                return false;
        }
    }

    bool attribute()
    {
        if (! name())
            return false;
        skipSpace();
        if (! take ('='))
            return false;
        skipSpace();
        if (pos >= end || (*pos != '"' && *pos != '\''))
            return false;
        const char quote = *pos++;
        // The other kind of quote may appear inside the value.
        while (pos < end && *pos != quote)
            if (*pos++ == '<')
                return false;
        return take (quote);
    }

    bool name()
    {
        const char* start = pos;
        // The cast through unsigned char keeps bytes from 0x80 up from becoming negative character
        // codes.
        while (pos < end
               && (juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) (unsigned char) *pos) || *pos == '_'
                   || *pos == ':' || *pos == '-' || *pos == '.'))
            ++pos;
        return pos > start && ! juce::CharacterFunctions::isDigit ((juce::juce_wchar) (unsigned char) *start)
               && (unsigned char) *start < 0x80;
    }

    bool skipSpace()
    {
        const char* start = pos;
        while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\r' || *pos == '\n'))
            ++pos;
        return pos > start;
    }

    bool take (char c)
    {
        if (pos < end && *pos == c)
        {
            ++pos;
            return true;
        }
        return false;
    }

    bool startsWith (std::string_view s) const
    {
        // The length is compared first, so the view never reaches past end; the text needs no
        // terminator.
        return (size_t) (end - pos) >= s.size() && std::string_view (pos, s.size()) == s;
    }

    const char* pos;
    const char* end;
};
} // namespace

bool isPlainElementXml (const char* text, int length)
{
    if (text == nullptr || length <= 0 || ! juce::CharPointer_UTF8::isValidString (text, length))
        return false;
    return Scanner (text, length).document();
}
} // namespace StateText
