#pragma once

#include "includes.h"

#include <memory>

class BtnLookAndFeel;

// The panel's push button: a pill-shaped gradient body drawn by its own look-and-feel, and its
// text on one line in the typeface and style that the panel chooses.
class AlineButton : public juce::Button
{
public:
    explicit AlineButton(const juce::String& name);
    ~AlineButton() override;

    void setButtonText(const juce::String& text);
    void setFont(const juce::String& fontName);
    void setStyle(const int& style);

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    std::unique_ptr<BtnLookAndFeel> m_btnLookAndFeel;
    juce::Justification m_aline;
    juce::String m_fontName;
    int m_style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AlineButton)
};
