// Arbitrary bytes written as a sample file with each accepted extension, then decoded and
// analysed as the plug-in and the tool do. Nothing may crash, hang or read out of bounds,
// and whatever decodes must be a usable sample. Inputs are mutated as chunk lists and Ogg pages
// as well as bytes (ChunkMutator).

#include "core/decoding/SampleDecoding.h"
#include "tests/fuzz/ChunkMutator.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto folder = []
    {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tarvik-fuzz-" + juce::String (juce::Time::getCurrentTime().toMilliseconds()));
        dir.createDirectory();
        return dir;
    }();

    if (size == 0)
        return 0;

    // The first byte picks the extension, so one corpus exercises every decoder.
    const auto& extensions = SampleAnalysis::acceptedExtensions();
    const auto file = folder.getChildFile ("input" + extensions[data[0] % extensions.size()]);
    file.replaceWithData (data + 1, size - 1);

    DecodedSample result;
    if (SampleAnalysis::decodeAndAnalyse (file, result) == DecodeOutcome::decoded)
    {
        if (! (result.sampleRate > 0.0) || result.audio.getNumChannels() > 2)
            std::abort();
        // A non-finite sample would poison the voice that plays it and the host's bus.
        for (int c = 0; c < result.audio.getNumChannels(); ++c)
            for (int i = 0; i < result.audio.getNumSamples(); ++i)
                if (! std::isfinite (result.audio.getSample (c, i)))
                    std::abort();
        const auto& pitch = result.pitch;
        if (pitch.found && (pitch.note < 0 || pitch.note > 127 || pitch.frequency < 20.0f || pitch.frequency > 250.0f))
            std::abort();
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return ChunkMutator::mutate (data, size, maxSize, seed);
}
