// Every screen in every language, looked at as a user would: all of its text is there, inside
// the panel, clear of the visible buttons and widgets, without lines drawn over each other; and
// every button's label fits its button.
#include "AlineButton.h"
#include "Loader.h"
#include "MainComponent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Status = MainComponent::UpdaterStatus_t;

const char* const LanguageNames[12] = { "English", "French",  "German",  "Spanish", "Italian",  "Dutch",
                                        "Russian", "Portuguese", "SimplifiedChinese", "TraditionalChinese",
                                        "Korean",  "Japanese" };

struct Screen
{
    const char* name;
    Status status;
    int fileValid;
    std::vector<int> strings; // the UI strings it shows, in order; -1 for the version lines
};

const Screen Screens[] = {
    { "Language", MainComponent::STATUS_LANGUAGE, 1, { 8, 9 } },
    { "NotRecognized", MainComponent::STATUS_NOT_RECOGNIZED, 1, { 20, 21, 22 } },
    { "Ready", MainComponent::STATUS_READY, 1, { 12, 23, -1 } },
    { "Updating", MainComponent::STATUS_UPDATING, 1, { 15, 16 } },
    { "Complete", MainComponent::STATUS_COMPLETE, 1, { 17 } },
    { "Error", MainComponent::STATUS_ERROR, 1, { 18, 21, 22 } },
    { "InvalidFile", MainComponent::STATUS_READY, 0, { 10 } },
};

constexpr int DeviceVersion = 104;
constexpr int UpdateVersion = 105;

const juce::String& uiString(int n) { return TxtLoader::getInstance()->getString((unsigned int) n); }

juce::String versionLine(int n, int version)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, uiString(n).toRawUTF8(), version / 100, version % 100);
    return juce::String::fromUTF8(buffer);
}

juce::String shownText(int string)
{
    if (string < 0)
        return versionLine(13, DeviceVersion) + versionLine(14, UpdateVersion);
    return uiString(string).replace("%s", uiString(2));
}

juce::String withoutWhitespace(const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (!juce::CharacterFunctions::isWhitespace(*p))
            result += juce::String::charToString(*p);
    return result;
}

const juce::PositionedGlyph& glyphAt(const juce::GlyphArrangement& glyphs, int i) { return glyphs.begin()[i]; }

// Where a glyph puts ink; empty for blanks.
juce::Rectangle<float> ink(const juce::PositionedGlyph& glyph)
{
    juce::Path path;
    glyph.createPath(path);
    return path.getBounds();
}

struct FitCase
{
    int language;
    const Screen* screen;
};

std::ostream& operator<<(std::ostream& out, const FitCase& c)
{
    return out << LanguageNames[c.language] << "_" << c.screen->name;
}

std::vector<FitCase> allCases()
{
    std::vector<FitCase> cases;
    for (int language = 0; language < 12; ++language)
        for (const Screen& screen : Screens)
            cases.push_back({ language, &screen });
    return cases;
}

// The screens that show the connection guidance, in the languages that give its first step two lines.
std::vector<FitCase> twoLineGuidanceCases()
{
    std::vector<FitCase> cases;
    for (const FitCase& c : allCases())
    {
        const bool twoLineLanguage = c.language < 8 || c.language == 11;
        const bool guidanceScreen = c.screen->fileValid == 1
                                    && (c.screen->status == MainComponent::STATUS_NOT_RECOGNIZED
                                        || c.screen->status == MainComponent::STATUS_ERROR);
        if (twoLineLanguage && guidanceScreen)
            cases.push_back(c);
    }
    return cases;
}

class ScreenFit : public ::testing::TestWithParam<FitCase>
{
protected:
    void SetUp() override
    {
        panel = std::make_unique<MainComponent>();
        const FitCase& c = GetParam();
        TxtLoader::getInstance()->setLocale((unsigned int) c.language);
        panel->m_fileValid = c.screen->fileValid;
        panel->m_deviceVersion = DeviceVersion;
        panel->m_updateVersion = UpdateVersion;
        panel->m_updaterStatus = c.screen->status;
        panel->updateCtrl();
    }

    void TearDown() override { panel.reset(); }

    std::vector<juce::Component*> visibleChildren() const
    {
        std::vector<juce::Component*> children;
        for (juce::Component* child : panel->getChildren())
            if (child->isVisible())
                children.push_back(child);
        return children;
    }

    std::unique_ptr<MainComponent> panel;
};

TEST_P(ScreenFit, ShowsAllOfItsText)
{
    juce::String expected;
    for (int string : GetParam().screen->strings)
        expected += shownText(string);

    juce::String shown;
    for (const auto& glyph : panel->m_glyphs)
        shown += juce::String::charToString(glyph.getCharacter());

    // A text that does not fit would be cut and end in an ellipsis.
    EXPECT_EQ(withoutWhitespace(shown), withoutWhitespace(expected));
}

TEST_P(ScreenFit, TextStaysInsideThePanel)
{
    const juce::Rectangle<float> panelArea = panel->getLocalBounds().toFloat();
    for (const auto& glyph : panel->m_glyphs)
    {
        const auto area = ink(glyph);
        if (!area.isEmpty())
        {
            EXPECT_TRUE(panelArea.contains(area))
                << juce::String::charToString(glyph.getCharacter()) << " at " << area.toString();
        }
    }
}

TEST_P(ScreenFit, TextStaysClearOfVisibleButtonsAndWidgets)
{
    for (juce::Component* child : visibleChildren())
        for (const auto& glyph : panel->m_glyphs)
        {
            const auto area = ink(glyph);
            EXPECT_FALSE(!area.isEmpty() && area.intersects(child->getBounds().toFloat()))
                << juce::String::charToString(glyph.getCharacter()) << " at " << area.toString() << " under "
                << child->getName() << " at " << child->getBounds().toString();
        }
}

TEST_P(ScreenFit, LinesDoNotOverlap)
{
    const juce::GlyphArrangement& glyphs = panel->m_glyphs;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        for (int j = i + 1; j < glyphs.getNumGlyphs(); ++j)
        {
            const auto& a = glyphAt(glyphs, i);
            const auto& b = glyphAt(glyphs, j);
            if (a.isWhitespace() || b.isWhitespace() || a.getBaselineY() == b.getBaselineY())
                continue;
            // Ink of two lines may touch at an antialiased edge, but no more.
            const auto overlap = ink(a).getIntersection(ink(b));
            EXPECT_LT(overlap.getWidth() * overlap.getHeight(), 1.0f)
                << juce::String::charToString(a.getCharacter()) << " at " << ink(a).toString() << " and "
                << juce::String::charToString(b.getCharacter()) << " at " << ink(b).toString();
        }
}

// JUCE may break a line after a hyphen; the model name and the connector's name must not be
// torn apart that way.
TEST_P(ScreenFit, NamesStayOnOneLine)
{
    const juce::GlyphArrangement& glyphs = panel->m_glyphs;
    juce::String shown;
    for (const auto& glyph : glyphs)
        shown += juce::String::charToString(glyph.getCharacter());

    for (const juce::String& name : { uiString(2), juce::String("USB-A") })
        for (int at = shown.indexOf(name); at >= 0; at = shown.indexOf(at + 1, name))
            EXPECT_EQ(glyphAt(glyphs, at).getBaselineY(), glyphAt(glyphs, at + name.length() - 1).getBaselineY())
                << name << " split in: " << shown;
}

// The second step of the connection guidance sits below two lines of the first step in most
// languages; a first step squeezed onto one line would leave an empty line between them.
class TwoLineGuidanceFit : public ScreenFit
{
};

TEST_P(TwoLineGuidanceFit, FirstConnectionStepFillsTheLinesKeptForIt)
{
    const FitCase& c = GetParam();

    // The first step's lines start at y 36, one guidance size apart (10 pixels in Japanese).
    const float size = c.language == 11 ? 10.0f : 13.0f;
    juce::Array<float> baselines;
    for (const auto& glyph : panel->m_glyphs)
    {
        const float top = glyph.getTop();
        if (!glyph.isWhitespace() && glyph.getLeft() >= 105.0f && top >= 36.0f - 0.01f && top < 36.0f + 2.0f * size - 1.0f)
            baselines.addIfNotAlreadyThere(glyph.getBaselineY());
    }
    EXPECT_EQ(baselines.size(), 2);
}

TEST_P(ScreenFit, ButtonLabelsFitTheirButtons)
{
    // A button draws its label on one line in 13-pixel bold type inside its bounds less 4 pixels
    // on each side, squeezed to no less than 70 %; what still does not fit is cut.
    const juce::String fontName = TxtLoader::getInstance()->getFont();
    for (AlineButton* button : { panel->m_okButton.get(), panel->m_cancelButton.get() })
    {
        if (!button->isVisible())
            continue;
        const juce::String label = button->getButtonText();
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(juce::Font(fontName, 13.0f, juce::Font::bold), label, 4.0f, 4.0f,
                             (float) button->getWidth() - 8.0f, (float) button->getHeight() - 8.0f,
                             juce::Justification::centred, 1, 0.7f);
        juce::String drawn;
        for (const auto& glyph : glyphs)
            drawn += juce::String::charToString(glyph.getCharacter());
        EXPECT_EQ(withoutWhitespace(drawn), withoutWhitespace(label)) << button->getName();
    }
}

std::string caseName(const ::testing::TestParamInfo<FitCase>& info)
{
    return std::string(LanguageNames[info.param.language]) + "_" + info.param.screen->name;
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, ScreenFit, ::testing::ValuesIn(allCases()), caseName);
INSTANTIATE_TEST_SUITE_P(EveryLanguage, TwoLineGuidanceFit, ::testing::ValuesIn(twoLineGuidanceCases()), caseName);

} // namespace
