#pragma once

#include "includes.h"

// The push button's body: a vertical gradient in a pill-shaped path, and its outline.
class BtnLookAndFeel : public juce::LookAndFeel_V2
{
public:
    BtnLookAndFeel() = default;
    ~BtnLookAndFeel() override = default;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                              bool isMouseOver, bool isButtonDown) override;

    static void drawBackground(juce::Graphics& g, float x, float y, float width, float height,
                               const juce::Colour& colour, float outlineThickness, float cornerSize,
                               bool connectedLeft, bool connectedRight, bool connectedTop,
                               bool connectedBottom, bool isButtonDown);
};

// The language list's menu: each language name drawn with that language's font as fallback.
class LangLookAndFeel : public juce::LookAndFeel_V2
{
public:
    LangLookAndFeel() = default;
    ~LangLookAndFeel() override = default;

    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
};

// The progress bar: a dark track, a grey gradient bar inset by 2 pixels, white percentage.
class ProgressLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ProgressLookAndFeel() = default;
    ~ProgressLookAndFeel() override = default;

    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;
};
