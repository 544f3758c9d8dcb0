/*
 * Checks that the texts of the program can be drawn with the fonts installed on this machine. A
 * character passes when its outline has ink, takes room and differs from the missing-glyph box of
 * the same font. The language tests take their strings and font names from TxtLoader and set the
 * process-wide fallback font through FallbackFontName, which restores it at the end of the scope.
 * Further tests check that the design font names resolve to the families listed in
 * fontSubstitutesForDesignFonts(), and how the fallback and unknown names behave.
 */
#include "FontConfigMatch.h"
#include "FontMapping.h"
#include "Loader.h"
#include "includes.h"

#include <gtest/gtest.h>

// Found by argument-dependent lookup, so it lives beside FontSubstitute in the global namespace.
void PrintTo(const FontSubstitute& substitute, std::ostream* os)
{
    *os << substitute.designFamily;
}

namespace
{
// A character outside every installed font: what it draws is the missing-glyph box.
const juce::juce_wchar unknownCharacter = 0x10FFFD;

struct DrawnGlyph
{
    juce::Path outline;
    float width = 0.0f;
};

// Lays the character out alone at the origin, so outlines of different characters or fallbacks can
// be compared directly.
DrawnGlyph drawGlyph(const juce::Font& font, juce::juce_wchar character)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText(font, juce::String::charToString(character), 0.0f, 0.0f);

    DrawnGlyph drawn;
    // Any other glyph count leaves the result empty with width 0, which drawsRealGlyph then
    // reports as drawing nothing.
    if (arrangement.getNumGlyphs() == 1)
    {
        arrangement.getGlyph(0).createPath(drawn.outline);
        drawn.width = arrangement.getGlyph(0).getRight() - arrangement.getGlyph(0).getLeft();
    }
    return drawn;
}

// A real glyph has ink, takes room on the line and is not the box drawn for a missing one.
::testing::AssertionResult drawsRealGlyph(const juce::Font& font, juce::juce_wchar character)
{
    const DrawnGlyph drawn = drawGlyph(font, character);
    // The box is drawn with the same font, size and fallback as the character, since its shape can
    // depend on them and the outlines are compared exactly.
    const DrawnGlyph box = drawGlyph(font, unknownCharacter);
    const juce::String name = juce::String::toHexString((int) character);

    if (drawn.outline.isEmpty())
        return ::testing::AssertionFailure() << "U+" << name << " draws nothing";
    if (drawn.width <= 0.0f)
        return ::testing::AssertionFailure() << "U+" << name << " takes no room";
    if (drawn.outline == box.outline)
        return ::testing::AssertionFailure() << "U+" << name << " draws the missing-glyph box";
    return ::testing::AssertionSuccess();
}

void expectEveryCharacterDrawn(const juce::Font& font, const juce::String& text)
{
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
    {
        // Whitespace has no ink and would fail the check for an empty outline.
        if (!juce::CharacterFunctions::isWhitespace(*c))
        {
            EXPECT_TRUE(drawsRealGlyph(font, *c)) << "in \"" << text << "\"";
        }
    }
}

// Sets the fallback font name for one test and puts the previous one back.
class FallbackFontName
{
public:
    // The previous name is saved in the initialiser list, before the body overwrites it. Objects
    // of this class must therefore end in reverse order of creation, as scoped locals do.
    explicit FallbackFontName(const juce::String& name) : m_saved(juce::Font::getFallbackFontName())
    {
        juce::Font::setFallbackFontName(name);
    }
    ~FallbackFontName() { juce::Font::setFallbackFontName(m_saved); }

private:
    const juce::String m_saved;
};

struct LanguageCase
{
    const char* name;
    // The number that setLocale, getFont and getLang take to pick the language.
    unsigned int index;
    int style;
};

// Twelve languages with indices 0 to 11, each in plain and bold, give 24 cases.
const LanguageCase languageCases[] = {
    {"EnglishPlain", 0, juce::Font::plain},
    {"EnglishBold", 0, juce::Font::bold},
    {"FrenchPlain", 1, juce::Font::plain},
    {"FrenchBold", 1, juce::Font::bold},
    {"GermanPlain", 2, juce::Font::plain},
    {"GermanBold", 2, juce::Font::bold},
    {"SpanishPlain", 3, juce::Font::plain},
    {"SpanishBold", 3, juce::Font::bold},
    {"ItalianPlain", 4, juce::Font::plain},
    {"ItalianBold", 4, juce::Font::bold},
    {"DutchPlain", 5, juce::Font::plain},
    {"DutchBold", 5, juce::Font::bold},
    {"RussianPlain", 6, juce::Font::plain},
    {"RussianBold", 6, juce::Font::bold},
    {"PortuguesePlain", 7, juce::Font::plain},
    {"PortugueseBold", 7, juce::Font::bold},
    {"SimplifiedChinesePlain", 8, juce::Font::plain},
    {"SimplifiedChineseBold", 8, juce::Font::bold},
    {"TraditionalChinesePlain", 9, juce::Font::plain},
    {"TraditionalChineseBold", 9, juce::Font::bold},
    {"KoreanPlain", 10, juce::Font::plain},
    {"KoreanBold", 10, juce::Font::bold},
    {"JapanesePlain", 11, juce::Font::plain},
    {"JapaneseBold", 11, juce::Font::bold},
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}

class EveryLanguage : public ::testing::TestWithParam<LanguageCase>
{
protected:
    void SetUp() override
    {
        // The loader is one shared object and keeps the locale of the previous test, so every case
        // has to set its own.
        m_texts = TxtLoader::getInstance();
        m_texts->setLocale(GetParam().index);
        // A fatal failure in SetUp skips the test body, so the strings of another language are not
        // checked under this case's name.
        ASSERT_EQ(m_texts->m_index, GetParam().index);
    }

    TxtLoader* m_texts = nullptr;
};

// The panel draws every text and both buttons in the language's font, with that font as the
// fallback font too.
TEST_P(EveryLanguage, DrawsEveryUiStringInItsOwnFont)
{
    const juce::String fontName = m_texts->getFont();
    const FallbackFontName fallback(fontName);
    const juce::Font font(fontName, 13.0f, GetParam().style);

    // 24 is the number of texts asked for, with indices 0 to 23.
    for (unsigned int n = 0; n < 24; ++n)
        expectEveryCharacterDrawn(font, m_texts->getString(n));
}

TEST_P(EveryLanguage, DrawsItsNameInItsOwnFont)
{
    const juce::String fontName = m_texts->getFont();
    const FallbackFontName fallback(fontName);

    expectEveryCharacterDrawn(juce::Font(fontName, 13.0f, GetParam().style),
                              m_texts->getLang(GetParam().index));
}

// The language menu draws each name in the menu font, with the name's language font as the
// fallback font, whatever language the panel shows.
TEST_P(EveryLanguage, DrawsItsNameInTheMenuFontThroughTheFallback)
{
    // Puts the panel in a different language from the one tested: index 0 switches to 8, any other
    // index to 0. The font must then come from the index passed to getFont, not from the current
    // locale.
    m_texts->setLocale(GetParam().index == 0 ? 8 : 0);
    const FallbackFontName fallback(m_texts->getFont(GetParam().index));

    // This font is given no name, so it is JUCE's default sans-serif, and characters it lacks have
    // to come from the fallback.
    expectEveryCharacterDrawn(juce::Font(17.0f, GetParam().style), m_texts->getLang(GetParam().index));
}

INSTANTIATE_TEST_SUITE_P(Fonts, EveryLanguage, ::testing::ValuesIn(languageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.name);
                         });

// Each stand-in family must be installed, or the screens break their lines differently from
// machine to machine; the message says what to install.
TEST(FontSubstitutes, EveryNamedFamilyIsInstalled)
{
    for (const FontSubstitute& substitute : fontSubstitutesForDesignFonts())
    {
        FontConfigFace face;
        const bool found = matchFontConfigFace(substitute.installedFamily, false, false, substitute.language, face);
        // A match alone proves little, because fontconfig answers with the nearest font it has
        // when the family is absent. The returned face must list the wanted family by name.
        EXPECT_TRUE(found && face.families.contains(substitute.installedFamily))
            << substitute.installedFamily << ", which draws the texts meant for " << substitute.designFamily
            << ", is not installed: install the Debian package " << substitute.debianPackage;
    }
}

class FontNameMapping : public ::testing::TestWithParam<FontSubstitute>
{
};

// Each region's Chinese, Korean and Japanese forms come from the face made for that region.
TEST_P(FontNameMapping, DrawsFromItsNamedFamilyPlainAndBold)
{
    const juce::Font plain(GetParam().designFamily, 13.0f, juce::Font::plain);
    const juce::Font bold(GetParam().designFamily, 13.0f, juce::Font::bold);

    // The name is read from the typeface that was resolved; the font's own getTypefaceName would
    // just repeat the design name asked for.
    EXPECT_EQ(plain.getTypefacePtr()->getName(), juce::String(GetParam().installedFamily));
    EXPECT_EQ(bold.getTypefacePtr()->getName(), juce::String(GetParam().installedFamily));
    EXPECT_EQ(bold.getTypefacePtr()->getStyle(), "Bold");
    // The plain style is not pinned to one word, because families name their normal weight
    // differently.
    EXPECT_NE(plain.getTypefacePtr()->getStyle(), "Bold");
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontNameMapping, ::testing::ValuesIn(fontSubstitutesForDesignFonts()),
                         [](const ::testing::TestParamInfo<FontSubstitute>& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names, so spaces are dropped: "Heiti SC" becomes "HeitiSC". The
                             // shortened names must still differ from one another.
                             return juce::String(info.param.designFamily).retainCharacters(
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789").toStdString();
                         });

TEST(FallbackFont, MissingCharactersComeFromTheFallbackFont)
{
    const FallbackFontName fallback("Heiti SC");
    const juce::Font menuFont(17.0f);

    EXPECT_TRUE(drawsRealGlyph(menuFont, 0x4E2D)); // a Han character the menu font lacks
    EXPECT_TRUE(drawsRealGlyph(menuFont, 'A'));
}

TEST(FallbackFont, CharactersThatNoFontHasStillTakeRoom)
{
    const FallbackFontName fallback("Arial");
    // The box must have a shape of its own, or the comparison in drawsRealGlyph could not tell a
    // missing glyph from a real one.
    const DrawnGlyph box = drawGlyph(juce::Font(17.0f), unknownCharacter);

    EXPECT_FALSE(box.outline.isEmpty());
    EXPECT_GT(box.width, 0.0f);
}

TEST(FallbackFont, ChangingTheFallbackChangesTheFaceOfMissingCharacters)
{
    // The same Font object is used under both fallbacks, so the change must take effect when the
    // text is laid out, not just when a font is created.
    const juce::Font menuFont(17.0f);
    juce::Path korean, latinOnly;
    {
        const FallbackFontName fallback("AppleGothic Regular");
        korean = drawGlyph(menuFont, 0xD55C).outline;
    }
    {
        const FallbackFontName fallback("Arial");
        latinOnly = drawGlyph(menuFont, 0xD55C).outline;
    }

    EXPECT_FALSE(korean.isEmpty());
    // Only a difference is required. What is drawn under "Arial" may be the missing-glyph box or a
    // glyph from another font.
    EXPECT_NE(korean, latinOnly);
}

TEST(FontMapping, AnUnknownFamilyStillDrawsLatinText)
{
    // Neither the font nor the fallback names a real family, so the letters have to come from
    // whatever default the mapping ends at.
    const FallbackFontName fallback("No Such Family Either");
    expectEveryCharacterDrawn(juce::Font("No Such Family", 13.0f, juce::Font::plain), "Updater");
}

TEST(FontMapping, InstallingAgainKeepsTheMapping)
{
    juce::LookAndFeel* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
    installFontMapping();

    // The addresses are compared, so a second call that installed a fresh look-and-feel would fail
    // even if it mapped the names alike.
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
    EXPECT_EQ(juce::Font("Heiti SC", 13.0f, juce::Font::plain).getTypefacePtr()->getName(),
              "Noto Sans CJK SC");
}
} // namespace
