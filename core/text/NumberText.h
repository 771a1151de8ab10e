#pragma once

#include <cstddef>

// Checks on text before JUCE's number parsers read it: the plug-in's saved state and the tool's
// table of roots both hold numbers that someone else may have written.
namespace NumberText
{
// True when text holds a run of digits JUCE's number parsers would overflow on (signed
// arithmetic, so undefined): more than 18 in a row, or more than 9 in an exponent. No number
// a writer makes looks like that.
bool hasOverlongDigits (const char* text, size_t length);
} // namespace NumberText
