// What the panel shows for each update status: the text blocks, the warning image, which of
// the children show, their texts and places.
#include "MainComponent.h"

#include "AlineButton.h"
#include "Loader.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{
// The panel's background; the same value as the one the buttons take in MainComponent.cpp.
const juce::Colour BackgroundColour(234, 234, 234);

// Every text block is fitted top-left, squeezed to no less than 70 % of its width.
const juce::Justification BlockJustification(juce::Justification::left | juce::Justification::top);
constexpr float MinimumHorizontalScale = 0.7f;
constexpr float BodyHeight = 13.0f;
constexpr float LineStep = 13.0f; // the line count of a free block divides by 13 whatever its font

enum class Screen
{
    Language,
    NotRecognized,
    Ready,
    Updating,
    Complete,
    Error,
    InvalidFile,
    None
};

Screen screenFor(MainComponent::UpdaterStatus_t status, int fileValid)
{
    if (status == MainComponent::STATUS_LANGUAGE)
        return Screen::Language;
    if (fileValid == 0)
        return Screen::InvalidFile;

    switch (status)
    {
    case MainComponent::STATUS_NOT_RECOGNIZED: return Screen::NotRecognized;
    case MainComponent::STATUS_READY: return Screen::Ready;
    case MainComponent::STATUS_UPDATING: return Screen::Updating;
    case MainComponent::STATUS_COMPLETE: return Screen::Complete;
    case MainComponent::STATUS_ERROR: return Screen::Error;
    default: return Screen::None;
    }
}

// The guidance texts are set smaller for Chinese and Japanese, and on one line where the
// translation is short enough (Chinese, Korean); Russian starts the ready screen's guidance a
// line lower.
bool isChinese(int language) { return language == 8 || language == 9; }
float guidanceSize(int language) { return (isChinese(language) || language == 11) ? 10.0f : 13.0f; }
int guidanceLines(int language) { return (isChinese(language) || language == 10) ? 1 : 2; }
float startOffset(int language) { return language == 6 ? 31.0f : 16.0f; }

juce::Font blockFont(const juce::String& fontName, float height, bool bold)
{
    return juce::Font(fontName, height, bold ? juce::Font::bold : juce::Font::plain);
}

// printf-style formatting of a UI string's UTF-8 form; the empty string when no buffer comes back.
juce::String formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* buffer = nullptr;
    const int length = vasprintf(&buffer, format, args);
    va_end(args);

    if (length < 0 || buffer == nullptr)
        return {};

    juce::String result = juce::String::fromUTF8(buffer, -1);
    std::free(buffer);
    return result;
}
} // namespace

void MainComponent::updateCtrl()
{
    TxtLoader* texts = TxtLoader::getInstance();
    const juce::String fontName = texts->getFont();
    juce::Font::setFallbackFontName(fontName);

    if (juce::Component* window = getParentComponent())
        window->setName(texts->getString(3));

    m_glyphs.clear();

    const int language = (int) texts->m_index;
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const juce::String modelName = texts->getString(2);
    const char* name = modelName.toRawUTF8();

    // A block that runs to the bottom of the panel, with as many 13-pixel lines as fit there.
    auto addFreeBlock = [&](const juce::String& text, bool bold, float height, float x, float y, float width) {
        const float boxHeight = h - y;
        const int maxLines = (int) (boxHeight / LineStep);
        m_glyphs.addFittedText(blockFont(fontName, height, bold), text, x, y, width, boxHeight,
                               BlockJustification, maxLines, MinimumHorizontalScale);
    };

    // Where the next block starts when it follows the text above it: the bottom of the last
    // glyph, so the empty line a heading's "\n\n" leaves counts. Every heading ends in a line
    // break, so there is always a glyph; without one the block would start at the heading's top.
    auto bottom = [&]() {
        const int last = m_glyphs.getNumGlyphs() - 1;
        return last >= 0 ? m_glyphs.getBoundingBox(last, 1, true).getBottom() : 20.0f;
    };

    auto text = [&](int n) -> const juce::String& { return texts->getString((unsigned int) n); };

    const Screen screen = screenFor(m_updaterStatus, m_fileValid);
    const float guidance = guidanceSize(language);

    switch (screen)
    {
    case Screen::Language:
        addFreeBlock(text(8) + "\n\n", true, BodyHeight, 20.0f, 20.0f, w - 40.0f);
        addFreeBlock(text(9), false, BodyHeight, 40.0f, bottom(), w - 60.0f);
        break;

    case Screen::NotRecognized:
        dispHowToUpdate(105.0f, 20.0f, language, fontName, true);
        break;

    case Screen::Ready:
    {
        addFreeBlock(formatted(text(12).toRawUTF8(), name) + "\n\n", true, BodyHeight, 20.0f, 20.0f, w - 40.0f);
        dispHowToStart(40.0f, 20.0f + startOffset(language), language, fontName);
        const juce::String versions =
            formatted(text(13).toRawUTF8(), m_deviceVersion / 100, m_deviceVersion % 100) + "\n"
            + formatted(text(14).toRawUTF8(), m_updateVersion / 100, m_updateVersion % 100);
        addFreeBlock(versions, false, guidance, 60.0f, bottom() + 5.0f, w - 60.0f);
        break;
    }

    case Screen::Updating:
        addFreeBlock(formatted(text(15).toRawUTF8(), name) + "\n\n", true, BodyHeight, 20.0f, 20.0f, w - 40.0f);
        addFreeBlock(text(16), false, BodyHeight, 40.0f, bottom(), w - 60.0f);
        break;

    case Screen::Complete:
        addFreeBlock(formatted(text(17).toRawUTF8(), name), false, BodyHeight, 20.0f, 20.0f, w - 40.0f);
        break;

    case Screen::Error:
        addFreeBlock(text(18) + "\n", false, BodyHeight, 105.0f, 20.0f, w - 125.0f);
        dispHowToUpdate(105.0f, 20.0f, language, fontName, false);
        break;

    case Screen::InvalidFile:
        addFreeBlock(text(10), false, BodyHeight, 105.0f, 20.0f, w - 125.0f);
        break;

    case Screen::None:
        break;
    }

    if (m_langs != nullptr)
    {
        const bool languageScreen = m_updaterStatus == STATUS_LANGUAGE;
        m_langs->setVisible(languageScreen);
        if (languageScreen)
        {
            m_langs->setSelectedId(language + 1, juce::dontSendNotification);
            m_langs->resized();
        }
    }

    if (m_progressBar != nullptr)
        m_progressBar->setVisible(m_updaterStatus == STATUS_UPDATING);

    if (m_okButton != nullptr && m_cancelButton != nullptr)
    {
        m_okButton->setFont(fontName);
        m_cancelButton->setFont(fontName);

        const int width = getWidth();
        const int height = getHeight();
        const juce::Rectangle<int> rightButton(width - 120, height - 40, 100, 20);
        const juce::Rectangle<int> leftButton(width - 230, height - 40, 100, 20);

        // Shows a button with its text at its place; a hidden button keeps both.
        auto show = [](AlineButton& button, const juce::String& label, const juce::Rectangle<int>& place) {
            button.setVisible(true);
            button.setButtonText(label);
            button.setBounds(place);
        };

        switch (screen)
        {
        case Screen::Language:
            show(*m_okButton, text(4), rightButton);
            show(*m_cancelButton, text(6), leftButton);
            break;
        case Screen::NotRecognized:
            m_okButton->setVisible(false);
            show(*m_cancelButton, text(7), rightButton);
            break;
        case Screen::Ready:
            show(*m_okButton, text(5), rightButton);
            show(*m_cancelButton, text(7), leftButton);
            break;
        case Screen::Updating:
        case Screen::None:
            m_okButton->setVisible(false);
            m_cancelButton->setVisible(false);
            break;
        case Screen::Complete:
        case Screen::Error:
        case Screen::InvalidFile:
            m_okButton->setVisible(false);
            show(*m_cancelButton, text(4), rightButton);
            break;
        }
    }

    repaint();
}

void MainComponent::dispHowToUpdate(float x, float y, int language, const juce::String& fontName, bool heading)
{
    TxtLoader* texts = TxtLoader::getInstance();
    const juce::String modelName = texts->getString(2);
    const float width = (float) getWidth() - (x + 15.0f);
    const float size = guidanceSize(language);
    const int lines = guidanceLines(language);

    if (heading)
        m_glyphs.addFittedText(blockFont(fontName, BodyHeight, true),
                               formatted(texts->getString(20).toRawUTF8(), modelName.toRawUTF8()), x, y,
                               width, 16.0f, BlockJustification, 1, MinimumHorizontalScale);

    // The steps sit at fixed places below the heading's line, whether or not it is drawn.
    m_glyphs.addFittedText(blockFont(fontName, size, false),
                           formatted(texts->getString(21).toRawUTF8(), modelName.toRawUTF8()), x, y + 16.0f,
                           width, 16.0f * (float) lines, BlockJustification, lines, MinimumHorizontalScale);
    m_glyphs.addFittedText(blockFont(fontName, size, false), texts->getString(22), x,
                           y + 16.0f + (float) lines * size + 3.0f, width, 16.0f, BlockJustification, 1,
                           MinimumHorizontalScale);
}

void MainComponent::dispHowToStart(float x, float y, int language, const juce::String& fontName)
{
    TxtLoader* texts = TxtLoader::getInstance();
    const juce::String modelName = texts->getString(2);
    const int lines = guidanceLines(language);

    m_glyphs.addFittedText(blockFont(fontName, guidanceSize(language), false),
                           formatted(texts->getString(23).toRawUTF8(), modelName.toRawUTF8()), x, y,
                           (float) getWidth() - (x + 20.0f), 16.0f * (float) lines, BlockJustification, lines,
                           MinimumHorizontalScale);
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(BackgroundColour);

    const bool warningScreen = m_updaterStatus != STATUS_LANGUAGE
                               && (m_fileValid == 0 || m_updaterStatus == STATUS_NOT_RECOGNIZED
                                   || m_updaterStatus == STATUS_ERROR);
    if (warningScreen)
    {
        const juce::Image* warning = ImageLoader::getInstance()->getImage(0);
        if (warning != nullptr && warning->isValid())
            g.drawImage(*warning, 20, 15, 64, 64, 0, 0, warning->getWidth(), warning->getHeight(), false);
    }

    // Text is laid out only by updateCtrl, so repaints while the progress bar moves cost no layout.
    g.setColour(juce::Colours::black);
    m_glyphs.draw(g);
}

void MainComponent::resized()
{
    updateCtrl();

    const int w = getWidth();
    const int h = getHeight();
    const juce::Rectangle<int> widgetPlace(20, (h - 20) / 2, w - 40, 20);
    if (m_langs != nullptr)
        m_langs->setBounds(widgetPlace);
    if (m_progressBar != nullptr)
        m_progressBar->setBounds(widgetPlace);

    if (m_okButton == nullptr || m_cancelButton == nullptr)
        return;

    const juce::Rectangle<int> rightButton(w - 120, h - 40, 100, 20);
    const juce::Rectangle<int> leftButton(w - 230, h - 40, 100, 20);
    if (m_okButton->isVisible())
    {
        m_okButton->setBounds(rightButton);
        m_cancelButton->setBounds(leftButton);
    }
    else
    {
        m_cancelButton->setBounds(rightButton);
    }
}
