/*
 * Turns the trace of one analysis into a picture of fixed size, and a picture into PNG bytes. draw
 * first goes through the frames for the loudest level, the last time and a reference pitch, and
 * settles the three axes from them. The lambdas that map milliseconds, cents and decibels to
 * pixels rest on those axes, so the axes must be final before anything is painted. Painting then
 * runs from back to front, later layers covering earlier ones. Nothing is kept between calls.
 */
#include "cli/report/AnalysisPlot.h"

#include "core/music/Notes.h"

#include "brand/Palette.h"

#include <algorithm>
#include <cmath>

namespace AnalysisPlot
{
namespace
{
// Margins in pixels: they leave a plot of 1040 by 372 in the 1200 by 500 image. The left one holds
// the cents labels, the right one the levels, the top one the title, and the bottom one the times
// and the legend.
constexpr float left = 80.0f, right = 80.0f, top = 64.0f, bottom = 64.0f;
// Frames this far below the loudest hold the tail's noise more than its pitch: drawn faintly,
// and left out when the pitch axis is sized.
constexpr float quietDb = 40.0f;
// The level axis reaches this far down from its top; anything lower is drawn on its floor.
constexpr float levelSpanDb = 80.0f;

// The first step of the list that splits span into at most maxTicks parts.
double stepFor (double span, int maxTicks, std::initializer_list<double> steps)
{
    // The steps must be listed in rising order, as the first that fits wins. A span of 330 in at
    // most 4 parts passes over 25 and 50 (6.6 parts) and takes 100 (3.3 parts); a span of 0 takes
    // the first step.
    for (const double step : steps)
        if (span / step <= maxTicks)
            return step;
    // A span too wide for every step gets the largest one and more than maxTicks parts: 10000 ms
    // at 500 makes 20. The list must not be empty.
    return *(steps.end() - 1);
}

// A negative number brings its own minus, so only the plus has to be added; zero gets no sign.
juce::String signedCents (double cents) { return (cents > 0.0 ? "+" : "") + juce::String (juce::roundToInt (cents)); }

// withAlpha replaces the alpha instead of scaling it, so the edges of the band and its legend
// swatch, made from this colour, really come out at 0.5.
juce::Colour shareBandColour() { return Palette::mint.withAlpha (0.14f); }
} // namespace

juce::Colour trackColour() { return Palette::mint; }

// A trace without frames still gives a full picture: time and level axes, title and legend, but no
// envelope and no track.
juce::Image draw (const AnalysisTrace& trace, float readingHz, const juce::String& title)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (Palette::windowBackground);
    const juce::Rectangle<float> plot (left, top, (float) width - left - right, (float) height - top - bottom);

    // What the track is measured against: the reading, or with none the frames' own median.
    std::vector<float> pitches;
    float loudest = SampleAnalysis::silenceDb;
    // At least 100 ms, so that an empty trace has a time axis and xOf never divides by zero.
    double endMs = std::max (100.0, trace.readEndMs);
    for (const auto& frame : trace.frames)
    {
        loudest = std::max (loudest, frame.levelDb);
        endMs = std::max (endMs, frame.timeMs);
        if (frame.hz > 0.0f)
            pitches.push_back (frame.hz);
    }
    double reference = readingHz;
    if (reference <= 0.0 && ! pitches.empty())
    {
        // nth_element puts just the middle value in its place, which costs less than a full sort.
        // It shuffles pitches out of time order, which does no harm as they serve only this
        // median. With an even count the upper of the two middle values is taken: index 2 of four.
        std::nth_element (pitches.begin(), pitches.begin() + (long) pitches.size() / 2, pitches.end());
        reference = pitches[pitches.size() / 2];
    }
    // Called only where reference is above 0, since cents against no pitch mean nothing; new
    // callers must keep that guard.
    const auto centsOf = [reference] (float hz) { return Notes::centsBetween (hz, reference); };

    // Only frames within quietDb of the loudest count here, so a stray pitch in the tail cannot
    // flatten the rest of the track.
    double widestCents = 0.0;
    if (reference > 0.0)
        for (const auto& frame : trace.frames)
            if (frame.hz > 0.0f && frame.levelDb >= loudest - quietDb)
                widestCents = std::max (widestCents, std::abs (centsOf (frame.hz)));
    // The band about the reading stays inside the plot, with room to see its edges.
    const bool band = trace.shareOnTheReading >= 0.0 && readingHz > 0.0f;
    // For a band of 100 cents this makes widestCents at least 120: 132 with the headroom below,
    // hence a step of 50 and an axis of 150 cents either way.
    if (band)
        widestCents = std::max (widestCents, 1.2 * SampleAnalysis::shareBandCents);
    // A tenth of headroom above the widest pitch, and at most four steps on either side of zero
    // while the list reaches.
    const double centsStep = stepFor (1.1 * widestCents, 4, { 25.0, 50.0, 100.0, 200.0, 300.0, 600.0, 1200.0 });
    // Rounded up to whole steps so that grid lines fall on zero and on both edges. A widest pitch
    // of 30 cents gives a step of 25 and a range of 50, which is also the least range for that
    // step. The largest step, 1200, brings the lower limit to 2400, equal to the upper one, so the
    // limits never cross.
    const double centsRange = juce::jlimit (2.0 * centsStep, 2400.0, std::ceil (1.1 * widestCents / centsStep) * centsStep);
    const double timeStep = stepFor (endMs, 10, { 10.0, 20.0, 50.0, 100.0, 200.0, 250.0, 500.0 });
    // Ends the axis on a grid line: 730 ms takes a step of 100 and ends at 800.
    endMs = std::ceil (endMs / timeStep) * timeStep;
    // Silence (-300 dB) keeps an axis that reads as levels.
    const float levelTop = juce::jlimit (-60.0f, 0.0f, 10.0f * std::ceil (loudest / 10.0f));

    const auto xOf = [&] (double ms) { return plot.getX() + (float) (ms / endMs) * plot.getWidth(); };
    // Zero lies at half height and sharper pitches above it. Values past the range are not held
    // back here; the clip region set later cuts the track off.
    const auto yOfCents = [&] (double cents)
    { return plot.getCentreY() - (float) (cents / centsRange) * 0.5f * plot.getHeight(); };
    // Held within the plot, so silence at -300 dB lies on the floor instead of far below it.
    const auto yOfLevel = [&] (float db)
    { return plot.getY() + juce::jlimit (0.0f, 1.0f, (levelTop - db) / levelSpanDb) * plot.getHeight(); };

    g.setColour (Palette::panelBackground);
    g.fillRect (plot);

    // The stretch that was read.
    if (trace.readStartMs >= 0.0 && trace.readEndMs > trace.readStartMs)
    {
        // No clip is set yet, but endMs was made no shorter than readEndMs, so the shading ends
        // inside the plot.
        const juce::Rectangle<float> read (xOf (trace.readStartMs), plot.getY(), xOf (trace.readEndMs) - xOf (trace.readStartMs),
                                           plot.getHeight());
        g.setColour (Palette::accent.withAlpha (0.16f));
        g.fillRect (read);
        g.setColour (Palette::accent.withAlpha (0.5f));
        g.drawVerticalLine (juce::roundToInt (read.getX()), read.getY(), read.getBottom());
        g.drawVerticalLine (juce::roundToInt (read.getRight()), read.getY(), read.getBottom());
        // The band about the reading whose share of the body's energy the verdict weighs.
        if (band)
        {
            // These two are pixel rows and hide the margins of the same names. The positive bound
            // has the smaller y, so bottom - top is a positive height.
            const float top = yOfCents (SampleAnalysis::shareBandCents), bottom = yOfCents (-SampleAnalysis::shareBandCents);
            g.setColour (shareBandColour());
            g.fillRect (juce::Rectangle<float> (read.getX(), top, read.getWidth(), bottom - top));
            g.setColour (shareBandColour().withAlpha (0.5f));
            g.drawHorizontalLine (juce::roundToInt (top), read.getX(), read.getRight());
            g.drawHorizontalLine (juce::roundToInt (bottom), read.getX(), read.getRight());
        }
    }

    // Grid and axes: time below, cents on the left, level on the right.
    g.setFont (Palette::font (14.0f));
    // The half millisecond of slack lets the last line, at endMs, be drawn despite rounding; the
    // test for the unit label below uses the same slack to find it.
    for (double ms = 0.0; ms <= endMs + 0.5; ms += timeStep)
    {
        const float x = xOf (ms);
        g.setColour (Palette::outline);
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        g.setColour (Palette::textSecondary);
        const juce::String label (juce::roundToInt (ms));
        g.drawText (label, juce::Rectangle<float> (x - 40.0f, plot.getBottom() + 4.0f, 80.0f, 18.0f),
                    juce::Justification::centred);
        if (ms + timeStep > endMs + 0.5) // the unit once, after the last time
            g.drawText ("ms",
                        juce::Rectangle<float> (x + 0.5f * g.getCurrentFont().getStringWidthFloat (label) + 4.0f,
                                                plot.getBottom() + 4.0f, 30.0f, 18.0f),
                        juce::Justification::centredLeft);
    }
    // Without a reference there is no zero to count cents from, so the left axis stays bare. A
    // range of 50 with a step of 25 draws five lines, from -50 to +50.
    if (reference > 0.0)
        for (double cents = -centsRange; cents <= centsRange + 0.5; cents += centsStep)
        {
            const float y = yOfCents (cents);
            // The exact comparison holds because step and range are whole numbers and the range is
            // a multiple of the step, so the loop lands on 0 itself.
            g.setColour (cents == 0.0 ? Palette::textMuted : Palette::outline);
            g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
            g.setColour (trackColour().withAlpha (0.8f));
            g.drawText (signedCents (cents), juce::Rectangle<float> (4.0f, y - 9.0f, left - 10.0f, 18.0f),
                        juce::Justification::centredRight);
        }
    g.setColour (Palette::textSecondary);
    for (float db = levelTop; db >= levelTop - levelSpanDb - 0.5f; db -= 20.0f)
        g.drawText (juce::String (juce::roundToInt (db)) + " dB",
                    juce::Rectangle<float> (plot.getRight() + 8.0f, yOfLevel (db) - 9.0f, right - 10.0f, 18.0f),
                    juce::Justification::centredLeft);

    // Keeps the track inside the plot when a pitch lies beyond the range. restoreState must follow
    // before the frame, title and legend, which would otherwise be cut.
    g.saveState();
    g.reduceClipRegion (plot.toNearestInt());

    // The level envelope, filled down to the floor of the axis.
    if (! trace.frames.empty())
    {
        juce::Path envelope;
        // The outline starts and ends on the floor, below the first and last frames, so that
        // closing it encloses the area under the levels.
        envelope.startNewSubPath (xOf (trace.frames.front().timeMs), plot.getBottom());
        for (const auto& frame : trace.frames)
            envelope.lineTo (xOf (frame.timeMs), yOfLevel (frame.levelDb));
        envelope.lineTo (xOf (trace.frames.back().timeMs), plot.getBottom());
        envelope.closeSubPath();
        g.setColour (Palette::textMuted.withAlpha (0.25f));
        g.fillPath (envelope);
        g.setColour (Palette::textSecondary.withAlpha (0.6f));
        g.strokePath (envelope, juce::PathStrokeType (1.5f));
    }

    // The pitch track: a line through neighbouring frames that hold a pitch, a dot on each;
    // the quiet tail faint.
    if (reference > 0.0)
        for (size_t k = 0; k < trace.frames.size(); ++k)
        {
            const auto& frame = trace.frames[k];
            if (frame.hz <= 0.0f)
                continue;
            const auto colour = trackColour().withAlpha (frame.levelDb >= loudest - quietDb ? 1.0f : 0.3f);
            const juce::Point<float> at (xOf (frame.timeMs), yOfCents (centsOf (frame.hz)));
            g.setColour (colour);
            // Only the frame directly before is joined, so a stretch without pitch stays a gap.
            // The line takes the colour of the later frame, so the step into the quiet tail is
            // already faint.
            if (k > 0 && trace.frames[k - 1].hz > 0.0f)
            {
                const auto& before = trace.frames[k - 1];
                g.drawLine ({ { xOf (before.timeMs), yOfCents (centsOf (before.hz)) }, at }, 2.0f);
            }
            g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (at));
        }
    g.restoreState();

    g.setColour (Palette::outline);
    g.drawRect (plot, 1.0f);

    // Title and legend.
    g.setColour (Palette::textPrimary);
    g.setFont (Palette::font (24.0f, juce::Font::bold));
    g.drawFittedText (title, juce::Rectangle<int> ((int) left, 14, width - (int) (left + right), 36),
                      juce::Justification::centredLeft, 1);

    g.setFont (Palette::font (14.0f));
    const float legendY = (float) height - 30.0f;
    float x = left;
    // Each call moves x on by the width of its entry, so the order of the calls is the order from
    // left to right.
    const auto legend = [&] (juce::Colour colour, const juce::String& text)
    {
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (x, legendY + 4.0f, 18.0f, 10.0f));
        g.setColour (Palette::textSecondary);
        const float textWidth = g.getCurrentFont().getStringWidthFloat (text) + 6.0f;
        g.drawText (text, juce::Rectangle<float> (x + 24.0f, legendY, textWidth, 18.0f), juce::Justification::centredLeft);
        x += 24.0f + textWidth + 28.0f;
    };
    legend (trackColour(),
            readingHz > 0.0f ? "pitch, cents against the reading (left)" : "pitch, cents against the frames' median (left)");
    legend (Palette::textMuted, "level, dB (right)");
    legend (Palette::accent.withAlpha (0.5f), "stretch read");
    // The share is a fraction: 0.834 is shown as 83 %.
    if (band)
        legend (shareBandColour().withAlpha (0.5f),
                "within a semitone: " + juce::String (juce::roundToInt (100.0 * trace.shareOnTheReading))
                    + " % of the energy read");
    return image;
}

juce::MemoryBlock toPng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    // The block is a copy, so it outlives the stream.
    return out.getMemoryBlock();
}
} // namespace AnalysisPlot
