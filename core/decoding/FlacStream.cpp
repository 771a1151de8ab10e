#include "core/decoding/FlacStream.h"

#include <FLAC/stream_decoder.h>

#include <memory>

namespace FlacStream
{
namespace
{
struct Decoding
{
    juce::InputStream& in;
    juce::int64 samples = 0;
    int errors = 0, errorsAtLastFrame = 0;
    bool cleanFrame = false; // a frame was decoded with no error reported since the one before
};

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
{
    auto& in = static_cast<Decoding*> (context)->in;
    const int got = in.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20));
    *bytes = (size_t) std::max (got, 0);
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// libFLAC reports a damaged frame first and then hands it on as silence.
FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*,
                                          void* context)
{
    auto& decoding = *static_cast<Decoding*> (context);
    decoding.samples += frame->header.blocksize;
    decoding.cleanFrame = decoding.cleanFrame || decoding.errors == decoding.errorsAtLastFrame;
    decoding.errorsAtLastFrame = decoding.errors;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void countError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context)
{
    ++static_cast<Decoding*> (context)->errors;
}

using Decoder = std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)>;

// A decoder reading the stream from its start into decoding, or null.
Decoder startDecoding (Decoding& decoding)
{
    Decoder decoder (FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);
    if (decoder == nullptr || ! decoding.in.setPosition (0)
        || FLAC__stream_decoder_init_stream (decoder.get(), readBytes, nullptr, nullptr, nullptr, nullptr, takeFrame, nullptr,
                                             countError, &decoding)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return Decoder (nullptr, &FLAC__stream_decoder_delete);
    return decoder;
}
} // namespace

juce::int64 count (juce::InputStream& in)
{
    Decoding decoding { in };
    const auto decoder = startDecoding (decoding);
    return decoder != nullptr && FLAC__stream_decoder_process_until_end_of_stream (decoder.get()) ? decoding.samples : -1;
}

juce::String findDamage (juce::InputStream& in)
{
    Decoding decoding { in };
    const auto decoder = startDecoding (decoding);
    if (decoder == nullptr)
        return {};
    // A metadata block that does not end where the next begins (a wrong size, a wrong last
    // flag) leaves the decoder with no frames to find.
    const bool metadata = FLAC__stream_decoder_process_until_end_of_metadata (decoder.get());
    const auto state = FLAC__stream_decoder_get_state (decoder.get());
    if (! metadata || state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC)
        return "a damaged FLAC stream (its metadata cannot be read)";

    // One frame that passes its check is enough: only a stream with none is read as silence
    // from end to end.
    while (! decoding.cleanFrame && FLAC__stream_decoder_process_single (decoder.get())
           && FLAC__stream_decoder_get_state (decoder.get()) != FLAC__STREAM_DECODER_END_OF_STREAM)
    {
    }
    if (! decoding.cleanFrame && decoding.errors > 0)
        return "a damaged FLAC stream (no frame passes its check)";
    return {};
}

bool claimIsImplausible (juce::int64 samples, juce::int64 frameBytes, juce::int64 fileBytes)
{
    constexpr juce::int64 ratio = 16;
    return fileBytes > 0 && samples / ratio > fileBytes / std::max<juce::int64> (frameBytes, 1);
}
} // namespace FlacStream
