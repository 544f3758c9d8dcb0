/*
 * Draws popup menu items into small transparent images through LangLookAndFeel and checks the
 * pixels, fonts and fallback font name that result. A test fills in an Item and hands it to the
 * fixture's draw(), which returns the image and keeps the font left in the graphics context. The
 * probe subclass records the fallback name at each request for the menu font, so the name in force
 * during drawing can be told from the one afterwards. That name is shared by the whole process, so
 * the fixture sets a known one before each test and restores the old one after it.
 */
#include "CustomLookAndFeel.h"
#include "ImageProbe.h"
#include "Loader.h"
#include "includes.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour highlightColour(0, 0, 64);
const juce::String panelFallback = "Panel Fallback";

// The menu look, noting the fallback font name in force each time it asks for the item font.
class ProbeLookAndFeel : public LangLookAndFeel
{
public:
    juce::Font getPopupMenuFont() override
    {
        // Recorded before the base class is called, so entry 0 is the name in force at the first
        // request for the font. Repeats are kept, and an empty list means the font was never asked
        // for.
        fallbackNamesSeen.add(juce::Font::getFallbackFontName());
        return LangLookAndFeel::getPopupMenuFont();
    }

    juce::StringArray fallbackNamesSeen;
};

// One menu item, as the language list's menu hands it over.
struct Item
{
    juce::String text;
    int width = 200;
    int height = 20;
    bool isSeparator = false;
    bool isActive = true;
    bool isHighlighted = false;
    bool isTicked = false;
    bool hasSubMenu = false;
    juce::String shortcut;
    // Both pointers are borrowed: what they point to must outlive the call to draw(). Null means
    // no icon and no colour of the item's own.
    const juce::Drawable* icon = nullptr;
    const juce::Colour* colour = nullptr;
};

class MenuItemLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before it is overwritten, since TearDown() puts this name back for the tests that
        // follow in the same process.
        m_savedFallback = juce::Font::getFallbackFontName();
        juce::Font::setFallbackFontName(panelFallback);
        m_texts = TxtLoader::getInstance();
    }

    void TearDown() override { juce::Font::setFallbackFontName(m_savedFallback); }

    // Draws the item at the origin of an image of exactly its size. The image starts transparent,
    // so whatever shows in it was put there by the item.
    juce::Image draw(const Item& item)
    {
        juce::Image image = transparentImage(item.width, item.height);
        juce::Graphics g(image);
        look.drawPopupMenuItem(g, {0, 0, item.width, item.height}, item.isSeparator, item.isActive,
                               item.isHighlighted, item.isTicked, item.hasSubMenu, item.text,
                               item.shortcut, item.icon, item.colour);
        // This is the last font the drawing code set: the item's text font, or the smaller
        // shortcut font when the item has a shortcut.
        m_fontAfter = g.getCurrentFont();
        return image;
    }

    ProbeLookAndFeel look;
    TxtLoader* m_texts = nullptr;
    juce::Font m_fontAfter;
    juce::String m_savedFallback;
};

// The space left of the text for tick and icon, in whole pixels: height 20 gives 100 / 4 = 25, and
// height 13 gives 65 / 4 = 16, rounded down.
int leftMarginOf(int height)
{
    return (5 * height) / 4;
}

TEST_F(MenuItemLook, HighlightIsAnOpaqueDarkBlueRectangleInsetByOne)
{
    Item item;
    item.isHighlighted = true;
    const juce::Image image = draw(item);

    // An inset of 1 on a 200 by 20 item leaves 198 by 18, so the last filled pixel is (198, 18),
    // which is the second corner probed below.
    EXPECT_EQ(inkBounds(image), juce::Rectangle<int>(1, 1, 198, 18));
    EXPECT_TRUE(pixelNear(image, 1, 1, highlightColour));
    EXPECT_TRUE(pixelNear(image, 198, 18, highlightColour));
}

TEST_F(MenuItemLook, HighlightedTextIsWhite)
{
    Item item;
    item.text = "HHHH";
    item.isHighlighted = true;
    const juce::Image image = draw(item);

    // The highlight colour has no red in it, so red can come only from the text. A value of 255
    // needs at least one pixel fully covered by white.
    int brightest = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            brightest = juce::jmax(brightest, (int) image.getPixelAt(x, y).getRed());
    EXPECT_EQ(brightest, 255);
}

TEST_F(MenuItemLook, InactiveHighlightedItemKeepsItsBackgroundAndDimsItsText)
{
    Item item;
    item.text = "HHHH";
    item.isHighlighted = true;
    item.isActive = false;
    const juce::Image image = draw(item);

    // The corner pixel lies outside the text, so it shows whether dimming wrongly reached the
    // background as well.
    EXPECT_TRUE(pixelNear(image, 1, 1, highlightColour));

    int brightest = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            brightest = juce::jmax(brightest, (int) image.getPixelAt(x, y).getRed());
    EXPECT_NEAR(brightest, 77, 3); // white at alpha 0.3 over the blue
}

TEST_F(MenuItemLook, InactiveTextIsDrawnAtAlphaPointThree)
{
    Item item;
    item.text = "HHHH";
    item.isActive = false;
    const juce::Image image = draw(item);

    // Without a highlight the image stays transparent behind the text, so the alpha read back is
    // the text's own: 0.3 * 255 = 76.5, hence 77 with a small tolerance.
    int mostOpaque = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            mostOpaque = juce::jmax(mostOpaque, (int) image.getPixelAt(x, y).getAlpha());
    EXPECT_NEAR(mostOpaque, 77, 2);
}

TEST_F(MenuItemLook, TextTakesTheItemsOwnColourWhenItHasOne)
{
    const juce::Colour red(200, 0, 0);
    Item item;
    item.text = "HHHH";
    item.colour = &red;
    const juce::Image image = draw(item);

    // At least one fully covered pixel must have exactly the item's red. The next check then
    // rejects visible pixels with little red, such as those of black text; edge pixels pass
    // because JUCE divides the alpha out again when a pixel is read.
    EXPECT_FALSE(boundsOfPixels(image, [](juce::Colour c) { return c.getAlpha() == 255 && c.getRed() == 200 && c.getGreen() == 0; }).isEmpty());
    EXPECT_TRUE(boundsOfPixels(image, [](juce::Colour c) { return c.getAlpha() > 0 && c.getRed() < 150; }).isEmpty());
}

// One item height with the font height and left margin expected for it.
struct MarginCase
{
    const char* name;
    int height;
    float fontHeight;
    int leftMargin;
};

// GoogleTest finds this overload by argument type and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const MarginCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added here.
// TestWithParam would bring in a second Test base.
class MenuItemMargins : public MenuItemLook, public ::testing::WithParamInterface<MarginCase>
{
};

TEST_P(MenuItemMargins, FontIsLimitedToTheHeightAndTextStartsAfterTheMargin)
{
    Item item;
    item.text = "Hxy";
    item.height = GetParam().height;
    const juce::Image image = draw(item);

    // Checks the table against the formula only; the drawn margin is measured from the ink further
    // down.
    EXPECT_EQ(leftMarginOf(GetParam().height), GetParam().leftMargin);
    EXPECT_NEAR(m_fontAfter.getHeight(), GetParam().fontHeight, 0.01f);

    const juce::Rectangle<int> ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.getX(), GetParam().leftMargin);
    // Up to three pixels are allowed between the margin and the first ink, as a glyph may start a
    // little to the right of its origin.
    EXPECT_LE(ink.getX(), GetParam().leftMargin + 3);
}

// The font height is the item height divided by 1.3, but at most 17. Height 20 gives 15.38 and
// height 13 gives 10, while height 24 would give 18.46 and is held at 17.
const MarginCase marginCases[] = {
    {"Height20", 20, 20.0f / 1.3f, 25},
    {"Height24", 24, 17.0f, 30},
    {"Height13", 13, 10.0f, 16},
};

INSTANTIATE_TEST_SUITE_P(MenuItemLook, MenuItemMargins, ::testing::ValuesIn(marginCases),
                         [](const ::testing::TestParamInfo<MarginCase>& info) {
                             // GoogleTest builds the test name from this, so each name must be
                             // unique and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

TEST_F(MenuItemLook, TickSitsInTheLeftMarginOnTheMiddleLine)
{
    Item item;
    item.isTicked = true;
    const juce::Image image = draw(item);
    const juce::Rectangle<int> tick = inkBounds(image);

    ASSERT_FALSE(tick.isEmpty());
    // The area covers x from 2 to 22, which keeps the tick clear of the item's edge and of the
    // text, which starts at 25.
    EXPECT_TRUE(juce::Rectangle<int>(2, 0, 21, 20).contains(tick)) << tick.toString();
    EXPECT_NEAR(tick.getCentreY(), 10, 1);
    // The tick may be no taller than the ascent of the font used at this height, with one pixel
    // allowed for rounding.
    EXPECT_LE(tick.getHeight(), (int) std::ceil(LangLookAndFeel().getPopupMenuFont().withHeight(20.0f / 1.3f).getAscent()) + 1);
}

TEST_F(MenuItemLook, AnUntickedItemLeavesTheMarginEmpty)
{
    Item item;
    item.text = "English";
    // Only the first 25 columns are searched, the whole margin at height 20, so the text itself
    // does not count.
    EXPECT_TRUE(inkBounds(draw(item), {0, 0, 25, 20}).isEmpty());
}

TEST_F(MenuItemLook, IconIsCentredInTheMarginShrunkToFitAndReplacesTheTick)
{
    juce::Image red(juce::Image::ARGB, 40, 40, true);
    red.clear(red.getBounds(), juce::Colours::red);
    juce::DrawableImage icon;
    icon.setImage(red);

    Item item;
    item.icon = &icon;
    // The tick is asked for as well, so this item would show one if the icon did not take its
    // place.
    item.isTicked = true;
    const juce::Image image = draw(item);
    const juce::Rectangle<int> ink = inkBounds(image);

    // The box (2, 1, 21, 18) holds an 18 by 18 square, centred.
    EXPECT_TRUE(juce::Rectangle<int>(2, 1, 21, 18).contains(ink)) << ink.toString();
    EXPECT_NEAR(ink.getCentreX(), 12, 1);
    EXPECT_NEAR(ink.getWidth(), 18, 1);
    EXPECT_TRUE(pixelNear(image, 12, 10, juce::Colours::red));
}

TEST_F(MenuItemLook, ASmallIconKeepsItsSize)
{
    juce::Image green(juce::Image::ARGB, 6, 6, true);
    green.clear(green.getBounds(), juce::Colours::green);
    juce::DrawableImage icon;
    icon.setImage(green);

    Item item;
    item.icon = &icon;
    const juce::Rectangle<int> ink = inkBounds(draw(item));

    // The icon is smaller than the 21 by 18 box, so it is centred but not enlarged: shrinking to
    // fit works in one direction only.
    EXPECT_NEAR(ink.getWidth(), 6, 1);
    EXPECT_NEAR(ink.getCentreX(), 12, 1);
    EXPECT_NEAR(ink.getCentreY(), 10, 1);
}

TEST_F(MenuItemLook, SeparatorDrawsTwoLinesAndTouchesNoFont)
{
    Item item;
    item.isSeparator = true;
    // The text is a real language name, so an item that went on to the text code would ask for the
    // font and be caught below.
    item.text = m_texts->getLang(8);
    const juce::Image image = draw(item);
    const juce::Rectangle<int> ink = inkBounds(image);

    // The three rows are 9, 10 and 11, with the two lines in the outer ones, and 5 pixels are kept
    // free at each end.
    EXPECT_TRUE(juce::Rectangle<int>(5, 9, 190, 3).contains(ink)) << ink.toString();
    EXPECT_GT(ink.getWidth(), 185);
    EXPECT_EQ(image.getPixelAt(100, 9).getRed(), 0);    // the dark line above
    EXPECT_EQ(image.getPixelAt(100, 11).getRed(), 255); // the light line below
    EXPECT_TRUE(look.fallbackNamesSeen.isEmpty());
    EXPECT_EQ(juce::Font::getFallbackFontName(), panelFallback);
}

TEST_F(MenuItemLook, SubMenuArrowSitsAtTheRightEnd)
{
    Item item;
    item.hasSubMenu = true;
    const juce::Rectangle<int> ink = inkBounds(draw(item));

    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.getX(), 187);
    EXPECT_NEAR(ink.getCentreY(), 10, 1);
}

TEST_F(MenuItemLook, ShortcutTextIsSmallerAndRightAligned)
{
    Item item;
    item.shortcut = "Ctrl+K";
    const juce::Image image = draw(item);
    const juce::Rectangle<int> ink = inkBounds(image);

    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.getRight(), 192);
    EXPECT_GE(ink.getRight(), 185);
    // The shortcut is drawn last, so the font left behind is its own: three quarters of 15.38,
    // about 11.54, and narrowed to 0.95.
    EXPECT_NEAR(m_fontAfter.getHeight(), 0.75f * 20.0f / 1.3f, 0.01f);
    EXPECT_FLOAT_EQ(m_fontAfter.getHorizontalScale(), 0.95f);
}

struct FallbackCase
{
    const char* name;
    const char* text;  // null: the name of language `language` as the table gives it
    int language;      // -1: no language matches
};

void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class MenuItemFallback : public MenuItemLook, public ::testing::WithParamInterface<FallbackCase>
{
};

// While an item is drawn the fallback font is its language's font; afterwards it is the
// panel's again.
TEST_P(MenuItemFallback, IsTheItemsLanguageFontWhileItIsDrawnOnly)
{
    Item item;
    item.text = GetParam().text != nullptr ? juce::String::fromUTF8(GetParam().text)
                                           : m_texts->getLang((unsigned int) GetParam().language);
    // Tick, shortcut and arrow are all switched on, so the fallback must be back in place after
    // those optional parts too, not just after plain text.
    item.isTicked = true;
    item.shortcut = "F1";
    item.hasSubMenu = true;
    draw(item);

    const juce::String expected = GetParam().language < 0
                                      ? panelFallback
                                      : m_texts->getFont((unsigned int) GetParam().language);
    ASSERT_FALSE(look.fallbackNamesSeen.isEmpty());
    EXPECT_EQ(look.fallbackNamesSeen[0], expected);
    EXPECT_EQ(juce::Font::getFallbackFontName(), panelFallback);
}

// The rows with a null text take the name from the loader. The others fix how names match: case is
// ignored, so "ENGLISH" finds language 0, but a trailing space is not trimmed, so "English " finds
// none and the panel's fallback stays.
const FallbackCase fallbackCases[] = {
    {"English", nullptr, 0},
    {"Russian", nullptr, 6},
    {"SimplifiedChinese", nullptr, 8},
    {"TraditionalChinese", nullptr, 9},
    {"Korean", nullptr, 10},
    {"Japanese", nullptr, 11},
    {"UpperCase", "ENGLISH", 0},
    {"MixedCase", "nEDERLANDs", 5},
    {"NoLanguage", "Klingon", -1},
    {"Empty", "", -1},
    {"NameWithSpace", "English ", -1},
};

INSTANTIATE_TEST_SUITE_P(MenuItemLook, MenuItemFallback, ::testing::ValuesIn(fallbackCases),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MenuItemLook, EachLanguageNameIsDrawnInItsOwnScript)
{
    // Drawn with the panel showing English: the Korean name must still come out as Hangul,
    // which the menu font lacks, not as empty space or missing-glyph boxes.
    juce::Font::setFallbackFontName(m_texts->getFont(0));

    Item korean;
    korean.text = m_texts->getLang(10);
    const juce::Image hangul = draw(korean);

    Item unknown;
    // U+10FFFD is a private use character, for which ordinary fonts have no glyph, so this image
    // shows what missing glyphs look like.
    unknown.text = juce::String::repeatedString(juce::String::charToString(0x10FFFD), 3);
    const juce::Image boxes = draw(unknown);

    EXPECT_FALSE(inkBounds(hangul).isEmpty());
    EXPECT_FALSE(sameImages(hangul, boxes));
    EXPECT_EQ(juce::Font::getFallbackFontName(), m_texts->getFont(0));
}

TEST_F(MenuItemLook, AnItemAwayFromTheOriginIsDrawnInItsArea)
{
    Item item;
    item.isHighlighted = true;

    juce::Image image = transparentImage(200, 40);
    juce::Graphics g(image);
    // Called directly because draw() always places the item at the origin. An area starting at y =
    // 20 must shift the inset highlight to y = 21 and leave the upper half empty.
    look.drawPopupMenuItem(g, {0, 20, 200, 20}, false, true, true, false, false, {}, {}, nullptr,
                           nullptr);

    EXPECT_EQ(inkBounds(image), juce::Rectangle<int>(1, 21, 198, 18));
}
} // namespace
