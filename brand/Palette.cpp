#include "brand/Palette.h"

#include <BrandFonts.h>

#include <cmath>

namespace
{
// Vertical metrics of the face the window was designed with, per em: JUCE takes a font's
// height to be ascent + descent, so these fix how large "height 11" is drawn.
constexpr float designAscentPerEm = 0.952f;
constexpr float designDescentPerEm = 0.213f;

// Ems per unit of JUCE font height for an OpenType file as JUCE 7's FreeType loader sees it
// (units per em over hhea ascender − descender); 0 when the tables cannot be read.
float emPerFontHeight (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    auto readU16 = [&] (size_t at) { return at + 2 <= size ? (int) ((bytes[at] << 8) | bytes[at + 1]) : 0; };
    auto readS16 = [&] (size_t at) { return (int) (juce::int16) readU16 (at); };

    const int numTables = readU16 (4);
    int unitsPerEm = 0, ascender = 0, descender = 0;

    for (int i = 0; i < numTables; ++i)
    {
        const size_t record = 12 + 16 * (size_t) i;
        if (record + 16 > size)
            break;

        const juce::String tag (reinterpret_cast<const char*> (bytes + record), 4);
        const size_t offset = (size_t) ((readU16 (record + 8) << 16) | readU16 (record + 10));

        if (tag == "head")
            unitsPerEm = readU16 (offset + 18);
        else if (tag == "hhea")
        {
            ascender = readS16 (offset + 4);
            descender = readS16 (offset + 6);
        }
    }

    return (unitsPerEm > 0 && ascender > descender) ? (float) unitsPerEm / (float) (ascender - descender) : 0.0f;
}

// Draws another typeface with the design face's vertical metrics. TeX Gyre Heros declares a
// line span of 1.43 em, so JUCE 7 would draw it about a fifth smaller than the window's
// fixed-pixel layout expects; scaling its glyphs by the ratio of the two spans restores the
// intended size without touching the font file.
class DesignMetricTypeface : public juce::Typeface
{
public:
    DesignMetricTypeface (juce::Typeface::Ptr innerFace, float innerEmPerHeight)
        : juce::Typeface (innerFace->getName(), innerFace->getStyle()),
          inner (std::move (innerFace)),
          scale ((1.0f / (designAscentPerEm + designDescentPerEm)) / innerEmPerHeight)
    {
    }

    float getAscent() const override { return designAscentPerEm / (designAscentPerEm + designDescentPerEm); }
    float getDescent() const override { return designDescentPerEm / (designAscentPerEm + designDescentPerEm); }
    float getHeightToPointsFactor() const override { return 1.0f / (designAscentPerEm + designDescentPerEm); }

    float getStringWidth (const juce::String& text) override { return inner->getStringWidth (text) * scale; }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        inner->getGlyphPositions (text, glyphs, xOffsets);
        for (auto& x : xOffsets)
            x *= scale;
    }

    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        if (! inner->getOutlineForGlyph (glyphNumber, path))
            return false;
        path.applyTransform (juce::AffineTransform::scale (scale));
        return true;
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
    {
        return inner->getEdgeTableForGlyph (glyphNumber, juce::AffineTransform::scale (scale).followedBy (transform),
                                            fontHeight * scale);
    }

private:
    juce::Typeface::Ptr inner;
    const float scale;
};

juce::Typeface::Ptr loadEmbeddedFace (const char* data, int size)
{
    auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    const float emPerHeight = emPerFontHeight (data, (size_t) size);

    if (face == nullptr || emPerHeight <= 0.0f)
        return face;

    return new DesignMetricTypeface (face, emPerHeight);
}

// The embedded faces, loaded once when the first font asks for them and released with JUCE's
// other shutdown-time objects, before the leak detector looks.
class EmbeddedFaces : private juce::DeletedAtShutdown
{
public:
    EmbeddedFaces()
    {
        // A real "Helvetica Neue" on the system wins; otherwise the embedded clone stands in.
        if (! juce::Font::findAllTypefaceNames().contains (Palette::fontFamily))
        {
            regular = loadEmbeddedFace (BrandFonts::texgyreherosregular_otf, BrandFonts::texgyreherosregular_otfSize);
            bold = loadEmbeddedFace (BrandFonts::texgyreherosbold_otf, BrandFonts::texgyreherosbold_otfSize);
            if (bold == nullptr)
                bold = regular;
        }
    }

    ~EmbeddedFaces() override { clearSingletonInstance(); }

    // Null when the system has "Helvetica Neue" of its own.
    juce::Typeface::Ptr regular, bold;

    JUCE_DECLARE_SINGLETON (EmbeddedFaces, false)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedFaces)
} // namespace

juce::Font Palette::font (float height, int styleFlags)
{
    auto* faces = EmbeddedFaces::getInstance();
    const bool isBold = (styleFlags & juce::Font::bold) != 0;
    if (faces->regular == nullptr)
        return juce::Font (fontFamily, height, isBold ? juce::Font::bold : juce::Font::plain);

    // Only the height may change afterwards: a new style would drop the face again.
    return juce::Font (isBold ? faces->bold : faces->regular).withHeight (height);
}

bool Palette::usesEmbeddedFace() { return EmbeddedFaces::getInstance()->regular != nullptr; }
