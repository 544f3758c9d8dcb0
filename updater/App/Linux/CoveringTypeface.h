#pragma once

#include "FontConfigMatch.h"

// A typeface that draws the characters its font face has, and takes every other character
// from the process-wide fallback font, as the design's own platform does. JUCE's FreeType
// faces draw their own empty box instead, which would hide every name and text whose script
// the requested font lacks.
class CoveringTypeface : public juce::Typeface
{
public:
    CoveringTypeface(juce::Typeface::Ptr face, std::shared_ptr<const FontCoverage> coverage);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    bool isHinted() const override;

    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                           juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                          float fontHeight) override;

    bool hasCharacter(juce::juce_wchar character) const;

private:
    // Glyph numbers of the underlying faces are their character codes, so the face that laid
    // a character out is also the face that draws it.
    juce::Typeface::Ptr faceFor(juce::juce_wchar character, const juce::Typeface::Ptr& fallback) const;
    juce::Typeface::Ptr currentFallback() const;

    juce::Typeface::Ptr m_face;
    std::shared_ptr<const FontCoverage> m_coverage;

    JUCE_DECLARE_NON_COPYABLE(CoveringTypeface)
};
