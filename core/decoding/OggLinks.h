#pragma once

#include <juce_core/juce_core.h>

// An Ogg Vorbis file may be several streams one after another (chained links), each with its
// own channel count and rate. JUCE 7's reader keeps the first link's layout for them all: a
// mono link after a stereo one makes it read past its buffers. Such a file is refused first, and
// so is one that holds more than a page's worth of bytes after its pages, which libvorbisfile
// searches in time that grows with the square of their size.
namespace OggLinks
{
// Why the Ogg stream must not reach JUCE's reader (its links differ in channels or rate, or its
// pages stop well before its end), or empty. Reads the whole stream; leaves its position anywhere.
juce::String findDamage (juce::InputStream& in);
} // namespace OggLinks
