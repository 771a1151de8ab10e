#pragma once

#include <cstddef>

// Checks on the text of a saved state before the framework's XML parser sees it. JUCE 7's
// parser reads past the end of broken UTF-8 and can loop forever on some malformed markup, so
// a project's state is parsed only when it is the plain XML the plug-in itself writes.
namespace StateText
{
// True for valid UTF-8 holding an optional <?xml ...?> header and one element tree of tags
// with quoted attributes and whitespace between them: no text content, comments, processing
// instructions elsewhere, doctype or CDATA, and at most a modest nesting depth.
bool isPlainElementXml (const char* text, int length);
} // namespace StateText
