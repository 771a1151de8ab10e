#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// Generated test signals and fixture files.
namespace TestSignals
{
std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 0.8f);

// An 808-style hit: a sine whose pitch falls exponentially from startMultiple × f0 to f0
// (4 ms time constant, so settled within 50 ms),
// with a short click at the start and an exponential decay.
std::vector<float> eightOhEight (double f0, double sampleRate, int numSamples, double startMultiple = 3.0);

std::vector<float> noise (int numSamples, int seed = 1);

// A generated 808 or kick whose root is known exactly. Its pitch starts at startMultiple × f0
// and falls exponentially to f0 (time constant glideMs); with driftCents it then keeps falling
// through the body, by that many cents over the first 300 ms after the glide. Its level decays
// exponentially, 60 dB in decaySeconds; a 1 ms noise click starts it.
struct Drum
{
    enum class Kind
    {
        clean808,     // a sine
        saturated808, // a sine through tanh
        harmonic808,  // a sine with a strong 2nd harmonic
        noisy808,     // a sine over white noise
        kick,         // a sine with a fast, deep glide, a short decay and a loud click
        acousticKick  // a membrane's inharmonic modes: no single clear period
    };

    Kind kind = Kind::clean808;
    double f0 = 55.0;
    double startMultiple = 3.0;
    double glideMs = 8.0;
    double decaySeconds = 1.0;
    double driftCents = 0.0;
    double noiseDb = -35.0;   // noisy808: the noise's level against the tone's peak
    double harmonicDb = -3.0; // harmonic808: the 2nd harmonic against the fundamental
    double drive = 4.0;       // saturated808: gain into tanh
    double clickLevel = 0.5;  // the click's RMS
    int channels = 1;         // the tone is the same in each; noise and click are not
                              // (both are band-limited to 11 kHz and the same at every rate)
    unsigned seed = 1;

    // A bend (a slide, a scoop): from bendStartSeconds on, the pitch moves from bendFromCents to
    // bendToCents against f0 over bendSeconds; before it, it sits on bendFromCents. Where it comes
    // to rest, f0 × 2^(bendToCents / 1200), is its settled pitch (a bend that outlasts the sound
    // never comes to rest).
    enum class BendShape
    {
        raisedCosine, // eased in and out
        linearCents,  // a steady rate in cents: an exponential sweep in Hz
        linearHz      // a steady rate in Hz
    };
    double bendFromCents = 0.0, bendToCents = 0.0, bendStartSeconds = 0.0, bendSeconds = 0.0;
    BendShape bendShape = BendShape::raisedCosine;
    // How the level falls: by 60 dB over decaySeconds, or in a straight line to silence at
    // decaySeconds.
    enum class Fade
    {
        exponential,
        linear
    };
    Fade fade = Fade::exponential;
    // Vibrato: a sine of this depth (cents either way) and rate, from the end of the glide on.
    double vibratoCents = 0.0, vibratoHz = 2.0;
    // A kick's fall as real kicks fall: the pitch starts fallCents above f0 and falls
    // exponentially with time constant fallMs, so it keeps falling ever more slowly through
    // the body (use with startMultiple 1).
    double fallCents = 0.0, fallMs = 50.0;
};

const char* kindName (Drum::Kind kind);

// A drum of the kind, root, glide and decay given, the rest as Drum's defaults.
Drum makeDrum (Drum::Kind kind, double f0, double startMultiple, double glideMs, double decaySeconds, double driftCents = 0.0);

// The frequency of a MIDI note, plus cents, against A4 = 440 Hz, in double precision.
double noteHz (int note, double cents = 0.0);

// A deterministic buffer of every channel, different in each: a ramp that repeats every 200 samples.
juce::AudioBuffer<float> ramp (int channels, int length);

// A reader of a WAV file, or null.
std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file);

// The drum rendered at a rate: the same sound at every rate, up to each rate's band.
juce::AudioBuffer<float> drum (const Drum& recipe, double sampleRate, double seconds);

// When the glide ends: where its own fall slows below half a cent per millisecond.
double glideEndSeconds (const Drum& recipe);

// The root a listener hears, exactly: f0 when the pitch settles (the settled end of a bend);
// for a drifting pitch where the body's energy sits as a recording is measured (spectralPeakHz).
double truthHz (const Drum& recipe);

// Where the loud body's energy sits: the mean pitch in cents (past the glide) weighted by power,
// over the loud body, which runs from the end of the glide for as long as the level (RMS over
// 50 ms) stays within 20 dB of its loudest after the glide, within the first two seconds.
double loudBodyHz (const Drum& recipe);

// Where the sound's energy sits, measured as on a recording: the peak of the spectrum of its
// tone from 30 ms after its loudest 10 ms to where its level has fallen 45 dB below that.
double spectralPeakHz (const Drum& recipe);
// The same measure on any mono audio, its peak looked for between lowHz and highHz.
double spectralPeakHz (const std::vector<float>& mono, double sampleRate, double lowHz, double highHz);

// a + b × gain, as long as the longer of the two (channels of a).
juce::AudioBuffer<float> mix (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float gain = 1.0f);

// The sound again, `delaySeconds` after its start, added to itself (as long as the original).
juce::AudioBuffer<float> twoHits (const juce::AudioBuffer<float>& audio, double sampleRate, double delaySeconds);

// A room: the dry sound plus its convolution with a diffuse response (decaying noise) that
// falls 60 dB in rt60Seconds; a tone passes the response with a mean power gain of wetDb. The
// same room at every rate.
juce::AudioBuffer<float> withReverb (const juce::AudioBuffer<float>& audio, double sampleRate, double rt60Seconds, double wetDb);

juce::AudioBuffer<float> toBuffer (const std::vector<float>& mono, int channels = 1);

// Writes audio with one of JUCE's writers: "wav", "aiff", "flac" or "ogg".
void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                     const juce::String& format = "wav", int bitsPerSample = 24);

// A 16-bit-style PCM WAV or AIFF written byte by byte, so that its header can say what JUCE's
// writers never would: any channel count and sample size. dataBytes of (non-silent) audio data
// follow the header, whatever the header says the frames hold.
struct RawPcmHeader
{
    int channels = 1;
    int bitsPerSample = 16;
    int sampleRate = 44100;
    juce::int64 dataBytes = 0;
};
void writeRawWav (const juce::File& file, const RawPcmHeader& header);
// An AIFF whose COMM chunk counts numFrames (its rate is always 44100 Hz).
void writeRawAiff (const juce::File& file, const RawPcmHeader& header, juce::uint32 numFrames);

// Frequency of the strongest partial between lowHz and highHz by a fine DFT scan.
double dominantFrequency (const float* samples, int numSamples, double sampleRate, double lowHz, double highHz);

// A fresh, empty temporary directory, deleted with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    const juce::File& get() const { return dir; }

private:
    juce::File dir;
};
} // namespace TestSignals
