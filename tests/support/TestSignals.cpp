/*
 * Synthesises 808s, kicks and noise from formulas, works out reference pitches for them, and
 * writes or reads audio files. A Drum holds the parameters: pitchAt turns them into a frequency at
 * a moment, renderTone sums that into a phase, and toneAt shapes the phase into a sample. drum
 * adds noise and click to this tone, while the reference pitches come from the formulas or from
 * the tone alone. Random signals are drawn from a seed, so they can be repeated.
 */
#include "tests/support/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace TestSignals
{
std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    return out;
}

// The pitch starts at startMultiple times f0 and falls to f0: with 55 Hz and a multiple of 4 it is
// 220 Hz at first and about 116 Hz after 4 ms.
std::vector<float> eightOhEight (double f0, double sampleRate, int numSamples, double startMultiple)
{
    std::vector<float> out ((size_t) numSamples);
    double phase = 0.0;
    // The pitch envelope of an 808: exponential, settled well within 50 ms.
    const double glideTimeConstant = 0.004;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double glide = 1.0 + (startMultiple - 1.0) * std::exp (-t / glideTimeConstant);
        // The frequency changes from sample to sample, so the phase has to be summed; multiplying
        // the current frequency by t would bend the pitch further than the glide says.
        phase += 2.0 * juce::MathConstants<double>::pi * f0 * glide / sampleRate;
        const double envelope = std::exp (-t / 1.0);
        const double click = i < 40 ? 0.5 * (1.0 - i / 40.0) : 0.0;
        out[(size_t) i] = (float) (0.9 * envelope * std::sin (phase) + click);
    }
    return out;
}

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr double centsPerNeper = 1200.0 / 0.69314718055994530942;
// The generated set's shared shape of a drift: an exponential fall with this time constant,
// measured over this span after the glide.
constexpr double driftTimeConstant = 0.3, driftSpan = 0.3;
// Where a glide counts as ended, and how far below its loudest the loud body reaches.
constexpr double glideEndCentsPerMs = 0.5;
constexpr double bodyRangeDb = 20.0;

double driftCentsAt (const Drum& d, double t)
{
    if (d.driftCents == 0.0)
        return 0.0;
    // Scaled so that the fall over driftSpan is exactly driftCents: 30 cents gives an amplitude of
    // 47.5, which is down to 17.5 after 0.3 s. The rest goes on fading towards zero.
    const double amplitude = d.driftCents / (1.0 - std::exp (-driftSpan / driftTimeConstant));
    return amplitude * std::exp (-(t - glideEndSeconds (d)) / driftTimeConstant);
}

double bendCentsAt (const Drum& d, double t)
{
    if (d.bendSeconds <= 0.0 || t <= d.bendStartSeconds)
        return d.bendFromCents;
    if (t >= d.bendStartSeconds + d.bendSeconds)
        return d.bendToCents;
    const double x = (t - d.bendStartSeconds) / d.bendSeconds;
    switch (d.bendShape)
    {
        case Drum::BendShape::linearCents:
            return d.bendFromCents + (d.bendToCents - d.bendFromCents) * x;
        case Drum::BendShape::linearHz:
        {
            // Interpolates the frequency ratio and converts back to cents: half way from 0 to 1200
            // cents is a ratio of 1.5, about 702 cents, not 600.
            const double from = std::exp2 (d.bendFromCents / 1200.0), to = std::exp2 (d.bendToCents / 1200.0);
            return 1200.0 * std::log2 (from + (to - from) * x);
        }
        case Drum::BendShape::raisedCosine:
        default:
            break;
    }
    // Progress starts and ends with zero slope, so the pitch has no corner at either end: a
    // quarter of the way through it is about 0.15.
    const double progress = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * x);
    return d.bendFromCents + (d.bendToCents - d.bendFromCents) * progress;
}

double vibratoCentsAt (const Drum& d, double t)
{
    const double start = glideEndSeconds (d);
    return d.vibratoCents == 0.0 || t < start ? 0.0 : d.vibratoCents * std::sin (twoPi * d.vibratoHz * (t - start));
}

// Drift, bend, vibrato and fall add up in cents, while the glide multiplies the frequency. With f0
// at 50 Hz, startMultiple 3 and glideMs 10, the glide alone gives about 87 Hz at 10 ms.
double pitchAt (const Drum& d, double t)
{
    const double glide = 1.0 + (d.startMultiple - 1.0) * std::exp (-t * 1000.0 / d.glideMs);
    const double fall = d.fallCents == 0.0 ? 0.0 : d.fallCents * std::exp (-t * 1000.0 / d.fallMs);
    const double cents = driftCentsAt (d, t) + bendCentsAt (d, t) + vibratoCentsAt (d, t) + fall;
    return d.f0 * std::pow (2.0, cents / 1200.0) * glide;
}

// The tone without noise or click, at time t and phase (radians of the fundamental).
double toneAt (const Drum& d, double phase, double t)
{
    const double perSecond = std::log (1000.0) / d.decaySeconds; // 60 dB over decaySeconds
    const double level = 0.9
                         * (d.fade == Drum::Fade::linear ? std::max (0.0, 1.0 - t / d.decaySeconds) : std::exp (-t * perSecond));
    switch (d.kind)
    {
        case Drum::Kind::saturated808:
            // Dividing by tanh of the drive maps a full-scale input to 1, so drive must not be
            // zero. As the level falls, the tone turns back towards a plain sine.
            return std::tanh (d.drive * level * std::sin (phase)) / std::tanh (d.drive);
        case Drum::Kind::harmonic808:
        {
            // A harmonicDb of -6 makes the second harmonic about half the fundamental; dividing by
            // 1.5 then keeps the sum within level.
            const double second = std::pow (10.0, d.harmonicDb / 20.0);
            return level * (std::sin (phase) + second * std::sin (2.0 * phase + 0.7)) / (1.0 + second);
        }
        case Drum::Kind::acousticKick:
        {
            // A circular membrane's first modes, of similar strength and lasting through the
            // body, the higher ones dying a little sooner.
            static constexpr double ratios[] { 1.0, 1.593, 2.135, 2.295, 2.653, 2.917 };
            static constexpr double strengths[] { 1.0, 0.9, 0.8, 0.7, 0.6, 0.5 };
            // The ratios multiply the phase, so the modes glide and drift together. Under an
            // exponential fade mode 5 falls 1.5 times as fast as mode 0. Adding m starts the modes
            // at different points of their cycles.
            double sum = 0.0;
            for (int m = 0; m < 6; ++m)
                sum += strengths[m] * std::exp (-t * perSecond * 0.1 * m) * std::sin (ratios[m] * phase + m);
            return level * sum / 2.5;
        }
        case Drum::Kind::clean808:
        case Drum::Kind::noisy808:
        case Drum::Kind::kick:
        default:
            return level * std::sin (phase);
    }
}

// Renders the tone alone; the phase advances by the pitch at the middle of each sample period.
std::vector<double> renderTone (const Drum& d, double sampleRate, int numSamples)
{
    std::vector<double> tone ((size_t) numSamples);
    double phase = 0.0;
    const double dt = 1.0 / sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i * dt;
        tone[(size_t) i] = toneAt (d, phase, t);
        // The pitch at the midpoint stands for the whole step, which keeps the phase close to the
        // true integral even in a fast glide, so renders at different rates agree.
        phase += twoPi * pitchAt (d, t + 0.5 * dt) * dt;
    }
    return tone;
}
} // namespace

const char* kindName (Drum::Kind kind)
{
    switch (kind)
    {
        case Drum::Kind::clean808:
            return "clean 808";
        case Drum::Kind::saturated808:
            return "saturated 808";
        case Drum::Kind::harmonic808:
            return "harmonic 808";
        case Drum::Kind::noisy808:
            return "noisy 808";
        case Drum::Kind::kick:
            return "kick";
        case Drum::Kind::acousticKick:
            return "acoustic kick";
    }
    return "?";
}

double glideEndSeconds (const Drum& d)
{
    // The glide's fall in cents per ms is centsPerNeper / glideMs × u / (1 + u), where
    // u = (startMultiple - 1) e^(-t / glideMs): solve for the u where it equals the limit.
    if (d.startMultiple <= 1.0)
        return 0.0;
    // The limit as a share of the steepest fall the glide could have. For glideMs 10, q is about
    // 0.0029 and u nearly the same; with startMultiple 3 the end is 10 × ln (2 / 0.0029), about 65
    // ms.
    const double q = glideEndCentsPerMs * d.glideMs / centsPerNeper;
    // u / (1 + u) stays below 1, so a glide this slow never falls faster than the limit and counts
    // as ended from the start.
    if (q >= 1.0)
        return 0.0;
    const double u = q / (1.0 - q);
    return std::max (0.0, d.glideMs * std::log ((d.startMultiple - 1.0) / u)) / 1000.0;
}

// Without drift the reference is f0 moved by the bend's final value, so 50 Hz and 100 cents give
// about 52.97 Hz. A drift keeps the pitch moving, so the rendered tone is measured instead.
double truthHz (const Drum& d)
{
    return d.driftCents == 0.0 ? d.f0 * std::pow (2.0, d.bendToCents / 1200.0) : spectralPeakHz (d);
}

// Averages the cents over the loud body, weighted by power: power 3 at 20 cents and power 1 at 0
// cents average 15 cents. The cents come from the formulas, without glide or fall; the rendered
// tone supplies only the weights.
double loudBodyHz (const Drum& d)
{
    // The level over 50 ms windows, every millisecond, of the tone rendered finely.
    constexpr double rate = 48000.0;
    const auto tone = renderTone (d, rate, (int) (2.0 * rate));
    // energy[i] is the sum of the first i squares, so a window's energy is one subtraction instead
    // of 2400 additions.
    std::vector<double> energy (tone.size() + 1, 0.0);
    for (size_t i = 0; i < tone.size(); ++i)
        energy[i + 1] = energy[i] + tone[i] * tone[i];
    const int window = (int) (0.05 * rate), hop = (int) (0.001 * rate);
    const double glideEnd = glideEndSeconds (d);

    std::vector<std::pair<double, double>> levels; // centre time, mean power
    double loudest = 0.0;
    for (int start = 0; start + window <= (int) tone.size(); start += hop)
    {
        const double centre = (start + 0.5 * window) / rate;
        if (centre < glideEnd)
            continue;
        const double power = (energy[(size_t) (start + window)] - energy[(size_t) start]) / window;
        levels.emplace_back (centre, power);
        loudest = std::max (loudest, power);
    }
    // The body ends at the last window within the range, so a dip in between does not cut it
    // short.
    double bodyEnd = glideEnd;
    for (const auto& [centre, power] : levels)
        if (power >= loudest * std::pow (10.0, -bodyRangeDb / 10.0))
            bodyEnd = centre;
    double weightedCents = 0.0, totalPower = 0.0;
    for (const auto& [centre, power] : levels)
        if (centre <= bodyEnd)
        {
            weightedCents += power * (driftCentsAt (d, centre) + bendCentsAt (d, centre) + vibratoCentsAt (d, centre));
            totalPower += power;
        }
    // Needs a window with sound whose centre lies between the glide's end and 1.975 s, the last
    // centre in the two-second render, so that totalPower is not zero.
    return d.f0 * std::pow (2.0, weightedCents / totalPower / 1200.0);
}

double spectralPeakHz (const Drum& d)
{
    // The low rate makes the bins finer, 16000 / 2^19 or about 0.03 Hz. The search runs from f0 /
    // 1.5 to twice f0, so 40 to 120 Hz for 60 Hz.
    constexpr double rate = 16000.0;
    const auto tone = renderTone (d, rate, (int) (2.0 * rate));
    return spectralPeakHz (std::vector<float> (tone.begin(), tone.end()), rate, d.f0 / 1.5, d.f0 * 2.0);
}

double spectralPeakHz (const std::vector<float>& tone, double rate, double lowHz, double highHz)
{
    // The level over 10 ms windows: from 30 ms after the loudest window to where it has
    // fallen 45 dB below it.
    const int window = (int) (0.01 * rate);
    std::vector<double> power;
    for (int start = 0; start + window <= (int) tone.size(); start += window)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += tone[(size_t) i] * tone[(size_t) i];
        power.push_back (sum / window);
    }
    if (power.empty())
        return 0.0;
    const auto loudest = (int) (std::max_element (power.begin(), power.end()) - power.begin());
    int end = loudest;
    // Power at 10^-4.5 is 45 dB down. The walk stops at the first quieter window, so sound that
    // returns later is left out.
    while (end + 1 < (int) power.size() && power[(size_t) end + 1] >= power[(size_t) loudest] * std::pow (10.0, -4.5))
        ++end;
    // With 160-sample windows, the loudest at 2 and the end at 80, the stretch is samples 800 to
    // 12960. A tone that dies within the skipped windows yields 0.
    const int from = (loudest + 3) * window, to = (end + 1) * window;
    if (to - from < window)
        return 0.0;
    // The peak of its spectrum over that stretch (Hann-windowed, zero-padded to 2^19 points and
    // placed between bins by a parabola through its decibels): where the energy of a pitch that
    // moves sits.
    constexpr int order = 19, size = 1 << order;
    static const juce::dsp::FFT fft (order);
    const int length = std::min (to - from, size);
    std::vector<float> spectrum ((size_t) (2 * size), 0.0f);
    for (int i = 0; i < length; ++i)
        spectrum[(size_t) i] = (float) (tone[(size_t) (from + i)] * (0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / length)));
    fft.performFrequencyOnlyForwardTransform (spectrum.data(), true);
    const double binHz = rate / size;
    // The limits keep best - 1 and best + 1 inside the spectrum for the parabola.
    const int low = std::max (1, (int) std::ceil (lowHz / binHz)),
              high = std::min (size / 2 - 2, (int) std::floor (highHz / binHz));
    int best = low;
    for (int k = low; k <= high; ++k)
        if (spectrum[(size_t) k] > spectrum[(size_t) best])
            best = k;
    const auto db = [&] (int k) { return 20.0 * std::log10 (spectrum[(size_t) k] + 1.0e-30); };
    // The vertex lies 0.5 (a - c) / curvature bins from best: decibels of -3, 0 and -1 put it 0.25
    // bins up. Without a downward curve the bin itself is used.
    const double a = db (best - 1), b = db (best), c = db (best + 1), curvature = a - 2.0 * b + c;
    return (best + (curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0)) * binHz;
}

// The result has a's channels and the longer of the two lengths. Where b has fewer channels its
// last one is used again, so a mono b goes into each channel of a.
juce::AudioBuffer<float> mix (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float gain)
{
    juce::AudioBuffer<float> out (a.getNumChannels(), std::max (a.getNumSamples(), b.getNumSamples()));
    out.clear();
    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        out.copyFrom (c, 0, a, c, 0, a.getNumSamples());
        out.addFrom (c, 0, b, std::min (c, b.getNumChannels() - 1), 0, b.getNumSamples(), gain);
    }
    return out;
}

juce::AudioBuffer<float> twoHits (const juce::AudioBuffer<float>& audio, double sampleRate, double delaySeconds)
{
    juce::AudioBuffer<float> out (audio);
    const int delay = (int) std::lround (delaySeconds * sampleRate);
    // Adds from the untouched input, so there is one repeat and not a chain of them. The length
    // stays the same: the second hit is cut at the end.
    for (int c = 0; c < out.getNumChannels(); ++c)
        if (delay < out.getNumSamples())
            out.addFrom (c, delay, audio, c, 0, out.getNumSamples() - delay);
    return out;
}

namespace
{
// White Gaussian noise drawn at 22.05 kHz and interpolated to the rate (Lanczos, 8 lobes): the
// same noise, band-limited to 11 kHz, at every rate.
class SharedNoise
{
public:
    // For the same seed, a longer seconds only adds values at the end. The extra 2 × lobes + 2
    // give the kernel values to read past the last moment.
    SharedNoise (unsigned seed, double seconds)
    {
        std::mt19937 random (seed);
        std::normal_distribution<double> gaussian (0.0, 1.0);
        base.resize ((size_t) (seconds * baseRate) + 2 * lobes + 2);
        for (auto& v : base)
            v = gaussian (random);
    }

    double at (double t) const
    {
        const double position = t * baseRate;
        const int whole = (int) std::floor (position);
        double sum = 0.0;
        // Weights eight neighbours on each side; those outside the drawn range count as zero.
        // Exactly on a grid point the kernel leaves just that point's value.
        for (int k = whole - lobes + 1; k <= whole + lobes; ++k)
        {
            if (k < 0 || k >= (int) base.size())
                continue;
            const double x = position - k;
            const double kernel = std::abs (x) < 1.0e-12
                                      ? 1.0
                                      : lobes * std::sin (juce::MathConstants<double>::pi * x)
                                            * std::sin (juce::MathConstants<double>::pi * x / lobes)
                                            / (juce::MathConstants<double>::pi * juce::MathConstants<double>::pi * x * x);
            sum += base[(size_t) k] * kernel;
        }
        return sum;
    }

    static constexpr double bandHz = 11025.0;

private:
    static constexpr double baseRate = 2.0 * bandHz;
    static constexpr int lobes = 8;
    std::vector<double> base;
};
} // namespace

juce::AudioBuffer<float> withReverb (const juce::AudioBuffer<float>& audio, double sampleRate, double rt60Seconds, double wetDb)
{
    // The room's response: the shared band-limited noise under an exponential decay, so that its
    // tail is diffuse and has no pitch of its own; convolved by FFT. A tone passes it with a mean
    // power gain of wetDb at every rate: the noise fills the band below SharedNoise's limit, so
    // its samples' energy is that gain times the share of the rate's band it fills.
    const int n = audio.getNumSamples();
    const int irLength = (int) std::lround (rt60Seconds * sampleRate);
    const SharedNoise noise (99, rt60Seconds);
    std::vector<double> response ((size_t) irLength);
    double energy = 0.0;
    for (int i = 0; i < irLength; ++i)
    {
        const double t = i / sampleRate;
        response[(size_t) i] = noise.at (t) * std::pow (10.0, -3.0 * t / rt60Seconds);
        energy += response[(size_t) i] * response[(size_t) i];
    }
    // At 44100 Hz the noise fills 11025 of 22050 Hz, so the scaled response holds half the energy
    // that wetDb names. Below a rate of 22050 Hz the minimum caps the share at 1.
    const double scale = std::pow (10.0, wetDb / 20.0)
                         * std::sqrt (std::min (1.0, SharedNoise::bandHz / (0.5 * sampleRate)) / energy);

    int order = 1;
    // An FFT convolves in a circle, so the size must hold signal and response together or the tail
    // would wrap onto the start: 44100 + 22050 samples need 2^17.
    while ((1 << order) < n + irLength)
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> h ((size_t) (2 * size), 0.0f);
    for (int i = 0; i < irLength; ++i)
        h[(size_t) i] = (float) (response[(size_t) i] * scale);
    fft.performRealOnlyForwardTransform (h.data());

    juce::AudioBuffer<float> out (audio);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        std::vector<float> x ((size_t) (2 * size), 0.0f);
        std::copy (audio.getReadPointer (c), audio.getReadPointer (c) + n, x.begin());
        fft.performRealOnlyForwardTransform (x.data());
        // The bins up to the middle are enough: a real signal's spectrum mirrors itself, and the
        // inverse uses only these.
        for (int k = 0; k <= size / 2; ++k)
        {
            const std::complex<float> product = std::complex<float> (x[(size_t) (2 * k)], x[(size_t) (2 * k + 1)])
                                                * std::complex<float> (h[(size_t) (2 * k)], h[(size_t) (2 * k + 1)]);
            x[(size_t) (2 * k)] = product.real();
            x[(size_t) (2 * k + 1)] = product.imag();
        }
        fft.performRealOnlyInverseTransform (x.data());
        out.addFrom (c, 0, x.data(), n);
    }
    return out;
}

juce::AudioBuffer<float> drum (const Drum& d, double sampleRate, double seconds)
{
    const int numSamples = (int) std::lround (seconds * sampleRate);
    const auto tone = renderTone (d, sampleRate, numSamples);
    juce::AudioBuffer<float> out (d.channels, numSamples);

    // noiseDb is relative to the RMS of a sine of amplitude 0.9, about 0.636: -20 gives 0.064. The
    // noise keeps this level while the tone decays.
    const double noiseRms = d.kind == Drum::Kind::noisy808 ? 0.9 / std::sqrt (2.0) * std::pow (10.0, d.noiseDb / 20.0) : 0.0;
    const double clickRms = d.kind == Drum::Kind::kick ? 2.0 * d.clickLevel : d.clickLevel;
    constexpr double clickSeconds = 0.001;
    for (int c = 0; c < d.channels; ++c)
    {
        // Four seeds per drum keep noise and click apart in up to two channels: seed 3 uses 12 and
        // 13 for noise, 14 and 15 for clicks.
        const SharedNoise noise (d.seed * 4 + (unsigned) c, noiseRms > 0.0 ? seconds : 0.0);
        const SharedNoise click (d.seed * 4 + 2 + (unsigned) c, clickSeconds);
        float* data = out.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            double value = tone[(size_t) i];
            if (noiseRms > 0.0)
                value += noiseRms * noise.at (t);
            if (t < clickSeconds)
                value += clickRms * click.at (t);
            data[i] = (float) value;
        }
    }
    return out;
}

std::vector<float> noise (int numSamples, int seed)
{
    std::mt19937 random ((unsigned) seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = uniform (random);
    return out;
}

juce::AudioBuffer<float> toBuffer (const std::vector<float>& mono, int channels)
{
    juce::AudioBuffer<float> buffer (channels, (int) mono.size());
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, mono.data(), (int) mono.size());
    return buffer;
}

void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& format,
                     int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    int quality = 0;
    if (format == "wav")
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else if (format == "aiff")
        audioFormat = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "ogg")
    {
        audioFormat = std::make_unique<juce::OggVorbisAudioFormat>();
        quality = 5;
    }
    jassert (audioFormat != nullptr);

    // JUCE opens an existing file for appending, so an old one has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    jassert (stream != nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bitsPerSample, {}, quality));
    jassert (writer != nullptr);
    if (writer == nullptr)
        return;
    // The writer owns the stream once it has been created; on the failure above, the unique_ptr
    // still frees it.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Tries frequencies in steps of 0.05 Hz and keeps the strongest, the first one on a tie. Silence
// therefore gives lowHz, and an empty range gives 0. It needs at least two samples, as the window
// divides by numSamples - 1.
double dominantFrequency (const float* samples, int numSamples, double sampleRate, double lowHz, double highHz)
{
    double bestFrequency = 0.0, bestPower = -1.0;
    for (double f = lowHz; f <= highHz; f += 0.05)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
        for (int i = 0; i < numSamples; ++i)
        {
            // Hann window keeps leakage from neighbouring partials out of the peak.
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (numSamples - 1));
            re += samples[i] * window * std::cos (w * i);
            im += samples[i] * window * std::sin (w * i);
        }
        const double power = re * re + im * im;
        if (power > bestPower)
        {
            bestPower = power;
            bestFrequency = f;
        }
    }
    return bestFrequency;
}

TempDir::TempDir()
    // A random name, not the first free one: test processes run side by side under ctest, and
    // two of them would otherwise take the same folder and delete each other's files.
    : dir (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarvik-test-" + juce::Uuid().toString()))
{
    dir.createDirectory();
}

TempDir::~TempDir() { dir.deleteRecursively(); }
namespace
{
// A tone's worth of bytes, so that a reader that does read them would find audio.
void writeAudioBytes (juce::OutputStream& out, juce::int64 count)
{
    for (juce::int64 i = 0; i < count; ++i)
        out.writeByte ((char) (i * 37 % 251));
}
} // namespace

void writeRawWav (const juce::File& file, const RawPcmHeader& header)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    jassert (out.openedOk());
    const int frameBytes = header.channels * header.bitsPerSample / 8;
    out.write ("RIFF", 4);
    // Counts what follows this field: 36 bytes of headers and the audio, so 136 for 100 bytes.
    out.writeInt ((int) (4 + 8 + 16 + 8 + header.dataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) header.channels);
    out.writeInt (header.sampleRate);
    out.writeInt (
        (int) (juce::uint32) ((juce::int64) header.sampleRate * frameBytes)); // wraps for absurd headers, as a corrupt file's may
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) header.bitsPerSample);
    out.write ("data", 4);
    out.writeInt ((int) header.dataBytes);
    writeAudioBytes (out, header.dataBytes);
}

// numFrames goes into COMM on its own and need not match dataBytes, so the header can promise more
// or fewer frames than follow. The rate is 44100 Hz whatever header.sampleRate says.
void writeRawAiff (const juce::File& file, const RawPcmHeader& header, juce::uint32 numFrames)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    jassert (out.openedOk());
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + 8 + 18 + 8 + 8 + header.dataBytes));
    out.write ("AIFF", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian ((short) header.channels);
    out.writeIntBigEndian ((int) numFrames);
    out.writeShortBigEndian ((short) header.bitsPerSample);
    const juce::uint8 rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
    out.write (rate44100, sizeof (rate44100));
    out.write ("SSND", 4);
    out.writeIntBigEndian ((int) (8 + header.dataBytes));
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    writeAudioBytes (out, header.dataBytes);
}
Drum makeDrum (Drum::Kind kind, double f0, double startMultiple, double glideMs, double decaySeconds, double driftCents)
{
    Drum d;
    d.kind = kind;
    d.f0 = f0;
    d.startMultiple = startMultiple;
    d.glideMs = glideMs;
    d.decaySeconds = decaySeconds;
    d.driftCents = driftCents;
    return d;
}

// Note 69 is 440 Hz, so note 33 lies three octaves below at 55 Hz, and 50 cents raise it to about
// 56.6 Hz.
double noteHz (int note, double cents) { return 440.0 * std::pow (2.0, (note - 69 + cents / 100.0) / 12.0); }

// Runs through 200 distinct values between -0.39 and about 0.39 before repeating. Neighbouring
// channels are offset by 11, so swapped channels or shifted samples show up.
juce::AudioBuffer<float> ramp (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (float) ((i * 37 + c * 11) % 200) / 256.0f - 0.39f);
    return b;
}

std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream; with true, JUCE also deletes it when the file cannot be
    // read, and the result is then null.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace TestSignals
