/*
 * Paints a push button in two layers: the body through a look-and-feel that the button owns, then
 * the caption in the stored typeface and style. The font setters only store their value, so a
 * change shows at the next repaint.
 */
#include "AlineButton.h"

#include "CustomLookAndFeel.h"

AlineButton::AlineButton(const juce::String& name)
    : juce::Button(name),
      m_aline(juce::Justification::centred),
      m_fontName(juce::Font::getDefaultSansSerifFontName()),
      m_style(0)
{
    m_btnLookAndFeel = std::make_unique<BtnLookAndFeel>();
    setLookAndFeel(m_btnLookAndFeel.get());
    setColour(juce::TextButton::buttonColourId, juce::Colours::black);
    setColour(juce::TextButton::buttonOnColourId, juce::Colours::black);
}

AlineButton::~AlineButton()
{
    // JUCE insists that no component still points at a look-and-feel that is being deleted.
    setLookAndFeel(nullptr);
    m_btnLookAndFeel.reset();
}

void AlineButton::setButtonText(const juce::String& text)
{
    // JUCE's setter does nothing when the text is unchanged, so the repaint is requested here to
    // let a new font or style show.
    if (text == getButtonText())
        repaint();
    else
        juce::Button::setButtonText(text);
}

void AlineButton::setFont(const juce::String& fontName)
{
    m_fontName = fontName;
}

void AlineButton::setStyle(const int& style)
{
    m_style = style;
}

void AlineButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const int width = getWidth();
    const int height = getHeight();

    const int colourId = getToggleState() ? juce::TextButton::buttonOnColourId
                                          : juce::TextButton::buttonColourId;
    getLookAndFeel().drawButtonBackground(g, *this, findColour(colourId, false), isMouseOver,
                                          isButtonDown);

    // The text takes 80% of the height, capped at 13: a height of 15 gives 12, a height of 20
    // gives 13.
    g.setFont(juce::Font(m_fontName, juce::jmin(0.8f * (float) height, 13.0f), m_style));
    g.setColour(juce::Colour(16, 16, 16));
    g.drawFittedText(getButtonText(), 4, 4, width - 8, height - 8, m_aline, 1, 0.7f);
}
