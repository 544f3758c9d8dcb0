/*
 * Custom drawing for a button body, popup menu items and a progress bar. The button code turns
 * connected edges into insets and corner shapes, builds one closed path, then fills and outlines
 * it. The menu code moves the item to the origin, swaps the process-wide fallback font through a
 * scope object, and sizes icon or tick, text, shortcut and arrow from the item's height. The
 * progress bar turns a fraction into a clamped pixel width and centres its text over the whole
 * bar.
 */
#include "CustomLookAndFeel.h"

#include "Loader.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Push button

void BtnLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                          const juce::Colour& colour, bool /*isMouseOver*/,
                                          bool isButtonDown)
{
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();

    // A connected edge runs almost to the border so that neighbouring buttons meet.
    const float insetLeft = left ? 0.1f : 0.5f;
    const float insetRight = right ? 0.1f : 0.5f;
    const float insetTop = top ? 0.1f : 0.5f;
    const float insetBottom = bottom ? 0.1f : 0.5f;

    const float width = (float) button.getWidth() - insetLeft - insetRight;
    const float height = (float) button.getHeight() - insetTop - insetBottom;

    // The -1 corner size asks for the largest radius that fits. A free-standing 100 by 24 button
    // gives a body of 99 by 23 and so a radius of 11.5, which makes both ends half circles.
    drawBackground(g, insetLeft, insetTop, width, height, colour, 1.0f, -1.0f, left, right, top,
                   bottom, isButtonDown);
}

// Traces the outline clockwise from the top-left corner, so each corner must start where the
// previous edge ended. A negative cornerSize selects half of the shorter side as the radius.
void BtnLookAndFeel::drawBackground(juce::Graphics& g, float x, float y, float width, float height,
                                    const juce::Colour& colour, float outlineThickness,
                                    float cornerSize, bool connectedLeft, bool connectedRight,
                                    bool connectedTop, bool connectedBottom, bool isButtonDown)
{
    if (width <= outlineThickness || height <= outlineThickness)
        return;

    const float r = cornerSize >= 0.0f ? cornerSize : juce::jmin(width * 0.5f, height * 0.5f);
    const float d = 2.0f * r;
    const float pi = juce::MathConstants<float>::pi;

    // A corner is rounded only if neither of the two edges that meet there is connected; one
    // connected edge squares both of its corners.
    const bool curveTopLeft = !(connectedLeft || connectedTop);
    const bool curveTopRight = !(connectedRight || connectedTop);
    const bool curveBottomRight = !(connectedRight || connectedBottom);
    const bool curveBottomLeft = !(connectedLeft || connectedBottom);

    juce::Path outline;

    if (curveTopLeft)
    {
        outline.startNewSubPath(x, y + r);
        // JUCE measures arc angles clockwise from twelve o'clock, so this quarter runs from the
        // left side to the top. The other corners continue from there in quarter turns.
        outline.addArc(x, y, d, d, pi * 1.5f, pi * 2.0f);
    }
    else
    {
        outline.startNewSubPath(x, y);
    }

    if (curveTopRight)
    {
        outline.lineTo(x + width - r, y);
        outline.addArc(x + width - d, y, d, d, 0.0f, pi * 0.5f);
    }
    else
    {
        outline.lineTo(x + width, y);
    }

    if (curveBottomRight)
    {
        outline.lineTo(x + width, y + height - r);
        outline.addArc(x + width - d, y + height - d, d, d, pi * 0.5f, pi);
    }
    else
    {
        outline.lineTo(x + width, y + height);
    }

    if (curveBottomLeft)
    {
        outline.lineTo(x + r, y + height);
        outline.addArc(x, y + height - d, d, d, pi, pi * 1.5f);
    }
    else
    {
        outline.lineTo(x, y + height);
    }

    // Closing the path supplies the left edge, which no lineTo above draws.
    outline.closeSubPath();

    const juce::Colour topColour = isButtonDown ? juce::Colour(185, 200, 240) : juce::Colours::white;
    const juce::Colour middleColour = isButtonDown ? juce::Colour(82, 156, 231) : colour.darker(0.2f);
    const juce::Colour bottomColour = isButtonDown ? juce::Colour(140, 222, 253) : juce::Colours::white;

    // Both end points share the same x, so the colours change only from top to bottom.
    juce::ColourGradient gradient(topColour, 0.0f, y, bottomColour, 0.0f, y + height, false);
    gradient.addColour(0.0, topColour);
    gradient.addColour(0.5, middleColour);
    gradient.addColour(1.0, bottomColour);

    g.setGradientFill(gradient);
    g.fillPath(outline);

    g.setColour(colour.darker(0.7f));
    g.strokePath(outline, juce::PathStrokeType(outlineThickness, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::butt));
}

// ---------------------------------------------------------------------------------------------
// Language list menu

namespace
{
// Points the process-wide fallback font at the font of the language that the item names, for
// as long as the item is drawn, so that each name is drawn in its own script.
class ItemFallbackFont
{
public:
    explicit ItemFallbackFont(const juce::String& itemText)
        : m_saved(juce::Font::getFallbackFontName())
    {
        // The fallback font stays as it was when there is no text table or no language name
        // matches, and the destructor then restores the same name.
        const TxtLoader* texts = TxtLoader::getInstance();

        if (texts == nullptr)
            return;

        for (unsigned int i = 0; i < 12; ++i)
        {
            if (itemText.equalsIgnoreCase(texts->getLang(i)))
            {
                juce::Font::setFallbackFontName(texts->getFont(i));
                break;
            }
        }
    }

    // Runs on every way out of the drawing method, so the change to the shared setting cannot leak
    // into later text.
    ~ItemFallbackFont()
    {
        juce::Font::setFallbackFontName(m_saved);
    }

private:
    const juce::String m_saved;

    JUCE_DECLARE_NON_COPYABLE(ItemFallbackFont)
};
} // namespace

void LangLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                        bool isSeparator, bool isActive, bool isHighlighted,
                                        bool isTicked, bool hasSubMenu, const juce::String& text,
                                        const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Everything below is laid out from the item's top-left corner.
    if (area.getPosition() != juce::Point<int>())
    {
        // The nested call gets a zero origin and so passes this test at once, ending the recursion
        // after one step. An item at (0, 48) is drawn as if at (0, 0), with the graphics origin
        // moved down by 48.
        const juce::Graphics::ScopedSaveState savedState(g);
        g.setOrigin(area.getPosition());
        drawPopupMenuItem(g, area.withZeroOrigin(), isSeparator, isActive, isHighlighted, isTicked,
                          hasSubMenu, text, shortcutKeyText, icon, textColour);
        return;
    }

    const int width = area.getWidth();
    const int height = area.getHeight();
    const float halfHeight = 0.5f * (float) height;

    if (isSeparator)
    {
        g.setColour(juce::Colour(0x33000000));
        g.drawLine(5.5f, halfHeight, (float) width - 5.5f, halfHeight);
        g.setColour(juce::Colour(0x66ffffff));
        g.drawLine(5.5f, halfHeight + 1.0f, (float) width - 5.5f, halfHeight + 1.0f);
        return;
    }

    juce::Colour colour = findColour(juce::PopupMenu::textColourId);

    if (textColour != nullptr)
        colour = *textColour;

    if (isHighlighted)
    {
        g.setColour(juce::Colour(0xff000040));
        g.fillRect(1, 1, width - 2, height - 2);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(colour);
    }

    // This must follow the colour choice, since setColour would replace the opacity. The dimming
    // then carries over to the text, tick and arrow drawn below.
    if (!isActive)
        g.setOpacity(0.3f);

    // Must be a named local that outlives the text drawing below; a temporary would restore the
    // old font at once.
    const ItemFallbackFont fallbackFont(text);

    juce::Font font(getPopupMenuFont());
    // Leaves room around the text: an item 26 pixels high allows a font height of at most 20.
    const float maxFontHeight = (float) height / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);

    g.setFont(font);

    // The left column for the icon or tick grows with the item, in whole pixels: a height of 24
    // reserves 30, of which 26 are usable. An icon takes precedence over a tick.
    const int leftMargin = (5 * height) / 4;

    if (icon != nullptr)
    {
        const juce::Rectangle<float> iconArea(2.0f, 1.0f, (float) (leftMargin - 4),
                                              (float) (height - 2));
        icon->drawWithin(g, iconArea,
                         juce::RectanglePlacement::centred
                             | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        const juce::Path tick(getTickShape(1.0f));
        const float ascent = font.getAscent();
        const juce::AffineTransform fit = tick.getTransformToScaleToFit(
            2.0f, halfHeight - 0.5f * ascent, (float) (leftMargin - 4), ascent, true,
            juce::Justification::centred);
        g.fillPath(tick, fit);
    }

    g.drawFittedText(text, leftMargin, 0, width - leftMargin - 4, height,
                     juce::Justification::centredLeft, 1, 0.7f);

    if (shortcutKeyText.isNotEmpty())
    {
        // Derived from the font already in use, so the shortcut shrinks along with an item whose
        // font was reduced to fit.
        juce::Font shortcutFont(g.getCurrentFont());
        shortcutFont.setHeight(shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, leftMargin, 0, width - leftMargin - 8, height,
                   juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        const float arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        // The arrow's left side sits 0.6 item heights from the right border: at width 200 and
        // height 20, x is 188.
        const float x = (float) width - 0.6f * (float) height;

        juce::Path arrow;
        arrow.addTriangle(x, halfHeight - 0.5f * arrowHeight, x, halfHeight + 0.5f * arrowHeight,
                          x + 0.6f * arrowHeight, halfHeight);
        g.fillPath(arrow);
    }
}

// ---------------------------------------------------------------------------------------------
// Progress bar

void ProgressLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width,
                                          int height, double progress,
                                          const juce::String& textToShow)
{
    g.fillAll(bar.findColour(juce::ProgressBar::backgroundColourId, false));

    const juce::Colour light(167, 167, 167);
    const juce::Colour dark(100, 100, 100);
    const juce::Colour end(108, 108, 108);

    juce::ColourGradient gradient(light, 2.0f, 2.0f, end, 2.0f, (float) (height - 4), false);
    gradient.addColour(0.0, light);
    gradient.addColour(0.5, dark);
    gradient.addColour(1.0, end);
    g.setGradientFill(gradient);

    // The controller's percentage may run past 100; the bar never leaves its track.
    const double trackWidth = (double) (width - 4);
    // Progress is a fraction of the track: a bar 204 wide has a track of 200, so 0.42 fills 84
    // pixels and 1.05 gives 210, cut to 200.
    double filled = progress * trackWidth;

    // Written as a negated comparison so that NaN, which fails every ordering test, ends up as
    // zero along with negative values.
    if (!(filled > 0.0))
        filled = 0.0;
    else if (filled > trackWidth)
        filled = trackWidth;

    g.fillRect(juce::Rectangle<float>(2.0f, 2.0f, (float) filled, (float) (height - 4)));

    if (textToShow.isNotEmpty())
    {
        g.setColour(juce::Colours::white);

        juce::Font font(g.getCurrentFont());
        font.setHeight(0.8f * (float) height);
        font.setStyleFlags(juce::Font::plain);
        font.setHorizontalScale(1.0f);
        font.setExtraKerningFactor(0.0f);
        g.setFont(font);

        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}
