/*
 * Lays out and draws text with two faces: the wrapped one for characters its coverage lists, the
 * fallback for the rest. Layout splits the text into runs of one face and joins their glyphs and
 * offsets into one sequence. Drawing gets only a glyph number, so it repeats the same choice of
 * face from that number; both paths must keep choosing alike.
 */
#include "CoveringTypeface.h"

// The base class is initialised before the members, so the name and style are read before face is
// moved away. The face must not be null.
CoveringTypeface::CoveringTypeface(juce::Typeface::Ptr face, std::shared_ptr<const FontCoverage> coverage)
    : juce::Typeface(face->getName(), face->getStyle()),
      m_face(std::move(face)),
      m_coverage(std::move(coverage))
{
}

// Metrics come from the wrapped face alone, so fallback characters do not change them.
float CoveringTypeface::getAscent() const
{
    return m_face->getAscent();
}

float CoveringTypeface::getDescent() const
{
    return m_face->getDescent();
}

float CoveringTypeface::getHeightToPointsFactor() const
{
    return m_face->getHeightToPointsFactor();
}

bool CoveringTypeface::isHinted() const
{
    return m_face->isHinted();
}

bool CoveringTypeface::hasCharacter(juce::juce_wchar character) const
{
    // Without coverage data every character counts as present, and the fallback is never used.
    return m_coverage == nullptr || m_coverage->hasCharacter(character);
}

juce::Typeface::Ptr CoveringTypeface::currentFallback() const
{
    juce::Typeface::Ptr fallback = getFallbackTypeface();

    // The fallback font itself ends the chain: what it lacks it draws as its own box.
    if (fallback == nullptr || fallback.get() == this)
        return m_face;

    return fallback;
}

juce::Typeface::Ptr CoveringTypeface::faceFor(juce::juce_wchar character,
                                              const juce::Typeface::Ptr& fallback) const
{
    return hasCharacter(character) ? m_face : fallback;
}

float CoveringTypeface::getStringWidth(const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> xOffsets;
    getGlyphPositions(text, glyphs, xOffsets);
    // The last offset is the end of the last glyph; empty text still has the leading 0.
    return xOffsets.getLast();
}

void CoveringTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                         juce::Array<float>& xOffsets)
{
    const juce::Typeface::Ptr fallback = currentFallback();
    float x = 0.0f;
    xOffsets.add(x);

    // Characters are laid out in runs of one face, so that kerning inside a run is kept.
    auto runStart = text.getCharPointer();

    while (!runStart.isEmpty())
    {
        const juce::Typeface::Ptr face = faceFor(*runStart, fallback);
        auto runEnd = runStart;

        // The first character always matches its own face, so each run holds at least one
        // character and the outer loop advances.
        while (!runEnd.isEmpty() && faceFor(*runEnd, fallback) == face)
            ++runEnd;

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face->getGlyphPositions(juce::String(runStart, runEnd), runGlyphs, runOffsets);

        // A run has one more offset than glyphs, and its first repeats the previous run's end, so
        // it is skipped. Runs with offsets 0, 5, 9 and 0, 7 join as 0, 5, 9, 16.
        for (int i = 0; i < runGlyphs.size() && i + 1 < runOffsets.size(); ++i)
        {
            glyphs.add(runGlyphs.getUnchecked(i));
            xOffsets.add(x + runOffsets.getUnchecked(i + 1));
        }

        if (!runOffsets.isEmpty())
            x += runOffsets.getLast();

        runStart = runEnd;
    }
}

bool CoveringTypeface::getOutlineForGlyph(int glyphNumber, juce::Path& path)
{
    return faceFor((juce::juce_wchar) glyphNumber, currentFallback())->getOutlineForGlyph(glyphNumber, path);
}

juce::EdgeTable* CoveringTypeface::getEdgeTableForGlyph(int glyphNumber,
                                                        const juce::AffineTransform& transform,
                                                        float fontHeight)
{
    return faceFor((juce::juce_wchar) glyphNumber, currentFallback())
        ->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);
}
