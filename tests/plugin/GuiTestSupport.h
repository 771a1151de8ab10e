#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

// Failed comparisons of files name them by their paths.
namespace juce
{
inline void PrintTo (const File& file, std::ostream* os) { *os << file.getFullPathName(); }
} // namespace juce

// Helpers for the headless window tests: everything is painted by JUCE's software renderer
// into an image, and checked at pixels whose colour the drawing rules fix.
namespace GuiTest
{
inline juce::Image render (int width, int height, juce::Colour background, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g);
    return image;
}

// Paints a component and its children as the window would, over an opaque background.
inline juce::Image snapshot (juce::Component& component, juce::Colour background = juce::Colours::black)
{
    return render (component.getWidth(), component.getHeight(), background,
                   [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);
    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

// An opaque colour seen through a translucent one: what the renderer shows for `top` over `base`.
inline juce::Colour over (juce::Colour base, juce::Colour top) { return base.overlaidWith (top); }

// The brightest pixel in a region, by its largest channel: drawn text shows its own colour
// there, since some pixel of a bold glyph is fully covered.
inline int brightestChannel (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            best = juce::jmax (best, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
        }
    return best;
}

// Whether any pixel in a region differs from the background.
inline bool anyPixelDiffers (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 2)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), background) > tolerance)
                return true;
    return false;
}

// The file a dragged item names, read as JUCE's own X11 drop handling reads a line of a URI
// list ('+' kept, "file://" dropped, percent escapes decoded); a bare path names itself.
inline juce::File draggedFile (const juce::String& item)
{
    if (! item.startsWith ("file://"))
        return juce::File (item);
    return juce::File (juce::URL::removeEscapeChars (item.substring (7).replace ("+", "%2B")));
}

#if ! JUCE_WINDOWS
// Sets an environment variable (or unsets it, for a null value) for the scope of a test, so
// that code reading per-user locations writes into a test's own folder, never the real home.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = std::string (old);
        set (value);
    }
    ~ScopedEnvironment() { set (previous.has_value() ? previous->c_str() : nullptr); }

private:
    void set (const char* value)
    {
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};
#endif

// Makes a look and feel the one JUCE resolves typefaces through, for the scope of a test.
class ScopedDefaultLookAndFeel
{
public:
    explicit ScopedDefaultLookAndFeel (juce::LookAndFeel& laf)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&laf);
        juce::Typeface::clearTypefaceCache();
    }
    ~ScopedDefaultLookAndFeel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
};
} // namespace GuiTest
