#include "FontMapping.h"

#include "CoveringTypeface.h"
#include "FontConfigMatch.h"

#include <iterator>
#include <map>
#include <unistd.h>

namespace
{
// Fonts that the language table names but Debian does not ship, each with the installed family
// that stands in for it and the language whose script it is chosen for. The families are named,
// not left to fontconfig's taste, so that a screen breaks its lines the same way on every
// machine; where one is missing, fontconfig still picks a face for the language.
const FontSubstitute fontSubstitutes[] = {
    {"Arial", "Liberation Sans", "en", "fonts-liberation2"},
    {"Helvetica Neue", "DejaVu Sans", "ru", "fonts-dejavu-core"},
    {"Heiti SC", "Noto Sans CJK SC", "zh-cn", "fonts-noto-cjk"},
    {"Heiti TC", "Noto Sans CJK TC", "zh-tw", "fonts-noto-cjk"},
    {"AppleGothic Regular", "Noto Sans CJK KR", "ko", "fonts-noto-cjk"},
    {"Hiragino Maru Gothic Pro W4", "Noto Sans CJK JP", "ja", "fonts-noto-cjk"},
};

const FontSubstitute* substituteFor(const juce::String& family)
{
    for (const auto& substitute : fontSubstitutes)
        if (family.equalsIgnoreCase(substitute.designFamily))
            return &substitute;

    return nullptr;
}

bool isPlaceholderName(const juce::String& family)
{
    return family == juce::Font::getDefaultSansSerifFontName()
           || family == juce::Font::getDefaultSerifFontName()
           || family == juce::Font::getDefaultMonospacedFontName();
}

bool isBoldStyle(const juce::String& style)
{
    return style.containsIgnoreCase("Bold");
}

bool isItalicStyle(const juce::String& style)
{
    return style.containsIgnoreCase("Italic") || style.containsIgnoreCase("Oblique");
}

bool juceKnowsFamily(const juce::String& family)
{
    return !juce::Font::findAllTypefaceStyles(family).isEmpty();
}

// The default look-and-feel is where every juce::Font gets its typeface, so mapping names here
// covers the program's own texts, the menus and the fallback font alike.
class FontMappingLookAndFeel : public juce::LookAndFeel_V2, private juce::DeletedAtShutdown
{
public:
    FontMappingLookAndFeel() = default;

    ~FontMappingLookAndFeel() override
    {
        // The desktop was made before this object, so JUCE's shutdown deletes it after this.
        juce::Desktop& desktop = juce::Desktop::getInstance();
        if (&desktop.getDefaultLookAndFeel() == this)
            desktop.setDefaultLookAndFeel(nullptr);

        m_typefaces.clear();
        releaseFontConfig();

        if (m_linkFolder != juce::File())
            m_linkFolder.deleteRecursively();

        s_instance = nullptr;
    }

    static void install()
    {
        if (s_instance != nullptr)
            return;

        juce::Desktop& desktop = juce::Desktop::getInstance();
        s_instance = new FontMappingLookAndFeel();
        desktop.setDefaultLookAndFeel(s_instance);

        // Typefaces looked up before now came from JUCE's own matching.
        juce::Typeface::clearTypefaceCache();
    }

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override
    {
        const juce::String key = font.getTypefaceName() + "\n" + font.getTypefaceStyle();
        auto known = m_typefaces.find(key);

        // The same request always gets the same typeface object: the fallback chain relies on
        // recognising the fallback font when it asks itself.
        if (known != m_typefaces.end())
            return known->second;

        juce::Typeface::Ptr typeface = createTypeface(font);
        m_typefaces[key] = typeface;
        return typeface;
    }

private:
    juce::Typeface::Ptr createTypeface(const juce::Font& font)
    {
        const juce::String family = font.getTypefaceName();
        const juce::String style = font.getTypefaceStyle();

        if (isPlaceholderName(family) || juceKnowsFamily(family))
            return wrapJuceFace(font);

        const FontSubstitute* substitute = substituteFor(family);
        FontConfigFace match;

        if (!matchFontConfigFace(substitute != nullptr ? juce::String(substitute->installedFamily) : family,
                                 isBoldStyle(style), isItalicStyle(style),
                                 substitute != nullptr ? juce::String(substitute->language) : juce::String(),
                                 match))
            return wrapJuceFace(font, juce::Font::getDefaultSansSerifFontName());

        juce::Font mapped(font);

        // JUCE scans only some kinds of font file (not collections); a link with a name it scans
        // makes every face of the file known by its family and style names.
        if (!findFaceJuceKnows(match, mapped) && scanThroughLink(match.file))
            findFaceJuceKnows(match, mapped);

        if (!juceKnowsFamily(mapped.getTypefaceName()))
            return wrapJuceFace(font, juce::Font::getDefaultSansSerifFontName());

        return new CoveringTypeface(juce::Font::getDefaultTypefaceForFont(mapped), match.coverage);
    }

    // JUCE's own face for a family it has, given the characters that fontconfig lists for it.
    static juce::Typeface::Ptr wrapJuceFace(const juce::Font& font, const juce::String& family = {})
    {
        juce::Font request(font);

        if (family.isNotEmpty())
            request.setTypefaceName(family);

        juce::Typeface::Ptr face = juce::Font::getDefaultTypefaceForFont(request);
        const juce::String style = face->getStyle();

        FontConfigFace match;
        std::shared_ptr<const FontCoverage> coverage;

        if (matchFontConfigFace(face->getName(), isBoldStyle(style), isItalicStyle(style), {}, match)
            && match.families.contains(face->getName()))
            coverage = match.coverage;

        return new CoveringTypeface(face, coverage);
    }

    // Names the face in JUCE's terms when JUCE lists that family in that style; else keeps the
    // first family JUCE has in the requested style, or leaves the font as it is.
    static bool findFaceJuceKnows(const FontConfigFace& match, juce::Font& font)
    {
        for (const auto& family : match.families)
        {
            const juce::StringArray juceStyles = juce::Font::findAllTypefaceStyles(family);

            for (const auto& style : match.styles)
            {
                if (juceStyles.contains(style))
                {
                    font.setTypefaceName(family);
                    font.setTypefaceStyle(style);
                    return true;
                }
            }
        }

        for (const auto& family : match.families)
        {
            if (juceKnowsFamily(family))
            {
                font.setTypefaceName(family);
                return false;
            }
        }

        return false;
    }

    bool scanThroughLink(const juce::String& path)
    {
        if (m_linkedFiles.contains(path))
            return false;

        m_linkedFiles.add(path);

        if (m_linkFolder == juce::File())
        {
            m_linkFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getNonexistentChildFile("vlx-fonts-" + juce::String((int) getpid()), "", false);

            if (!m_linkFolder.createDirectory())
            {
                m_linkFolder = juce::File();
                return false;
            }
        }

        // One folder per file: scanning a folder again would list its faces twice.
        const juce::File folder = m_linkFolder.getChildFile(juce::String(m_linkedFiles.size()));
        const juce::File link = folder.getChildFile("face.otf");

        if (!folder.createDirectory() || !juce::File(path).createSymbolicLink(link, true))
            return false;

        juce::Typeface::scanFolderForFonts(folder);
        return true;
    }

    std::map<juce::String, juce::Typeface::Ptr> m_typefaces;
    juce::StringArray m_linkedFiles;
    juce::File m_linkFolder;

    static FontMappingLookAndFeel* s_instance;

    JUCE_DECLARE_NON_COPYABLE(FontMappingLookAndFeel)
};

FontMappingLookAndFeel* FontMappingLookAndFeel::s_instance = nullptr;
} // namespace

std::vector<FontSubstitute> fontSubstitutesForDesignFonts()
{
    return {std::begin(fontSubstitutes), std::end(fontSubstitutes)};
}

void installFontMapping()
{
    FontMappingLookAndFeel::install();
}
