#include "CustomLookAndFeel.h"
#include "ImageProbe.h"
#include "includes.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
const juce::Colour trackColour(8, 8, 8);
const juce::Colour barTop(167, 167, 167);
const juce::Colour barMiddle(100, 100, 100);
const juce::Colour barEnd(108, 108, 108);

// The panel's bar: 380 by 20 on a (8, 8, 8) track.
struct BarUnderTest
{
    BarUnderTest() : bar(value)
    {
        bar.setColour(juce::ProgressBar::backgroundColourId, trackColour);
    }

    juce::Image paint(double progress, const juce::String& text = {}, int width = 380, int height = 20)
    {
        juce::Image image = transparentImage(width, height);
        juce::Graphics g(image);
        g.setFont(m_fontBefore);
        look.drawProgressBar(g, bar, width, height, progress, text);
        m_fontAfter = g.getCurrentFont();
        return image;
    }

    double value = 0.0;
    juce::ProgressBar bar;
    ProgressLookAndFeel look;
    juce::Font m_fontBefore{"Heiti SC", 11.0f, juce::Font::bold};
    juce::Font m_fontAfter;
};

bool isTrack(juce::Colour c)
{
    return c == trackColour;
}

bool isBar(juce::Colour c)
{
    return c.getRed() >= 90 && c.getRed() <= 175 && c.getRed() == c.getBlue();
}

juce::Rectangle<int> barBounds(const juce::Image& image)
{
    return boundsOfPixels(image, isBar);
}

struct BarCase
{
    const char* name;
    double progress;
    juce::Rectangle<int> bar; // empty when no bar is drawn
};

void PrintTo(const BarCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgressBarFill : public ::testing::TestWithParam<BarCase>
{
};

TEST_P(ProgressBarFill, FillsItsShareOfTheTrackInsetByTwo)
{
    BarUnderTest under;
    const juce::Image image = under.paint(GetParam().progress);

    EXPECT_EQ(barBounds(image), GetParam().bar);

    // Outside the bar the track shows, edge to edge.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 380; ++x)
        {
            if (!GetParam().bar.contains(x, y))
            {
                ASSERT_TRUE(isTrack(image.getPixelAt(x, y))) << "at (" << x << ", " << y << ")";
            }
        }
}

const BarCase barCases[] = {
    {"Zero", 0.0, {}},
    {"Half", 0.5, {2, 2, 188, 16}},
    {"Full", 1.0, {2, 2, 376, 16}},
    {"AboveFull", 1.37, {2, 2, 376, 16}},
    {"FarAboveFull", 2.55, {2, 2, 376, 16}},
    {"BelowZero", -0.25, {}},
    {"NotANumber", std::numeric_limits<double>::quiet_NaN(), {}},
};

INSTANTIATE_TEST_SUITE_P(ProgressLook, ProgressBarFill, ::testing::ValuesIn(barCases),
                         [](const ::testing::TestParamInfo<BarCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ProgressLook, BarIsShadedDownwardsLightDarkAndABitLighter)
{
    BarUnderTest under;
    const juce::Image image = under.paint(1.0);

    EXPECT_TRUE(pixelNear(image, 100, 2, barTop, 6));
    EXPECT_TRUE(pixelNear(image, 100, 9, barMiddle, 6));
    EXPECT_TRUE(pixelNear(image, 100, 17, barEnd, 1)); // below the gradient's end point
    EXPECT_TRUE(pixelNear(image, 100, 16, barEnd, 1));
}

TEST(ProgressLook, DrawsTheTextWhiteCentredAndPlain)
{
    BarUnderTest under;
    const juce::Image image = under.paint(0.5, "50%");
    const juce::Rectangle<int> text =
        boundsOfPixels(image, [](juce::Colour c) { return c.getRed() > 200; });

    ASSERT_FALSE(text.isEmpty());
    EXPECT_NEAR(text.getCentreX(), 190, 2);
    EXPECT_NEAR(text.getCentreY(), 10, 2);
    EXPECT_FLOAT_EQ(under.m_fontAfter.getHeight(), 16.0f);
    EXPECT_FALSE(under.m_fontAfter.isBold());
    EXPECT_EQ(under.m_fontAfter.getTypefaceName(), under.m_fontBefore.getTypefaceName());

    int brightest = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 380; ++x)
            brightest = juce::jmax(brightest, (int) image.getPixelAt(x, y).getBlue());
    EXPECT_EQ(brightest, 255);
}

TEST(ProgressLook, TextAtZeroStandsOnTheBareTrack)
{
    BarUnderTest under;
    const juce::Image image = under.paint(0.0, "0%");

    // No bar: away from the text only the track shows.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 150; ++x)
            ASSERT_TRUE(isTrack(image.getPixelAt(x, y))) << "at (" << x << ", " << y << ")";
    EXPECT_FALSE(boundsOfPixels(image, [](juce::Colour c) { return c.getRed() > 200; }).isEmpty());
}

TEST(ProgressLook, NoTextDrawsNoText)
{
    BarUnderTest under;
    EXPECT_TRUE(boundsOfPixels(under.paint(0.5), [](juce::Colour c) { return c.getRed() > 200; }).isEmpty());
    EXPECT_EQ(under.m_fontAfter.getHeight(), under.m_fontBefore.getHeight());
}

TEST(ProgressLook, TheComponentPassesNoTextOutsideZeroToOne)
{
    // The bar that the panel uses gives the percentage only while the value lies in 0 to 1.
    double value = 1.5;
    juce::ProgressBar bar(value);
    ProgressLookAndFeel look;
    bar.setLookAndFeel(&look);
    bar.setColour(juce::ProgressBar::backgroundColourId, trackColour);
    bar.setSize(380, 20);

    juce::Image image = transparentImage(380, 20);
    {
        juce::Graphics g(image);
        bar.paintEntireComponent(g, false);
    }
    bar.setLookAndFeel(nullptr);

    EXPECT_EQ(barBounds(image), juce::Rectangle<int>(2, 2, 376, 16));
}
} // namespace
