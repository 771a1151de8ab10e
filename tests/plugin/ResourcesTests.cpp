/*
 * Holds the embedded resources against the files in the resources folder, which serve as the
 * reference. Lookups by name, original filenames and raw bytes are compared, and the logo is
 * decoded. The expected logo size is read from disk, so the folder must be reachable when the
 * tests run.
 */
#include <gtest/gtest.h>

#include <BinaryData.h>
#include <BrandFonts.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
juce::File resource (const char* name) { return juce::File (TARVIK_RESOURCES_DIR).getChildFile (name); }
} // namespace

TEST (Resources, NamedResourceLookups)
{
    const auto logoSize = (int) resource ("logo.png").getSize();
    // getSize gives 0 for a missing file, which would make the hit below look like a miss.
    ASSERT_GT (logoSize, 0);

    struct Case
    {
        const char* name;
        const char* expectedData;
        int expectedSize;
    };
    // Only the identifier form with an underscore hits; the filename, an empty or null name and a
    // cut-off name must all miss.
    const Case cases[] = {
        { "logo_png", BinaryData::logo_png, logoSize },
        { "logo.png", nullptr, 0 },
        { "", nullptr, 0 },
        { nullptr, nullptr, 0 },
        { "logo_pn", nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        // Starts non-zero so that a miss passes only if the lookup itself writes 0.
        int size = 12345;
        const char* data = BinaryData::getNamedResource (c.name, size);
        // Compared as void pointers so that a failure prints addresses, not image bytes as text.
        EXPECT_EQ ((const void*) data, (const void*) c.expectedData) << (c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ (size, c.expectedSize) << (c.name != nullptr ? c.name : "(null)");
    }
    EXPECT_EQ (BinaryData::logo_pngSize, logoSize);
}

TEST (Resources, OriginalFilenames)
{
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("logo_png"), "logo.png");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("logo.png"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("texgyreheros"), nullptr);
}

TEST (Resources, EmbeddedBytesAreTheFilesBytes)
{
    // The logo is the plug-in's own resource; the faces are the brand's, shared with the tool.
    using Lookup = const char* (*) (const char*, int&);
    struct Embedded
    {
        Lookup lookup;
        const char* name;
        const char* file;
    };
    const Embedded files[] = { { BinaryData::getNamedResource, "logo_png", "logo.png" },
                               { BrandFonts::getNamedResource, "texgyreherosregular_otf", "texgyreheros-regular.otf" },
                               { BrandFonts::getNamedResource, "texgyreherosbold_otf", "texgyreheros-bold.otf" } };
    for (const auto& [lookup, name, file] : files)
    {
        int size = 0;
        const char* data = lookup (name, size);
        ASSERT_NE (data, nullptr) << name;
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (resource (file).loadFileAsData (onDisk));
        // MemoryBlock equality covers size as well as content.
        EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), onDisk) << name;
    }
}

TEST (Resources, LogoDecodesAsAThreeByTwoImage)
{
    const auto logo = juce::ImageFileFormat::loadFrom (BinaryData::logo_png, (size_t) BinaryData::logo_pngSize);
    ASSERT_TRUE (logo.isValid());
    // Cross-multiplying avoids integer division: 301 by 200 gives 602 against 600 and fails.
    EXPECT_EQ (logo.getWidth() * 2, logo.getHeight() * 3);
    EXPECT_TRUE (logo.hasAlphaChannel());
}
