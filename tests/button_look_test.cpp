/*
 * Paints an AlineButton into an off-screen image and checks its pixels, the font left behind in
 * the graphics context and the number of repaints it asks for. ButtonUnderTest prepares the button
 * and calls paintButton directly, so hover and pressed states are plain arguments and no window or
 * mouse event is needed. Expected body and outline colours follow from the colour given to the
 * button, while the text is found by its darkness. For repaint counts, a RepaintCounter is
 * attached as the component's cached image after the setup steps, so that setup is not counted.
 */
#include "AlineButton.h"
#include "ImageProbe.h"
#include "includes.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour backgroundColour(234, 234, 234);
// darker(a) divides each channel by 1 + a, so 234 / 1.2 = 195.
const juce::Colour middleOfBackground(195, 195, 195); // backgroundColour.darker(0.2)
// 234 / 1.7 = 137.6, which is cut to 137. This stays above the limit of 100 in isDark, so the
// outline is not mistaken for text.
const juce::Colour outlineOfBackground(137, 137, 137); // backgroundColour.darker(0.7)
const juce::Colour textColour(16, 16, 16);

// A button as the panel sets it up: both colours the panel's background, no text unless given.
struct ButtonUnderTest
{
    // The constructor argument "OK" also becomes the label, so the default empty text has to
    // replace it. Otherwise letters could cover the pixels that the body tests sample.
    explicit ButtonUnderTest(int width = 100, int height = 20, const juce::String& text = {})
        : button("OK")
    {
        button.setSize(width, height);
        button.setColour(juce::TextButton::buttonColourId, backgroundColour);
        // With both colours equal, the toggle state cannot change the look. A test of the toggled
        // state must set its own on colour.
        button.setColour(juce::TextButton::buttonOnColourId, backgroundColour);
        button.setButtonText(text);
    }

    // Starts from a fresh transparent image each time, so an alpha of 0 afterwards means that
    // nothing was drawn there.
    juce::Image paint(bool isMouseOver = false, bool isButtonDown = false)
    {
        juce::Image image = transparentImage(button.getWidth(), button.getHeight());
        juce::Graphics g(image);
        button.paintButton(g, isMouseOver, isButtonDown);
        // Reading the font here works as long as paintButton leaves it set on g; drawing inside a
        // saved and restored state would hide it.
        m_fontAfterPaint = g.getCurrentFont();
        return image;
    }

    AlineButton button;
    juce::Font m_fontAfterPaint;
};

// Counts the repaints that reach a component.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint(juce::Graphics&) override {}
    // Returning true lets JUCE carry on with its normal repaint after the count; false would say
    // that this object handles it alone.
    bool invalidateAll() override { ++count; return true; }
    bool invalidate(const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    int count = 0;
};

// Attaches a counter to a visible component, which then owns it; counting starts at zero.
RepaintCounter& countRepaints(juce::Component& component)
{
    // JUCE drops a repaint of an invisible component before it reaches the cached image, so the
    // count would stay at 0.
    component.setVisible(true);
    auto* counter = new RepaintCounter();
    component.setCachedComponentImage(counter);
    // Attaching the image can itself ask for a repaint, which must not count towards the test. The
    // returned reference is valid while the component keeps this image.
    counter->count = 0;
    return *counter;
}

// Text pixels: nothing else in the button is this dark in all three channels.
bool isDark(juce::Colour c)
{
    // The alpha test is needed because a transparent pixel also reads as 0, 0, 0. All three
    // channels must be low: the held-down body (82, 156, 231) has a red below 100 but is ruled out
    // by its green and blue.
    return c.getAlpha() > 0 && c.getRed() < 100 && c.getGreen() < 100 && c.getBlue() < 100;
}

TEST(ButtonLook, BodyIsAPillWithAVerticalGradientAndADarkerOutline)
{
    // Column 15 lies to the right of the rounded end, which is about 10 pixels wide, so there the
    // rows show the vertical gradient alone.
    ButtonUnderTest under;
    const juce::Image image = under.paint();

    EXPECT_TRUE(pixelNear(image, 15, 10, middleOfBackground, 8));  // middle of the body
    EXPECT_TRUE(pixelNear(image, 15, 1, juce::Colours::white, 12)); // just below the top edge
    EXPECT_TRUE(pixelNear(image, 15, 18, juce::Colours::white, 12)); // just above the bottom edge
    EXPECT_TRUE(pixelNear(image, 50, 0, outlineOfBackground));       // top edge, 1 pixel wide
    EXPECT_TRUE(pixelNear(image, 50, 19, outlineOfBackground));      // bottom edge
    // A second outline row would put about 137 here instead of near 255, far outside the tolerance
    // of 20.
    EXPECT_TRUE(pixelNear(image, 15, 2, juce::Colours::white, 20));  // the outline is 1 pixel wide

    // Both ends are half circles of radius 9.5: the corners stay empty.
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(99, 0).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(0, 19).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(99, 19).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(0, 10).getAlpha(), 100); // leftmost point of the left half circle
    EXPECT_GT(image.getPixelAt(99, 10).getAlpha(), 100);
}

TEST(ButtonLook, HeldDownShowsTheBlueGradientAndKeepsTheOutline)
{
    ButtonUnderTest under;
    const juce::Image image = under.paint(true, true);

    // These blues do not come from the button's colour, and the two ends of the gradient differ,
    // unlike the white ends of the normal body. Only the outline still follows the background
    // colour.
    EXPECT_TRUE(pixelNear(image, 15, 10, juce::Colour(82, 156, 231), 8));
    EXPECT_TRUE(pixelNear(image, 15, 1, juce::Colour(185, 200, 240), 12));
    EXPECT_TRUE(pixelNear(image, 15, 18, juce::Colour(140, 222, 253), 12));
    EXPECT_TRUE(pixelNear(image, 50, 0, outlineOfBackground));
    EXPECT_TRUE(pixelNear(image, 50, 19, outlineOfBackground));
}

TEST(ButtonLook, MouseOverLooksLikeNormal)
{
    ButtonUnderTest under(100, 20, "OK");
    EXPECT_TRUE(sameImages(under.paint(true, false), under.paint(false, false)));
}

TEST(ButtonLook, ColoursNeverChangedDrawBlack)
{
    // Built without ButtonUnderTest, because that would set the colours whose absence is tested
    // here.
    AlineButton button("OK");
    button.setSize(100, 20);
    button.setButtonText({});

    juce::Image image = transparentImage(100, 20);
    juce::Graphics g(image);
    button.paintButton(g, false, false);

    // Black stays black when darkened, since 0 / 1.2 = 0. The near-white row below shows that the
    // ends of the gradient do not depend on the button's colour.
    EXPECT_TRUE(pixelNear(image, 15, 10, juce::Colours::black, 8));
    EXPECT_TRUE(pixelNear(image, 15, 1, juce::Colours::white, 20));
    EXPECT_TRUE(pixelNear(image, 50, 0, juce::Colours::black));
}

TEST(ButtonLook, ToggledOnDrawsWithTheOnColour)
{
    ButtonUnderTest under;
    const juce::Colour onColour(200, 100, 50);
    under.button.setColour(juce::TextButton::buttonOnColourId, onColour);
    under.button.setToggleState(true, juce::dontSendNotification);
    const juce::Image image = under.paint();

    // The on colour 200, 100, 50 gives 166, 83, 41 in the middle and 117, 58, 29 on the outline,
    // well away from the greys of the off colour.
    EXPECT_TRUE(pixelNear(image, 15, 10, onColour.darker(0.2f), 8));
    EXPECT_TRUE(pixelNear(image, 50, 0, onColour.darker(0.7f)));
}

TEST(ButtonLook, ConnectedOnTheLeftHasSquareLeftCorners)
{
    ButtonUnderTest under;
    under.button.setConnectedEdges(juce::Button::ConnectedOnLeft);
    const juce::Image image = under.paint();

    EXPECT_GT(image.getPixelAt(0, 0).getAlpha(), 100);  // the outline reaches the corner
    EXPECT_GT(image.getPixelAt(0, 19).getAlpha(), 100);
    EXPECT_TRUE(pixelNear(image, 1, 1, juce::Colours::white, 12)); // filled up to the corner
    EXPECT_EQ(image.getPixelAt(99, 0).getAlpha(), 0);   // the right end stays round
    EXPECT_EQ(image.getPixelAt(99, 19).getAlpha(), 0);
}

TEST(ButtonLook, TwoPixelsWideDrawsNothing)
{
    // A label is given so that the test covers the text as well as the body: neither may leave
    // ink.
    ButtonUnderTest under(2, 20, "OK");
    EXPECT_TRUE(inkBounds(under.paint()).isEmpty());
}

struct FontHeightCase
{
    const char* name;
    int buttonHeight;
    // The smaller of 13 and 0.8 times the button height.
    float fontHeight;
};

void PrintTo(const FontHeightCase& c, std::ostream* os)
{
    *os << c.name;
}

class ButtonFontHeight : public ::testing::TestWithParam<FontHeightCase>
{
};

TEST_P(ButtonFontHeight, IsFourFifthsOfTheHeightUpToThirteen)
{
    ButtonUnderTest under(100, GetParam().buttonHeight, "OK");
    under.paint();
    EXPECT_FLOAT_EQ(under.m_fontAfterPaint.getHeight(), GetParam().fontHeight);
}

const FontHeightCase fontHeightCases[] = {
    {"Height10", 10, 8.0f},
    {"Height16", 16, 12.8f},
    {"Height17", 17, 13.0f},
    {"Height20", 20, 13.0f},
    {"Height40", 40, 13.0f},
};

INSTANTIATE_TEST_SUITE_P(ButtonLook, ButtonFontHeight, ::testing::ValuesIn(fontHeightCases),
                         [](const ::testing::TestParamInfo<FontHeightCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ButtonText, IsDrawnNearBlackInsideTheInsetBox)
{
    ButtonUnderTest under(100, 20, "OK");
    const juce::Image image = under.paint();
    const juce::Rectangle<int> text = boundsOfPixels(image, isDark);

    ASSERT_FALSE(text.isEmpty());
    // An inset of 4 pixels on each side of a 100 by 20 button leaves 92 by 12.
    EXPECT_TRUE(juce::Rectangle<int>(4, 4, 92, 12).contains(text)) << text.toString();
    EXPECT_NEAR(text.getCentreX(), 50, 2); // centred
    EXPECT_NEAR(text.getCentreY(), 10, 2);

    // Smoothed letter edges blend with the body and come out lighter, so the darkest pixel is the
    // one that shows the true text colour.
    int darkest = 255;
    for (int y = text.getY(); y < text.getBottom(); ++y)
        for (int x = text.getX(); x < text.getRight(); ++x)
            darkest = juce::jmin(darkest, (int) image.getPixelAt(x, y).getRed());
    EXPECT_NEAR(darkest, textColour.getRed(), 3);
}

TEST(ButtonText, ALongTextStaysOnOneLineInTheBox)
{
    ButtonUnderTest under(100, 20, "A text much too long for a button of one hundred pixels");
    const juce::Rectangle<int> text = boundsOfPixels(under.paint(), isDark);

    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(juce::Rectangle<int>(4, 4, 92, 12).contains(text)) << text.toString();
}

TEST(ButtonText, HeldDownDoesNotChangeTheText)
{
    ButtonUnderTest under(100, 20, "OK");
    const juce::Rectangle<int> normal = boundsOfPixels(under.paint(false, false), isDark);
    const juce::Rectangle<int> down = boundsOfPixels(under.paint(true, true), isDark);

    // Bounds are compared rather than images, because the body behind the text changes colour when
    // the button is held down.
    EXPECT_EQ(normal, down);
}

TEST(ButtonText, UsesTheFontNameAndStyleFromTheNextPaintOn)
{
    ButtonUnderTest under(100, 20, "OK");
    under.paint();
    EXPECT_EQ(under.m_fontAfterPaint.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE(under.m_fontAfterPaint.isBold());

    // Attached after the first paint and before the setters, so the count of 0 covers just setFont
    // and setStyle. A caller that wants the new font on screen has to trigger a repaint itself.
    RepaintCounter& repaints = countRepaints(under.button);
    under.button.setFont("Heiti SC");
    under.button.setStyle(juce::Font::bold);
    EXPECT_EQ(repaints.count, 0);

    under.paint();
    EXPECT_EQ(under.m_fontAfterPaint.getTypefaceName(), "Heiti SC");
    EXPECT_TRUE(under.m_fontAfterPaint.isBold());
}

struct TextChangeCase
{
    const char* name;
    const char* newText;
};

void PrintTo(const TextChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetButtonText : public ::testing::TestWithParam<TextChangeCase>
{
};

// Every call repaints once; the text follows the new one, compared case-sensitively.
TEST_P(SetButtonText, RepaintsOnceAndTakesTheNewText)
{
    AlineButton button("Start");
    button.setSize(100, 20);
    RepaintCounter& repaints = countRepaints(button);

    button.setButtonText(GetParam().newText);

    // Exactly one repaint is expected in both directions: an unchanged text must still cause one,
    // and a changed text must not cause two.
    EXPECT_EQ(repaints.count, 1);
    EXPECT_EQ(button.getButtonText(), juce::String(GetParam().newText));
}

const TextChangeCase textChangeCases[] = {
    {"SameText", "Start"},
    {"OtherText", "Cancel"},
    {"OtherCase", "START"},
    {"Empty", ""},
};

INSTANTIATE_TEST_SUITE_P(ButtonText, SetButtonText, ::testing::ValuesIn(textChangeCases),
                         [](const ::testing::TestParamInfo<TextChangeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ButtonLookAndFeel, IsTheButtonsOwnUntilItGoes)
{
    auto button = std::make_unique<AlineButton>("OK");
    // This reference dies with the button, so nothing may use it after the reset below.
    juce::LookAndFeel& own = button->getLookAndFeel();

    EXPECT_NE(&own, &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_EQ(button->getButtonText(), "OK");
    button.reset(); // detaches and deletes its look-and-feel without complaint
}
} // namespace
