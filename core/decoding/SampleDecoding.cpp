#include "core/decoding/SampleDecoding.h"

#include "core/decoding/AiffChunks.h"
#include "core/decoding/FlacStream.h"
#include "core/decoding/Mp3Frames.h"
#include "core/decoding/Mp3Gapless.h"
#include "core/decoding/OggLinks.h"
#include "core/decoding/WavChunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace SampleAnalysis
{
namespace
{
constexpr int decodeChunkSamples = 1 << 16;

// The bytes of the fixed buffer through which JUCE 7's WAV and AIFF readers copy frames.
constexpr juce::int64 maxPcmFrameBytes = 480 * 3 * 4;

bool cancelled (const CancelCheck& shouldCancel) { return shouldCancel && shouldCancel(); }

// Cleared first, so a short or failed read leaves silence, never stale memory; every block
// goes through zeroNonFinite. A pass the reader cannot fill ends the decode: what follows a
// read error is silence, and a broken stream is not asked again and again. False when
// cancelled; peak is the loudest decoded sample's magnitude.
bool decodeInto (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& audio, const CancelCheck& shouldCancel, float& peak)
{
    const int length = audio.getNumSamples();
    audio.clear();
    peak = 0.0f;
    for (int start = 0; start < length; start += decodeChunkSamples)
    {
        if (cancelled (shouldCancel))
            return false;
        const int count = std::min (decodeChunkSamples, length - start);
        const bool read = reader.read (&audio, start, count, start, true, true);
        peak = std::max (peak, zeroNonFinite (audio, start, count));
        if (! read)
            break;
    }
    return true;
}

enum class Container
{
    unknown,
    wav,
    aiff,
    flac,
    ogg,
    mp3
};

Container sniff (const juce::uint8* b, int n)
{
    const auto is = [&] (int at, const char* tag) { return n >= at + 4 && std::memcmp (b + at, tag, 4) == 0; };
    if ((is (0, "RIFF") || is (0, "RF64") || is (0, "BW64")) && is (8, "WAVE"))
        return Container::wav;
    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return Container::aiff;
    if (is (0, "fLaC"))
        return Container::flac;
    if (is (0, "OggS"))
        return Container::ogg;
    if ((n >= 3 && std::memcmp (b, "ID3", 3) == 0) || (n >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0))
        return Container::mp3;
    return Container::unknown;
}
} // namespace

const juce::StringArray& acceptedExtensions()
{
    static const juce::StringArray extensions { ".wav", ".aiff", ".aif", ".flac", ".mp3", ".ogg" };
    return extensions;
}

bool hasAcceptedExtension (const juce::File& file) { return hasAcceptedExtension (file.getFileName()); }

bool hasAcceptedExtension (const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar ('.');
    return dot >= 0 && acceptedExtensions().contains (fileName.substring (dot), true);
}

juce::String acceptedFilePattern()
{
    juce::StringArray patterns;
    for (const auto& extension : acceptedExtensions())
        patterns.add ("*" + extension);
    return patterns.joinIntoString (";");
}

float zeroNonFinite (juce::AudioBuffer<float>& audio, int start, int count)
{
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        float* data = audio.getWritePointer (c, start);
        for (int i = 0; i < count; ++i)
        {
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
            peak = std::max (peak, std::abs (data[i]));
        }
    }
    return peak;
}

juce::String tooLoud (float peak)
{
    if (peak <= maxSampleMagnitude)
        return {};
    return "samples reach +" + juce::String (juce::roundToInt (juce::Decibels::gainToDecibels (peak))) + " dBFS";
}

DecodeOutcome decodeAndAnalyse (const juce::File& file, DecodedSample& result, const CancelCheck& shouldCancel)
{
    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;

    // Opened by content, so a WAV that carries another format's extension still loads.
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 available = 0;
    if (file.existsAsFile())
    {
        auto opened = openAudio (file.createInputStream());
        reader = std::move (opened.reader);
        available = opened.length;
    }
    if (reader == nullptr)
        return DecodeOutcome::unreadable;
    const double sampleRate = reader->sampleRate;

    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;

    const juce::int64 maxLength = (juce::int64) sampleRate * (juce::int64) maxSeconds;
    const int length = (int) juce::jlimit ((juce::int64) 0, maxLength, available);
    const int channels = (int) std::min (reader->numChannels, 2u);

    juce::AudioBuffer<float> audio (channels, length);
    float peak = 0.0f;
    if (! decodeInto (*reader, audio, shouldCancel, peak))
        return DecodeOutcome::cancelled;
    if (tooLoud (peak).isNotEmpty())
        return DecodeOutcome::unreadable;

    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;

    result.pitch = analysePitch (audio, sampleRate);
    result.sampleRate = sampleRate;
    result.audio = std::move (audio);

    if (cancelled (shouldCancel))
        return DecodeOutcome::cancelled;
    return DecodeOutcome::decoded;
}

OpenedAudio openAudio (std::unique_ptr<juce::InputStream> stream)
{
    OpenedAudio opened;
    if (stream == nullptr)
    {
        opened.error = "cannot be read";
        return opened;
    }

    juce::uint8 head[16] {};
    const int got = stream->read (head, (int) sizeof (head));
    const auto container = sniff (head, std::max (got, 0));
    const auto fileSize = stream->getTotalLength();

    std::unique_ptr<juce::AudioFormat> format;
    juce::int64 dataStart = -1;
    bool dataSizeUnknown = false;
    juce::String damage;
    Mp3Gapless::Trim mp3Trim;
    juce::int64 mp3Samples = 0;
    switch (container)
    {
        case Container::wav:
            damage = WavChunks::findDamage (*stream);
            format = std::make_unique<juce::WavAudioFormat>();
            dataStart = WavChunks::dataStart (*stream, dataSizeUnknown);
            break;
        case Container::aiff:
            damage = AiffChunks::findDamage (*stream);
            format = std::make_unique<juce::AiffAudioFormat>();
            dataStart = AiffChunks::dataStart (*stream);
            break;
        case Container::flac:
            damage = FlacStream::findDamage (*stream);
            format = std::make_unique<juce::FlacAudioFormat>();
            break;
        case Container::ogg:
            damage = OggLinks::findDamage (*stream);
            format = std::make_unique<juce::OggVorbisAudioFormat>();
            break;
        case Container::mp3:
            format = std::make_unique<juce::MP3AudioFormat>();
            mp3Trim = Mp3Gapless::readTrim (*stream);
            mp3Samples = Mp3Frames::decodedSamples (*stream, mp3Trim.hasVbrHeader);
            break;
        case Container::unknown:
            break;
    }
    if (format == nullptr)
    {
        opened.error = "not audio of any supported kind";
        return opened;
    }
    opened.kind = container == Container::ogg ? juce::String ("Ogg Vorbis")
                                              : format->getFormatName().upToFirstOccurrenceOf (" ", false, false);
    const auto tooManyChannels = [] (juce::uint32 channels)
    { return juce::String (channels) + " channels: " + juce::String (maxChannels) + " channels at most"; };
    if (damage.isEmpty() && container == Container::wav)
        if (const int channels = WavChunks::channelCount (*stream); channels > (int) maxChannels)
            damage = tooManyChannels ((juce::uint32) channels);
    // Without a sound data chunk JUCE's AIFF reader reads from a position it never set.
    if (damage.isEmpty() && container == Container::aiff && dataStart < 0)
        damage = "a damaged AIFF header (its sound data is missing or cut off)";
    if (damage.isEmpty() && container == Container::mp3 && mp3Trim.noFrames)
        damage = "no audio frames";
    if (damage.isEmpty() && container == Container::mp3 && Mp3Frames::usesIntensityStereo (*stream))
        damage = "its encoding (MP3 with intensity stereo) is not supported";
    if (damage.isNotEmpty())
    {
        opened.error = damage;
        return opened;
    }

    stream->setPosition (0);
    opened.reader.reset (format->createReaderFor (stream.release(), true));

    // A corrupt header must not turn into a gigantic allocation or a division by zero.
    const auto& reader = opened.reader;
    if (reader == nullptr || ! std::isfinite (reader->sampleRate) || reader->sampleRate <= 0.0
        || reader->sampleRate > maxSampleRate || reader->numChannels == 0 || reader->lengthInSamples < 0)
    {
        opened.reader.reset();
        opened.error = "not a readable " + opened.kind + " file";
        return opened;
    }
    const auto refuse = [&opened] (const juce::String& why)
    {
        opened.reader.reset();
        opened.error = why;
        return std::move (opened);
    };
    // Every channel of a file may be written out again, and JUCE's WAV writer takes at most
    // 256; a drum sample needs two. The limit also bounds what a decode allocates per sample.
    // WAV and AIFF count channels in 16 bits, which JUCE reads as a signed number.
    const bool pcm = container == Container::wav || container == Container::aiff;
    if (reader->numChannels > maxChannels)
        return refuse (tooManyChannels (pcm ? reader->numChannels & 0xffffu : reader->numChannels));

    // JUCE 7's WAV and AIFF readers copy through a fixed buffer of a whole number of frames:
    // a frame larger than it makes them read nothing per pass and loop forever, and a frame
    // of no bytes divides by zero.
    const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) reader->bitsPerSample / 8;
    if (pcm && (frameBytes < 1 || frameBytes > maxPcmFrameBytes))
        return refuse ("its header gives " + juce::String (frameBytes) + " bytes per frame");
    // Other sizes (12 or 20 bits, packed in larger words) the readers turn into silence.
    const auto bits = reader->bitsPerSample;
    if (pcm && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refuse (juce::String (bits) + "-bit samples: only 8, 16, 24 and 32 bits are read");
    // Float samples of another size are read as integers and then taken for floats: noise up
    // to 1e38.
    if (pcm && reader->usesFloatingPointData && bits != 32)
        return refuse (juce::String (bits) + "-bit float samples: only 32-bit float is read");

    // An MP3 starts on its first encoded sample and ends on its last, like every other format.
    if (container == Container::mp3)
        opened.reader = Mp3Gapless::trimReader (std::move (opened.reader), mp3Trim, mp3Samples);

    opened.length = reader->lengthInSamples;
    opened.truncated = container == Container::mp3 && Mp3Gapless::endsEarly (mp3Trim, mp3Samples);
    // RF64 gives its data size in the ds64 chunk: a lie there is a truncation like any other.
    if (std::memcmp (head, "RF64", 4) == 0)
        dataSizeUnknown = false;
    if (dataStart >= 0)
    {
        const auto held = std::max<juce::int64> (0, (fileSize - dataStart) / frameBytes);
        if (held < opened.length || dataSizeUnknown)
        {
            opened.truncated = held < opened.length && ! dataSizeUnknown;
            opened.length = held;
        }
    }
    // A FLAC header may claim any length: beyond what its bytes could hold, the stream is
    // counted, and the file is as long as it really decodes.
    if (container == Container::flac
        && FlacStream::claimIsImplausible (opened.length, (juce::int64) reader->numChannels * ((reader->bitsPerSample + 7) / 8),
                                           fileSize))
    {
        // Counted through the reader's own stream, put back where its decoder left it.
        const auto resumeAt = reader->input->getPosition();
        const auto real = FlacStream::count (*reader->input);
        reader->input->setPosition (resumeAt);
        if (real >= 0 && real < opened.length)
        {
            opened.length = real;
            opened.truncated = true;
        }
    }

    // Nothing to play or tune: a refused file like any other, so that it replaces nothing.
    if (opened.length <= 0)
        return refuse ("no audio frames");
    return opened;
}

PitchEstimate analyseStart (juce::AudioFormatReader& reader, juce::int64 length, const CancelCheck& shouldCancel,
                            AnalysisTrace* trace, juce::String* error, juce::AudioBuffer<float>* decodedStart)
{
    const auto analysed = std::min ((juce::int64) (analysisSeconds * reader.sampleRate), length);
    juce::AudioBuffer<float> audio ((int) std::min (reader.numChannels, 2u), (int) std::max<juce::int64> (analysed, 0));
    float peak = 0.0f;
    if (! decodeInto (reader, audio, shouldCancel, peak))
        return {};
    if (error != nullptr)
        *error = tooLoud (peak);
    if (tooLoud (peak).isNotEmpty())
        return {};
    const auto pitch = analysePitch (audio, reader.sampleRate, trace);
    if (decodedStart != nullptr)
        *decodedStart = std::move (audio);
    return pitch;
}
} // namespace SampleAnalysis
