// Draws the warning image that the panel shows beside its guidance:
//   draw_warning_png updater/App/Binary/resources/warning.png
// A yellow warning triangle with rounded corners, a black border, a thin grey outer edge and
// a black exclamation mark, on a transparent ground, 56 x 55 pixels.
#include "includes.h"

#include <cstdio>

namespace
{
const int imageWidth = 56;
const int imageHeight = 55;

struct Triangle
{
    juce::Point<float> apex, left, right;
};

// The triangle whose edges lie `inset` pixels inside those of `t`: every edge of a triangle
// is tangent to its incircle, so scaling about the incentre moves all three edges equally.
Triangle insetTriangle(const Triangle& t, float inset)
{
    const float a = t.left.getDistanceFrom(t.right);
    const float b = t.apex.getDistanceFrom(t.right);
    const float c = t.apex.getDistanceFrom(t.left);
    const float perimeter = a + b + c;
    const juce::Point<float> incentre = (t.apex * a + t.left * b + t.right * c) / perimeter;
    const float area = std::abs((t.left - t.apex).getX() * (t.right - t.apex).getY()
                                - (t.right - t.apex).getX() * (t.left - t.apex).getY()) / 2.0f;
    const float inradius = 2.0f * area / perimeter;
    const float scale = (inradius - inset) / inradius;
    auto towardsIncentre = [&](juce::Point<float> p) { return incentre + (p - incentre) * scale; };
    return {towardsIncentre(t.apex), towardsIncentre(t.left), towardsIncentre(t.right)};
}

juce::Path roundedTriangle(const Triangle& t, float cornerRadius)
{
    juce::Path sharp;
    sharp.addTriangle(t.apex, t.left, t.right);
    return sharp.createPathWithRoundedCorners(cornerRadius);
}

juce::Image drawWarning()
{
    juce::Image image(juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g(image);

    const Triangle outline{{28.0f, 0.5f}, {0.5f, 54.5f}, {55.5f, 54.5f}};
    g.setColour(juce::Colour(150, 150, 150));
    g.fillPath(roundedTriangle(outline, 6.0f));
    g.setColour(juce::Colours::black);
    g.fillPath(roundedTriangle(insetTriangle(outline, 1.0f), 5.5f));
    g.setColour(juce::Colour(225, 208, 64));
    g.fillPath(roundedTriangle(insetTriangle(outline, 5.0f), 3.5f));

    // The exclamation mark: a bar that narrows downwards, and a dot.
    g.setColour(juce::Colours::black);
    juce::Path bar;
    bar.startNewSubPath(25.2f, 20.0f);
    bar.lineTo(30.8f, 20.0f);
    bar.lineTo(29.8f, 37.0f);
    bar.lineTo(26.2f, 37.0f);
    bar.closeSubPath();
    g.fillPath(bar.createPathWithRoundedCorners(1.5f));
    g.fillEllipse(25.0f, 40.2f, 6.0f, 6.0f);
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: draw_warning_png OUTPUT.png\n");
        return 2;
    }
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    target.deleteFile();
    juce::FileOutputStream out(target);
    juce::PNGImageFormat png;
    if (out.failedToOpen() || !png.writeImageToStream(drawWarning(), out))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
