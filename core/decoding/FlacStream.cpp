#include "core/decoding/FlacStream.h"

#include <FLAC/stream_decoder.h>

namespace FlacStream
{
namespace
{
struct Counting
{
    juce::InputStream& in;
    juce::int64 samples = 0;
};

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
{
    auto& in = static_cast<Counting*> (context)->in;
    const int got = in.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20));
    *bytes = (size_t) std::max (got, 0);
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus countFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*,
                                           void* context)
{
    static_cast<Counting*> (context)->samples += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
} // namespace

juce::int64 count (juce::InputStream& in)
{
    if (! in.setPosition (0))
        return -1;
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return -1;
    Counting counting { in };
    const bool started = FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, nullptr, nullptr, nullptr, countFrame,
                                                           nullptr, ignoreError, &counting)
                         == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    const bool decoded = started && FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return decoded ? counting.samples : -1;
}

bool claimIsImplausible (juce::int64 samples, juce::int64 frameBytes, juce::int64 fileBytes)
{
    constexpr juce::int64 ratio = 16;
    return fileBytes > 0 && samples / ratio > fileBytes / std::max<juce::int64> (frameBytes, 1);
}
} // namespace FlacStream
