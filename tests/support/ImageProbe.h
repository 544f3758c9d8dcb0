/*
 * Compares image pixels with expected colours and finds where drawn pixels lie. The two colour
 * checks return a gtest AssertionResult, so a failed expectation prints both colours and, through
 * pixelNear, the position. The bounds helpers scan an area pixel by pixel and give a rectangle
 * that tests can compare with a layout. Nothing here changes an image or keeps state between
 * calls.
 */
#pragma once

#include "includes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// Helpers for tests that paint into an image and look at chosen pixels.

inline juce::Image transparentImage(int width, int height)
{
    // The final true clears the pixels, so whatever is not painted afterwards keeps alpha 0, which
    // inkBounds relies on.
    return juce::Image(juce::Image::ARGB, width, height, true);
}

// Colours compared channel by channel, with room for anti-aliasing and gradient steps.
inline ::testing::AssertionResult colourNear(const juce::Colour& actual, const juce::Colour& expected,
                                             int tolerance)
{
    // The channels are unsigned bytes, but subtraction promotes them to int, so a difference can
    // be negative: 10 - 12 gives -2, not 254.
    const int differences[] = {actual.getRed() - expected.getRed(),
                               actual.getGreen() - expected.getGreen(),
                               actual.getBlue() - expected.getBlue(),
                               actual.getAlpha() - expected.getAlpha()};

    for (int difference : differences)
        if (std::abs(difference) > tolerance)
            return ::testing::AssertionFailure()
                   << "0x" << actual.toDisplayString(true) << " is not within " << tolerance
                   << " of 0x" << expected.toDisplayString(true);

    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult pixelNear(const juce::Image& image, int x, int y,
                                            const juce::Colour& expected, int tolerance = 0)
{
    return colourNear(image.getPixelAt(x, y), expected, tolerance) << " at (" << x << ", " << y << ")";
}

// The smallest rectangle holding every pixel of the area that passes the test; empty if none.
inline juce::Rectangle<int> boundsOfPixels(const juce::Image& image,
                                           const std::function<bool(juce::Colour)>& test,
                                           juce::Rectangle<int> area = {})
{
    // An empty area stands for the whole image, so a caller that computes an empty area gets a
    // full scan, not an empty result.
    if (area.isEmpty())
        area = image.getBounds();

    // The edges start inside out, left and top at the far side, so the first match sets all four.
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    bool found = false;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (test(image.getPixelAt(x, y)))
            {
                found = true;
                left = juce::jmin(left, x);
                // Right and bottom are exclusive, hence the + 1: a single match at x = 3 gives
                // left 3, right 4 and width 1.
                right = juce::jmax(right, x + 1);
                top = juce::jmin(top, y);
                bottom = juce::jmax(bottom, y + 1);
            }
        }
    }

    return found ? juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom)
                 : juce::Rectangle<int>();
}

inline juce::Rectangle<int> inkBounds(const juce::Image& image, juce::Rectangle<int> area = {})
{
    return boundsOfPixels(image, [](juce::Colour c) { return c.getAlpha() > 0; }, area);
}

inline bool sameImages(const juce::Image& a, const juce::Image& b)
{
    // Equal sizes are checked first, because the loops below take their limits from a alone.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;

    return true;
}
