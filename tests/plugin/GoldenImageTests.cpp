// The window's states held by reference pictures: each one is rendered headless and compared
// pixel by pixel with tests/plugin/golden/<state>.png. A change that moves a caption, recolours
// a state or hides a control fails here until the references are made again on purpose
// (scripts/update-golden.sh) and the changed pictures are looked at in review.

#include "tests/plugin/GuiTestSupport.h"
#include "tests/plugin/WindowStates.h"

#include "brand/Palette.h"

namespace
{
const juce::File goldenFolder { TARVIK_GOLDEN_DIR };
const juce::File docsFolder { TARVIK_DOCS_DIR };

// The largest difference of any channel a pixel may show. Exact: on Linux JUCE's software
// renderer draws the embedded faces with its own glyph rasteriser, so the same build draws the
// same bytes run after run and machine after machine, and any difference is a change.
constexpr int tolerance = 0;

// Why the pictures cannot be compared here, or null when they can.
const char* reasonToSkip()
{
#if JUCE_WINDOWS
    // Measured under Wine: every shape matches, but the text (some 12,700 pixels of each
    // picture) is drawn by the platform's font machinery, in another face than the references.
    return "the Windows build draws its text through the platform's fonts, not the Linux renderer's "
           "glyphs the references hold";
#else
    if (! Palette::usesEmbeddedFace())
        return "the system has a Helvetica Neue of its own; the references are drawn with the embedded faces";
    return nullptr;
#endif
}

struct Difference
{
    int pixels = 0;
    int largest = 0;
    juce::Rectangle<int> bounds;
};

Difference compare (const juce::Image& expected, const juce::Image& actual)
{
    Difference d;
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const int distance = GuiTest::channelDistance (e.getPixelColour (x, y), a.getPixelColour (x, y));
            if (distance <= tolerance)
                continue;
            ++d.pixels;
            d.largest = juce::jmax (d.largest, distance);
            const juce::Rectangle<int> pixel (x, y, 1, 1);
            d.bounds = d.pixels == 1 ? pixel : d.bounds.getUnion (pixel);
        }
    return d;
}

// The reference dimmed to a quarter, for orientation, with every differing pixel in full
// magenta: one moved pixel shows as a dot on a dark picture of the window.
juce::Image differenceImage (const juce::Image& expected, const juce::Image& actual)
{
    juce::Image diff (juce::Image::RGB, actual.getWidth(), actual.getHeight(), true, juce::SoftwareImageType());
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (diff, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto was = e.getPixelColour (x, y);
            const bool differs = GuiTest::channelDistance (was, a.getPixelColour (x, y)) > tolerance;
            out.setPixelColour (x, y, differs ? juce::Colours::magenta : was.withMultipliedBrightness (0.25f));
        }
    return diff;
}

juce::File reference (const WindowStates::State& state) { return goldenFolder.getChildFile (juce::String (state.name) + ".png"); }

class GoldenImage : public ::testing::TestWithParam<WindowStates::State>
{
};
} // namespace

TEST_P (GoldenImage, MatchesItsReference)
{
    if (const auto* reason = reasonToSkip())
        GTEST_SKIP() << reason;

    const auto& state = GetParam();
    const auto file = reference (state);
    const auto actualFile = goldenFolder.getChildFile (juce::String (state.name) + ".new.png");
    const auto diffFile = goldenFolder.getChildFile (juce::String (state.name) + ".diff.png");
    actualFile.deleteFile();
    diffFile.deleteFile();

    const auto actual = WindowStates::render (state);
    ASSERT_EQ (actual.getWidth(), 880);
    ASSERT_EQ (actual.getHeight(), 720);

    const auto expected = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (expected.isValid()) << "no reference " << file.getFullPathName()
                                     << ": make it with scripts/update-golden.sh and look at it";
    ASSERT_EQ (expected.getBounds(), actual.getBounds()) << file.getFullPathName();

    const auto d = compare (expected, actual);
    if (d.pixels == 0)
        return;

    const bool written = WindowStates::writePng (actual, actualFile)
                         && WindowStates::writePng (differenceImage (expected, actual), diffFile);
    ADD_FAILURE() << state.name << ": " << d.pixels << " pixels differ from " << file.getFullPathName() << " by up to "
                  << d.largest << " per channel, within " << d.bounds.toString() << ".\n"
                  << (written ? "  the window now:  " + actualFile.getFullPathName()
                                    + "\n  the difference:  " + diffFile.getFullPathName() + " (differing pixels in magenta)"
                              : juce::String ("  (could not write the new image and the difference beside it)"))
                  << "\n  A change meant to show: scripts/update-golden.sh, then look at the changed pictures.";
}

INSTANTIATE_TEST_SUITE_P (WindowStates, GoldenImage, ::testing::ValuesIn (WindowStates::all()),
                          [] (const ::testing::TestParamInfo<WindowStates::State>& info)
                          { return juce::String (info.param.name).replaceCharacter ('-', '_').toStdString(); });

// One reference per state, and none left over from a state that is gone.
TEST (GoldenImages, EveryStateHasOneReferenceAndNoneIsLeftOver)
{
    juce::StringArray states, references;
    for (const auto& state : WindowStates::all())
        states.add (juce::String (state.name) + ".png");
    for (const auto& file : goldenFolder.findChildFiles (juce::File::findFiles, false, "*.png"))
        if (! file.getFileName().endsWith (".new.png") && ! file.getFileName().endsWith (".diff.png"))
            references.add (file.getFileName());
    states.sort (false);
    references.sort (false);
    EXPECT_EQ (references.joinIntoString (" "), states.joinIntoString (" "));
}

// The README shows the window as it is: each screenshot in docs/ is its state's reference.
TEST (GoldenImages, TheDocsScreenshotsAreTheReferences)
{
    for (const auto& state : WindowStates::all())
    {
        if (! state.inDocs)
            continue;
        const auto shown = docsFolder.getChildFile ("screenshot-" + juce::String (state.name) + ".png");
        EXPECT_TRUE (shown.hasIdenticalContentTo (reference (state)))
            << shown.getFullPathName() << " is not " << reference (state).getFullPathName()
            << ": scripts/update-golden.sh writes both";
    }
}
