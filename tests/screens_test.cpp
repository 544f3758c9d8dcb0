// The screens of the panel: which text blocks each one adds, where and in which font; the
// buttons, the language list and the progress bar; the warning image; the window title.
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

// These numbers go straight to TxtLoader::setLocale and are compared with its m_index. The
// language list uses the same number plus 1 as the item id, because a juce::ComboBox reserves id 0
// for "nothing selected": Russian is locale 6 and item 7.
enum Language
{
    English = 0,
    French = 1,
    German = 2,
    Russian = 6,
    SimplifiedChinese = 8,
    TraditionalChinese = 9,
    Korean = 10,
    Japanese = 11
};

// Where a block's text comes from: UI string `index` (with the model name in its "%s") plus
// `suffix`, or the two version lines of the ready screen.
constexpr int VersionLines = -1;
// The text is kept as an index, not as a string, so that the tables below can be built at static
// initialisation and the words are looked up later, in the language the test has chosen.
struct Text
{
    int index;
    const char* suffix;
};

// A block as addFittedText receives it. A y of FollowsPlus5 stands for the bottom of the
// text before it plus 5, with the box reaching the panel's bottom.
constexpr float FollowsPlus5 = -1.0f;
// For a FollowsPlus5 block the height and maxLines given here are ignored, since arrange() works
// them out from the text before it. In the other blocks whose box reaches the panel's bottom,
// maxLines is the height divided by 13 and cut to a whole number: 150 gives 11, 124 gives 9.
struct Block
{
    Text text;
    float size;
    bool bold;
    float x, y, width, height;
    int maxLines;
};

// What a test expects of one button. When visible is false, expectButton() compares neither the
// text nor the bounds.
struct ButtonState
{
    bool visible;
    int text; // UI string
    juce::Rectangle<int> bounds;
};

// The place of the rightmost button at the panel's starting size: its right edge is 20 pixels from
// the panel's and its top 40 above the bottom. The resize tests expect the same margins at 500 by
// 201, which gives x 380 and y 161.
const juce::Rectangle<int> RightButton(300, 130, 100, 20);
// Ten pixels left of RightButton (190 + 100 + 10 = 300). The quit button is laid out here while
// the OK button is shown, and moves to RightButton when it is not.
const juce::Rectangle<int> LeftButton(190, 130, 100, 20);
// The 0 and the empty rectangle are fillers that no check reads.
const ButtonState Hidden{ false, 0, {} };

// Reads the loader's current language, which is global state. Expected texts must therefore be
// fetched after show() or setLocale() has picked the language, or they come out in the language of
// an earlier step.
const juce::String& uiString(int n) { return TxtLoader::getInstance()->getString((unsigned int) n); }

// Versions are whole numbers in hundredths: 105 is split into 105 / 100 = 1 and 105 % 100 = 5,
// which the English text shows as 1.05. UI strings 13 and 14 serve as printf formats, so a
// translation of them must keep exactly two integer conversions.
juce::String versionLines(int device, int update)
{
    auto line = [](int n, int version) {
        // The size is in UTF-8 bytes, not characters. snprintf cuts a longer line at 255 bytes and
        // still terminates it.
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, uiString(n).toRawUTF8(), version / 100, version % 100);
        return juce::String::fromUTF8(buffer);
    };
    return line(13, device) + "\n" + line(14, update);
}

juce::String textOf(const Text& text, int device, int update)
{
    // This test has to come first: -1 cast to unsigned in uiString() would ask for a huge index.
    if (text.index == VersionLines)
        return versionLines(device, update);
    // Every "%s" in the string is replaced by UI string 2, and strings without one pass through
    // unchanged. The suffix is added last and holds the line breaks that some headings end with.
    return uiString(text.index).replace("%s", uiString(2)) + text.suffix;
}

// The glyphs that the given blocks make, and the index of each block's first glyph.
struct Arrangement
{
    juce::GlyphArrangement glyphs;
    // Runs parallel to the block list. Entry b is also one past the last glyph of block b - 1,
    // which the version-block test uses to find the end of the guidance.
    std::vector<int> blockStarts;
};

// Builds the expected layout with JUCE's own addFittedText, so the tests state boxes and fonts but
// no glyph positions. The order of the blocks matters twice: glyphs are later compared index by
// index, and a FollowsPlus5 block is placed under whatever was added just before it. Call it after
// show(), because the texts and the font name come from the current language.
Arrangement arrange(const std::vector<Block>& blocks, int device, int update)
{
    Arrangement result;
    const juce::String fontName = TxtLoader::getInstance()->getFont();
    for (const Block& block : blocks)
    {
        float y = block.y, height = block.height;
        int maxLines = block.maxLines;
        if (block.y == FollowsPlus5)
        {
            // Needs at least one glyph already laid out, so a FollowsPlus5 block cannot come
            // first. If the last line's top is 49 and it is 13 high, its bottom is 62, y becomes
            // 67, the height 103 and maxLines 7. The 170 is the panel's starting height, so this
            // branch does not suit a resized panel.
            const int last = result.glyphs.getNumGlyphs() - 1;
            y = result.glyphs.getBoundingBox(last, 1, true).getBottom() + 5.0f;
            height = 170.0f - y;
            maxLines = (int) (height / 13.0f);
        }
        // Must be recorded before the text is added, while the glyph count still equals the index
        // that the block's first glyph will get.
        result.blockStarts.push_back(result.glyphs.getNumGlyphs());
        // Font style 1 is bold, and Justification 9 is left (1) plus top (8), which is why a
        // block's first glyph lies at the box's own corner. The last argument lets JUCE squeeze
        // text horizontally down to 0.7 before it gives up on fitting it.
        result.glyphs.addFittedText(juce::Font(fontName, block.size, block.bold ? 1 : 0),
                                    textOf(block.text, device, update), block.x, y, block.width, height,
                                    juce::Justification(9), maxLines, 0.7f);
    }
    return result;
}

// There is no range check; i must be at least 0 and below getNumGlyphs().
const juce::PositionedGlyph& glyphAt(const juce::GlyphArrangement& glyphs, int i) { return glyphs.begin()[i]; }

// Reduces the glyph's shape to its bounding box. Two fonts can give a character the same advance
// and line height, so this box is what helps sameGlyphs() tell them apart.
juce::Rectangle<float> outline(const juce::PositionedGlyph& glyph)
{
    juce::Path path;
    glyph.createPath(path);
    return path.getBounds();
}

// Same characters at the same places, drawn with the same outlines (so in the same font).
::testing::AssertionResult sameGlyphs(const juce::GlyphArrangement& actual, const juce::GlyphArrangement& expected)
{
    // Comparing the counts first lets the loop below index both arrangements with one counter.
    if (actual.getNumGlyphs() != expected.getNumGlyphs())
        return ::testing::AssertionFailure()
               << actual.getNumGlyphs() << " glyphs, expected " << expected.getNumGlyphs();

    for (int i = 0; i < actual.getNumGlyphs(); ++i)
    {
        const auto& a = glyphAt(actual, i);
        const auto& e = glyphAt(expected, i);
        // The floats are compared exactly. This works because both sides are produced by the same
        // JUCE calls from the same inputs; a block laid out from a slightly different box would
        // fail here.
        if (a.getCharacter() != e.getCharacter() || a.getBounds() != e.getBounds() || outline(a) != outline(e))
            return ::testing::AssertionFailure()
                   << "glyph " << i << " '" << juce::String::charToString(a.getCharacter()) << "' at "
                   << a.getBounds().toString() << ", expected '" << juce::String::charToString(e.getCharacter())
                   << "' at " << e.getBounds().toString();
    }
    return ::testing::AssertionSuccess();
}

// Gives the text in layout order, block after block with nothing put between them. Line breaks are
// glyphs too and so appear in the result.
juce::String glyphText(const juce::GlyphArrangement& glyphs)
{
    juce::String text;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        text += juce::String::charToString(glyphAt(glyphs, i).getCharacter());
    return text;
}

// Gives each test a new panel. The language in TxtLoader is shared by the whole process and
// survives from test to test, so a test should set it through show() and not rely on what it
// finds.
class Screens : public ::testing::Test
{
protected:
    void SetUp() override { panel = std::make_unique<MainComponent>(); }
    void TearDown() override { panel.reset(); }

    // Puts the panel in a given state by writing its fields directly and then laying it out once.
    // The language must be set before updateCtrl(), which picks the texts and fonts. The default
    // versions 105 and 106 are the ones that the layout tests hand to arrange(), so change them
    // together.
    void show(Status status, int fileValid = 1, int language = English, int device = 105, int update = 106)
    {
        TxtLoader::getInstance()->setLocale((unsigned int) language);
        panel->m_fileValid = fileValid;
        panel->m_deviceVersion = device;
        panel->m_updateVersion = update;
        panel->m_updaterStatus = status;
        panel->updateCtrl();
    }

    // Calls paint() directly, which draws the panel itself but none of its child components. The
    // buttons and the list are thus absent from the image, as they are from reference(). The image
    // starts out transparent.
    juce::Image paintPanel()
    {
        juce::Image image(juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g(image);
        panel->paint(g);
        return image;
    }

    std::unique_ptr<MainComponent> panel;
};

// ---------------------------------------------------------------------------------------------
// The text blocks of every screen.

struct LayoutCase
{
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    const char* name;
    Status status;
    int fileValid;
    int language;
    std::vector<Block> blocks;
};

// GoogleTest prints a parameter through this operator when a test fails; without it the report
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.name; }

class ScreenLayout : public Screens, public ::testing::WithParamInterface<LayoutCase>
{
};

// The heading of a screen, and the two steps of the connection guidance at x 105 below it,
// in a guidance size, line count and y of the second step per language.
const Block NotRecognizedHeading{ { 20, "" }, 13, true, 105, 20, 300, 16, 1 };
// Unlike the heading above, this one is not bold and its box runs down to the panel's bottom (20 +
// 150 = 170). The line break at its end is a glyph of its own and counts in the comparison.
const Block ErrorHeading{ { 18, "\n" }, 13, false, 105, 20, 295, 150, 11 };
// Each table row's secondStepY equals 36 + lines * size + 3: two lines of size 13 give 65, two of
// size 10 give 59, one of 13 gives 52 and one of 10 gives 49. The box height uses 16 per line
// whatever the font size.
std::vector<Block> guidanceSteps(float size, int lines, float secondStepY)
{
    return { { { 21, "" }, size, false, 105, 36, 300, 16.0f * (float) lines, lines },
             { { 22, "" }, size, false, 105, secondStepY, 300, 16, 1 } };
}
// The steps are taken by value, so the insertion changes a copy. The heading must go in front
// because the panel's glyphs are expected in that order.
std::vector<Block> withHeading(const Block& heading, std::vector<Block> steps)
{
    steps.insert(steps.begin(), heading);
    return steps;
}
// The zeros in the version block are replaced in arrange(). The guidance has a fixed startY, 51
// for Russian and 36 for the other languages listed, so it does not depend on how many lines the
// heading takes.
std::vector<Block> readyBlocks(float size, int lines, float startY)
{
    return { { { 12, "\n\n" }, 13, true, 20, 20, 380, 150, 11 },
             { { 23, "" }, size, false, 40, startY, 360, 16.0f * (float) lines, lines },
             { { VersionLines, "" }, size, false, 60, FollowsPlus5, 360, 0, 0 } };
}

// The second block's y of 46 is the heading's 20 plus two lines of 13: the heading's own line and
// the empty one made by its line breaks. HeadingWrap checks that this y moves when the heading
// wraps.
const std::vector<Block> LanguageBlocks{ { { 8, "\n\n" }, 13, true, 20, 20, 380, 150, 11 },
                                         { { 9, "" }, 13, false, 40, 46, 360, 124, 9 } };
// Replaces the whole text of a screen when m_fileValid is 0. The language screen is the exception
// and keeps its own blocks.
const std::vector<Block> InvalidFileBlocks{ { { 10, "" }, 13, false, 105, 20, 295, 150, 11 } };

// The English rows cover the statuses with a valid and an invalid file. The rows for other
// languages pin down the font size, the line count and the y that vary with the language.
const LayoutCase LayoutCases[] = {
    { "Language", MainComponent::STATUS_LANGUAGE, 1, English, LanguageBlocks },
    { "LanguageWithInvalidFile", MainComponent::STATUS_LANGUAGE, 0, English, LanguageBlocks },
    { "NotRecognized", MainComponent::STATUS_NOT_RECOGNIZED, 1, English,
      withHeading(NotRecognizedHeading, guidanceSteps(13, 2, 65)) },
    { "Ready", MainComponent::STATUS_READY, 1, English, readyBlocks(13, 2, 36) },
    { "Updating", MainComponent::STATUS_UPDATING, 1, English,
      { { { 15, "\n\n" }, 13, true, 20, 20, 380, 150, 11 }, { { 16, "" }, 13, false, 40, 46, 360, 124, 9 } } },
    { "Complete", MainComponent::STATUS_COMPLETE, 1, English,
      { { { 17, "" }, 13, false, 20, 20, 380, 150, 11 } } },
    { "Error", MainComponent::STATUS_ERROR, 1, English, withHeading(ErrorHeading, guidanceSteps(13, 2, 65)) },
    { "InvalidFileNotRecognized", MainComponent::STATUS_NOT_RECOGNIZED, 0, English, InvalidFileBlocks },
    { "InvalidFileReady", MainComponent::STATUS_READY, 0, English, InvalidFileBlocks },
    { "InvalidFileUpdating", MainComponent::STATUS_UPDATING, 0, English, InvalidFileBlocks },
    { "InvalidFileComplete", MainComponent::STATUS_COMPLETE, 0, English, InvalidFileBlocks },
    { "InvalidFileError", MainComponent::STATUS_ERROR, 0, English, InvalidFileBlocks },
    { "ReadyRussian", MainComponent::STATUS_READY, 1, Russian, readyBlocks(13, 2, 51) },
    { "ReadyGerman", MainComponent::STATUS_READY, 1, German, readyBlocks(13, 2, 36) },
    { "ReadyJapanese", MainComponent::STATUS_READY, 1, Japanese, readyBlocks(10, 2, 36) },
    { "ReadyKorean", MainComponent::STATUS_READY, 1, Korean, readyBlocks(13, 1, 36) },
    { "ReadySimplifiedChinese", MainComponent::STATUS_READY, 1, SimplifiedChinese, readyBlocks(10, 1, 36) },
    { "NotRecognizedFrench", MainComponent::STATUS_NOT_RECOGNIZED, 1, French,
      withHeading(NotRecognizedHeading, guidanceSteps(13, 2, 65)) },
    { "NotRecognizedRussian", MainComponent::STATUS_NOT_RECOGNIZED, 1, Russian,
      withHeading(NotRecognizedHeading, guidanceSteps(13, 2, 65)) },
    { "NotRecognizedJapanese", MainComponent::STATUS_NOT_RECOGNIZED, 1, Japanese,
      withHeading(NotRecognizedHeading, guidanceSteps(10, 2, 59)) },
    { "NotRecognizedKorean", MainComponent::STATUS_NOT_RECOGNIZED, 1, Korean,
      withHeading(NotRecognizedHeading, guidanceSteps(13, 1, 52)) },
    { "NotRecognizedSimplifiedChinese", MainComponent::STATUS_NOT_RECOGNIZED, 1, SimplifiedChinese,
      withHeading(NotRecognizedHeading, guidanceSteps(10, 1, 49)) },
    { "NotRecognizedTraditionalChinese", MainComponent::STATUS_NOT_RECOGNIZED, 1, TraditionalChinese,
      withHeading(NotRecognizedHeading, guidanceSteps(10, 1, 49)) },
    { "ErrorJapanese", MainComponent::STATUS_ERROR, 1, Japanese, withHeading(ErrorHeading, guidanceSteps(10, 2, 59)) },
    { "ErrorKorean", MainComponent::STATUS_ERROR, 1, Korean, withHeading(ErrorHeading, guidanceSteps(13, 1, 52)) },
    { "ErrorTraditionalChinese", MainComponent::STATUS_ERROR, 1, TraditionalChinese,
      withHeading(ErrorHeading, guidanceSteps(10, 1, 49)) },
};

// Checks the layout twice: first against the arrangement rebuilt from the table, then the corner
// of each block against the table's plain numbers, so that the second check does not depend on how
// arrange() places things.
TEST_P(ScreenLayout, AddsTheBlocksOfItsScreen)
{
    const LayoutCase& c = GetParam();
    show(c.status, c.fileValid, c.language);

    // Must follow show(), which sets the language that arrange() reads.
    const Arrangement expected = arrange(c.blocks, 105, 106);
    EXPECT_TRUE(sameGlyphs(panel->m_glyphs, expected.glyphs));

    // Each block begins at its own top-left corner.
    ASSERT_EQ(panel->m_glyphs.getNumGlyphs(), expected.glyphs.getNumGlyphs());
    // The count assertion above ends the test on a mismatch, so these indexes cannot run past the
    // panel's glyphs.
    for (size_t b = 0; b < c.blocks.size(); ++b)
    {
        const auto& first = panel->m_glyphs.getGlyph(expected.blockStarts[b]);
        EXPECT_FLOAT_EQ(first.getLeft(), c.blocks[b].x) << "block " << b;
        // A FollowsPlus5 block has no y in the table to compare with; the version-block test
        // checks that distance for the English ready screen.
        if (c.blocks[b].y != FollowsPlus5)
        {
            // The top is worked out from the baseline and the font's ascent, so a small rounding
            // error is allowed.
            EXPECT_NEAR(first.getTop(), c.blocks[b].y, 1e-4) << "block " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreenLayout, ::testing::ValuesIn(LayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Measures the gap on the panel's own glyphs. The rebuilt arrangement supplies the index where the
// version lines begin and the bottom of the guidance above them.
TEST_F(Screens, VersionBlockStartsFivePixelsBelowTheStartGuidance)
{
    show(MainComponent::STATUS_READY);
    const Arrangement guidance = arrange(readyBlocks(13, 2, 36), 105, 106);
    // Block 2 is the version text, so the glyph before this index is the guidance's last one.
    const int versionStart = guidance.blockStarts[2];
    const float guidanceBottom =
        guidance.glyphs.getBoundingBox(versionStart - 1, 1, true).getBottom();

    ASSERT_GT(panel->m_glyphs.getNumGlyphs(), versionStart);
    EXPECT_FLOAT_EQ(panel->m_glyphs.getGlyph(versionStart).getLeft(), 60.0f);
    EXPECT_NEAR(panel->m_glyphs.getGlyph(versionStart).getTop(), guidanceBottom + 5.0f, 1e-4);
    // The guidance's last line ends 13 pixels below the top of one of its lines.
    const float lastLineTop = panel->m_glyphs.getGlyph(versionStart - 1).getTop();
    EXPECT_NEAR(guidanceBottom, lastLineTop + 13.0f, 1e-4);
    // The guidance starts at 36 and may take two lines of 13, so its last line begins at 36 or at
    // 36 + 13 = 49.
    EXPECT_TRUE(lastLineTop == 36.0f || lastLineTop == 49.0f) << lastLineTop;
}

// ---------------------------------------------------------------------------------------------
// The version texts.

struct VersionCase
{
    const char* name;
    int device, update;
    const char* shown;
};

std::ostream& operator<<(std::ostream& out, const VersionCase& c) { return out << c.name; }

class VersionTexts : public Screens, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(VersionTexts, ShowWholePartAndTwoDigitHundredths)
{
    const VersionCase& c = GetParam();
    show(MainComponent::STATUS_READY, 1, English, c.device, c.update);
    // Only the end is compared, because the version block is laid out last and the heading and
    // guidance come before it. The case with device version 7 shows why the hundredths need a
    // leading zero: 7 % 100 is 7 and must read 0.07, not 0.7.
    EXPECT_TRUE(glyphText(panel->m_glyphs).endsWith(juce::String(c.shown))) << glyphText(panel->m_glyphs);
}

INSTANTIATE_TEST_SUITE_P(
    ReadyScreen, VersionTexts,
    ::testing::Values(VersionCase{ "OneOhFive", 105, 106, "Current Version: Ver. 1.05\nUpdate Version: Ver. 1.06" },
                      VersionCase{ "SevenHundredths", 7, 120, "Current Version: Ver. 0.07\nUpdate Version: Ver. 1.20" },
                      VersionCase{ "Zero", 0, 9999, "Current Version: Ver. 0.00\nUpdate Version: Ver. 99.99" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The buttons, the language list and the progress bar.

struct ChildrenCase
{
    const char* name;
    Status status;
    int fileValid;
    // In the tables the first braces are the OK button and the second the quit button.
    ButtonState ok, cancel;
    bool languageList, progressBar;
};

std::ostream& operator<<(std::ostream& out, const ChildrenCase& c) { return out << c.name; }

class ScreenChildren : public Screens, public ::testing::WithParamInterface<ChildrenCase>
{
};

// Returns early for a hidden button, since such a button may still carry the text and place of an
// earlier screen.
void expectButton(AlineButton& button, const ButtonState& expected, const char* which)
{
    EXPECT_EQ(button.isVisible(), expected.visible) << which;
    if (!expected.visible)
        return;
    EXPECT_EQ(button.getButtonText(), uiString(expected.text)) << which;
    EXPECT_EQ(button.getBounds(), expected.bounds) << which;
}

// Whether the progress bar's 30 ms timer runs. The timer is a private base of juce::ProgressBar;
// an explicit cast is the conversion the language allows to an inaccessible base.
bool progressBarTicks(juce::ProgressBar& bar)
{
    return ((juce::Timer*) &bar)->isTimerRunning();
}

// The bar's timer is checked together with its visibility, as one flag in the table stands for
// both.
TEST_P(ScreenChildren, ShowTheirScreensButtonsAndWidgets)
{
    const ChildrenCase& c = GetParam();
    show(c.status, c.fileValid);

    expectButton(*panel->m_okButton, c.ok, "OK button");
    expectButton(*panel->m_cancelButton, c.cancel, "quit button");
    EXPECT_EQ(panel->m_langs->isVisible(), c.languageList);
    EXPECT_EQ(panel->m_progressBar->isVisible(), c.progressBar);
    // A hidden bar that kept polling would wake the idle program 33 times a second.
    EXPECT_EQ(progressBarTicks(*panel->m_progressBar), c.progressBar) << "progress bar's timer";
}

// Wherever OK is hidden and the quit button is shown, the latter stands at RightButton. Its text
// changes with the screen: string 6 on the language screen, 7 on the valid not-recognized and
// ready screens, and 4 on the others that show it.
const ChildrenCase ChildrenCases[] = {
    { "Language", MainComponent::STATUS_LANGUAGE, 1, { true, 4, RightButton }, { true, 6, LeftButton }, true, false },
    { "LanguageWithInvalidFile", MainComponent::STATUS_LANGUAGE, 0, { true, 4, RightButton }, { true, 6, LeftButton },
      true, false },
    { "NotRecognized", MainComponent::STATUS_NOT_RECOGNIZED, 1, Hidden, { true, 7, RightButton }, false, false },
    { "Ready", MainComponent::STATUS_READY, 1, { true, 5, RightButton }, { true, 7, LeftButton }, false, false },
    { "Updating", MainComponent::STATUS_UPDATING, 1, Hidden, Hidden, false, true },
    { "Complete", MainComponent::STATUS_COMPLETE, 1, Hidden, { true, 4, RightButton }, false, false },
    { "Error", MainComponent::STATUS_ERROR, 1, Hidden, { true, 4, RightButton }, false, false },
    { "InvalidFileNotRecognized", MainComponent::STATUS_NOT_RECOGNIZED, 0, Hidden, { true, 4, RightButton }, false,
      false },
    { "InvalidFileReady", MainComponent::STATUS_READY, 0, Hidden, { true, 4, RightButton }, false, false },
    // The progress bar follows the status alone, also behind the invalid-file screen.
    { "InvalidFileUpdating", MainComponent::STATUS_UPDATING, 0, Hidden, { true, 4, RightButton }, false, true },
    { "InvalidFileError", MainComponent::STATUS_ERROR, 0, Hidden, { true, 4, RightButton }, false, false },
};

INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreenChildren, ::testing::ValuesIn(ChildrenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Screens, ProgressBarStopsPollingWhenTheTransferScreenGoes)
{
    show(MainComponent::STATUS_UPDATING);
    // Asserted first so that the final check sees a timer that stopped, not one that never
    // started.
    ASSERT_TRUE(progressBarTicks(*panel->m_progressBar));
    show(MainComponent::STATUS_COMPLETE);
    EXPECT_FALSE(progressBarTicks(*panel->m_progressBar));
}

// Going from ready to updating hides both buttons but must not rewrite them. The quit button
// therefore stays at LeftButton even though OK is now hidden.
TEST_F(Screens, HiddenButtonsKeepTheirTextAndPlace)
{
    show(MainComponent::STATUS_READY);
    show(MainComponent::STATUS_UPDATING);

    EXPECT_EQ(panel->m_okButton->getButtonText(), uiString(5));
    EXPECT_EQ(panel->m_okButton->getBounds(), RightButton);
    EXPECT_EQ(panel->m_cancelButton->getButtonText(), uiString(7));
    EXPECT_EQ(panel->m_cancelButton->getBounds(), LeftButton);
}

TEST_F(Screens, ButtonsTakeTheLanguagesTexts)
{
    show(MainComponent::STATUS_READY, 1, German);
    EXPECT_EQ(panel->m_okButton->getButtonText(), TxtLoader::getInstance()->getString(5));
    // Guards against a German table that merely repeats the English word, which would let the
    // check above pass without a language change.
    EXPECT_NE(panel->m_okButton->getButtonText(), juce::String("Start"));
}

class ChangeCounter : public juce::ComboBox::Listener
{
public:
    void comboBoxChanged(juce::ComboBox*) override { ++changes; }
    int changes = 0;
};

// Moves the list away from the language in use without a notification, then expects a new layout
// to put it back, again without telling listeners. Otherwise a mere redraw would look like a
// choice made by the user.
TEST_F(Screens, LanguageScreenResetsTheListToTheLanguageInUseSilently)
{
    show(MainComponent::STATUS_LANGUAGE, 1, Russian);
    ChangeCounter counter;
    panel->m_langs->addListener(&counter);
    panel->m_langs->setSelectedId(English + 1, juce::dontSendNotification);

    panel->updateCtrl();
    // A ComboBox may deliver its change message later through the message queue. Running the loop
    // for 20 ms gives such a message time to arrive; without it a count of 0 would prove little.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    EXPECT_EQ(panel->m_langs->getSelectedId(), Russian + 1);
    EXPECT_EQ(counter.changes, 0);
    // The counter is a local that is destroyed before the fixture's panel, so the list must not
    // keep a pointer to it.
    panel->m_langs->removeListener(&counter);
}

// The counterpart of the test above: away from the language screen the list keeps item 1 although
// Russian is in use.
TEST_F(Screens, OtherScreensLeaveTheListsSelectionAlone)
{
    show(MainComponent::STATUS_READY, 1, Russian);
    panel->m_langs->setSelectedId(English + 1, juce::dontSendNotification);
    panel->updateCtrl();
    EXPECT_EQ(panel->m_langs->getSelectedId(), English + 1);
}

// ---------------------------------------------------------------------------------------------
// Placing the children when the size changes.

TEST_F(Screens, AnotherSizeMovesWidgetsAndButtons)
{
    show(MainComponent::STATUS_LANGUAGE);
    // setSize() calls resized() by itself when the size changes, so no updateCtrl() is needed.
    // With 20 pixels at either side the widgets get 500 - 40 = 460, and the buttons start at 500 -
    // 20 - 100 = 380 and 380 - 10 - 100 = 270.
    panel->setSize(500, 201);

    EXPECT_EQ(panel->m_langs->getBounds(), juce::Rectangle<int>(20, 90, 460, 20));
    EXPECT_EQ(panel->m_progressBar->getBounds(), juce::Rectangle<int>(20, 90, 460, 20));
    EXPECT_EQ(panel->m_okButton->getBounds(), juce::Rectangle<int>(380, 161, 100, 20));
    EXPECT_EQ(panel->m_cancelButton->getBounds(), juce::Rectangle<int>(270, 161, 100, 20));
}

TEST_F(Screens, AnotherSizeWidensTheBlocks)
{
    panel->setSize(500, 201);
    show(MainComponent::STATUS_COMPLETE);
    // The box follows the panel: 500 - 40 = 460 wide, 201 - 20 = 181 high, and 181 / 13 cut to 13
    // lines. The versions can be 0 because this screen has no version block.
    const Arrangement expected = arrange({ { { 17, "" }, 13, false, 20, 20, 460, 181, 13 } }, 0, 0);
    EXPECT_TRUE(sameGlyphs(panel->m_glyphs, expected.glyphs));
}

TEST_F(Screens, AHiddenOkButtonIsNotMovedBySizeChanges)
{
    show(MainComponent::STATUS_LANGUAGE);
    // Sets the status without a layout, so the resize below is the first to act on it. It must
    // hide OK and leave it where it was, yet move the quit button to the right place for the new
    // size.
    panel->m_updaterStatus = MainComponent::STATUS_COMPLETE;
    panel->setSize(500, 201);

    EXPECT_FALSE(panel->m_okButton->isVisible());
    EXPECT_EQ(panel->m_okButton->getBounds(), RightButton);
    EXPECT_EQ(panel->m_cancelButton->getBounds(), juce::Rectangle<int>(380, 161, 100, 20));
}

TEST_F(Screens, ResizedPutsTheQuitButtonRightWhenOkIsHidden)
{
    show(MainComponent::STATUS_NOT_RECOGNIZED);
    panel->m_cancelButton->setBounds(0, 0, 10, 10);
    // Called directly because the panel's size has not changed, so setSize() with the same size
    // would not trigger it.
    panel->resized();
    EXPECT_EQ(panel->m_cancelButton->getBounds(), RightButton);
}

// A heading that wraps onto a second line moves the block below it by one line; the start
// guidance of the ready screen keeps its fixed place. A narrow panel makes the headings wrap.
struct WrapCase
{
    const char* name;
    Status status;
    // Must be the same text as the screen's first block, suffix included, because its length is
    // used to find where the second block starts.
    Text heading;
    int narrowWidth;
    bool follows; // the second block starts at the heading's bottom
};

std::ostream& operator<<(std::ostream& out, const WrapCase& c) { return out << c.name; }

class HeadingWrap : public Screens, public ::testing::WithParamInterface<WrapCase>
{
};

// Line breaks stay glyphs, so a heading with them gives one glyph per character.
int headingLines(const juce::GlyphArrangement& glyphs, int headingGlyphs)
{
    // Counts lines as distinct baselines among the visible glyphs. Whitespace is skipped so that
    // the line breaks ending a heading do not add lines; the glyphs of one line share exactly the
    // same baseline value.
    juce::Array<float> baselines;
    for (int i = 0; i < headingGlyphs; ++i)
        if (!glyphAt(glyphs, i).isWhitespace())
            baselines.addIfNotAlreadyThere(glyphAt(glyphs, i).getBaselineY());
    return baselines.size();
}

// Lays the same screen out wide and then narrow and compares the top of the second block. With a
// heading of three lines a following block must move by 13 * (3 - 1) = 26 pixels, and the ready
// screen's guidance by 0.
TEST_P(HeadingWrap, MovesTheSecondBlockByOneLinePerExtraLine)
{
    const WrapCase& c = GetParam();
    show(c.status);
    // The heading's length in characters is also the index of the second block's first glyph. The
    // check for x 40 below confirms that this index is right.
    const int headingGlyphs = textOf(c.heading, 0, 0).length();
    ASSERT_EQ(headingLines(panel->m_glyphs, headingGlyphs), 1);
    const float wideTop = panel->m_glyphs.getGlyph(headingGlyphs).getTop();
    EXPECT_FLOAT_EQ(panel->m_glyphs.getGlyph(headingGlyphs).getLeft(), 40.0f);

    panel->setSize(c.narrowWidth, 170);
    const int lines = headingLines(panel->m_glyphs, headingGlyphs);
    // If the narrow width no longer made the heading wrap, the expected shift would be 0 and the
    // test would prove nothing.
    ASSERT_GE(lines, 2);
    const float narrowTop = panel->m_glyphs.getGlyph(headingGlyphs).getTop();

    EXPECT_NEAR(narrowTop - wideTop, c.follows ? 13.0f * (float) (lines - 1) : 0.0f, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Headings, HeadingWrap,
    ::testing::Values(WrapCase{ "Language", MainComponent::STATUS_LANGUAGE, { 8, "\n\n" }, 130, true },
                      WrapCase{ "Updating", MainComponent::STATUS_UPDATING, { 15, "\n\n" }, 200, true },
                      WrapCase{ "ReadyStartGuidanceStays", MainComponent::STATUS_READY, { 12, "\n\n" }, 200, false }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Painting: background, the warning image on its screens, the glyphs.

juce::Image reference(const MainComponent& panel, bool withWarning)
{
    // Paints by hand what the panel should show, in the same order: background, image, then text
    // on top. It draws the panel's own glyphs, so a difference points to painting and not to
    // layout.
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(234, 234, 234));
    if (withWarning)
    {
        const juce::Image* warning = ImageLoader::getInstance()->getImage(0);
        // The whole source image is scaled into a 64 by 64 square at (20, 15), whatever its own
        // size.
        g.drawImage(*warning, 20, 15, 64, 64, 0, 0, warning->getWidth(), warning->getHeight(), false);
    }
    g.setColour(juce::Colours::black);
    panel.m_glyphs.draw(g);
    return image;
}

// Walks the size of a, so both images should have the same dimensions. Colours are compared
// exactly, with no tolerance.
int differingPixels(const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return count;
}

struct PaintCase
{
    const char* name;
    Status status;
    int fileValid;
    bool warning;
};

std::ostream& operator<<(std::ostream& out, const PaintCase& c) { return out << c.name; }

class ScreenPaint : public Screens, public ::testing::WithParamInterface<PaintCase>
{
};

TEST_P(ScreenPaint, DrawsTheWarningImageOnlyOnItsScreens)
{
    const PaintCase& c = GetParam();
    // reference() dereferences this pointer, so the test must stop here if the image did not load.
    ASSERT_NE(ImageLoader::getInstance()->getImage(0), nullptr);
    show(c.status, c.fileValid);

    const juce::Image painted = paintPanel();
    // An exact match is possible because both images are drawn by the same calls. The next check
    // requires the two references to differ in more than 64 * 64 / 4 = 1024 pixels, so a faint or
    // empty image cannot make this one pass unnoticed.
    EXPECT_EQ(differingPixels(painted, reference(*panel, c.warning)), 0);
    // The two references differ where the image lies, so the comparison above tells them apart.
    EXPECT_GT(differingPixels(reference(*panel, true), reference(*panel, false)), 64 * 64 / 4);
}

INSTANTIATE_TEST_SUITE_P(
    EveryScreen, ScreenPaint,
    ::testing::Values(PaintCase{ "Language", MainComponent::STATUS_LANGUAGE, 1, false },
                      PaintCase{ "LanguageWithInvalidFile", MainComponent::STATUS_LANGUAGE, 0, false },
                      PaintCase{ "NotRecognized", MainComponent::STATUS_NOT_RECOGNIZED, 1, true },
                      PaintCase{ "Ready", MainComponent::STATUS_READY, 1, false },
                      PaintCase{ "Updating", MainComponent::STATUS_UPDATING, 1, false },
                      PaintCase{ "Complete", MainComponent::STATUS_COMPLETE, 1, false },
                      PaintCase{ "Error", MainComponent::STATUS_ERROR, 1, true },
                      PaintCase{ "InvalidFileReady", MainComponent::STATUS_READY, 0, true },
                      PaintCase{ "InvalidFileComplete", MainComponent::STATUS_COMPLETE, 0, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Screens, PaintingLaysNothingOut)
{
    show(MainComponent::STATUS_COMPLETE, 1, English);
    const juce::String laidOut = glyphText(panel->m_glyphs);
    // The language changes with no updateCtrl() after it. If paint() laid the text out again, the
    // glyphs would turn German; it must draw the ones already stored.
    TxtLoader::getInstance()->setLocale(German); // without a layout

    paintPanel();
    EXPECT_EQ(glyphText(panel->m_glyphs), laidOut);
}

TEST_F(Screens, WarningImageIsStretchedToSixtyFourSquare)
{
    show(MainComponent::STATUS_ERROR);
    const juce::Image painted = paintPanel();
    const juce::Colour background(234, 234, 234);

    // The image's own pixels cover the square; nothing of it lies outside.
    juce::Rectangle<int> drawn;
    // The error screen's text starts at x 105, so the first 100 columns hold just the background
    // and the image. The loop grows a rectangle around each pixel that differs from the
    // background, starting from the first one found.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (painted.getPixelAt(x, y) != background)
                drawn = drawn.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                        : drawn.getUnion(juce::Rectangle<int>(x, y, 1, 1));
    EXPECT_TRUE(juce::Rectangle<int>(20, 15, 64, 64).contains(drawn)) << drawn.toString();
    // Together with the containment check this leaves a width of 57 to 64 and a height of 56 to
    // 64, so an image drawn unscaled at a clearly different size would fail.
    EXPECT_GT(drawn.getWidth(), 56);
    EXPECT_GT(drawn.getHeight(), 55);
}

// ---------------------------------------------------------------------------------------------
// The window title and the fonts.

TEST_F(Screens, TitleIsTheProgramNameOfTheLanguage)
{
    // A plain component stands in for the window, since the panel puts the title on its parent as
    // the name. addChildComponent() does not take ownership; the fixture still owns the panel.
    juce::Component window;
    window.addChildComponent(panel.get());
    show(MainComponent::STATUS_LANGUAGE, 1, English);
    EXPECT_EQ(window.getName(), juce::String("Updater Program"));

    show(MainComponent::STATUS_LANGUAGE, 1, Japanese);
    EXPECT_EQ(window.getName(), uiString(3));
    EXPECT_NE(window.getName(), juce::String("Updater Program"));
    // The window is destroyed at the end of the test body, before the fixture releases the panel,
    // so the link is undone first.
    window.removeChildComponent(panel.get());
}

// The title has no parent to go to here. The layout must skip that step and still produce the
// texts and the buttons.
TEST_F(Screens, WithoutParentTheLayoutStillCompletes)
{
    show(MainComponent::STATUS_COMPLETE);
    EXPECT_GT(panel->m_glyphs.getNumGlyphs(), 0);
    EXPECT_TRUE(panel->m_cancelButton->isVisible());
}

TEST_F(Screens, FallbackFontIsTheLanguagesFont)
{
    // English comes last on purpose for the check after the loop, which names its font. The
    // fallback font is global to JUCE, so this order also leaves English's in place for later
    // tests.
    for (int language : { Russian, Korean, English })
    {
        show(MainComponent::STATUS_READY, 1, language);
        EXPECT_EQ(juce::Font::getFallbackFontName(), TxtLoader::getInstance()->getFont()) << language;
    }
    EXPECT_EQ(juce::Font::getFallbackFontName(), juce::String("Arial"));
}

// A button drawn with the font name and style given here, the text and colours of `like`.
juce::Image buttonDrawnWith(const juce::String& fontName, AlineButton& like)
{
    AlineButton button(like.getName());
    button.setFont(fontName);
    button.setStyle(1);
    button.setButtonText(like.getButtonText());
    // A new button would otherwise take these colours from its look-and-feel, and the pixel
    // comparison would fail for a reason other than the font.
    for (int id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId })
        button.setColour(id, like.findColour(id));
    button.setSize(like.getWidth(), like.getHeight());
    return button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
}

TEST_F(Screens, ButtonsAreSetInTheLanguagesFont)
{
    show(MainComponent::STATUS_READY, 1, Korean);
    AlineButton& start = *panel->m_okButton;
    const juce::Image drawn = start.createComponentSnapshot(start.getLocalBounds(), true, 1.0f);

    EXPECT_EQ(differingPixels(drawn, buttonDrawnWith(TxtLoader::getInstance()->getFont(), start)), 0);
    // Shows that the match above means something: if the Korean font and Arial drew the same
    // pixels, a button set in the wrong font would go unnoticed.
    EXPECT_GT(differingPixels(drawn, buttonDrawnWith("Arial", start)), 0) << "the font makes a difference";
}

TEST_F(Screens, PickingALanguageChangesTextsTitleAndFallbackAtOnce)
{
    juce::Component window;
    window.addChildComponent(panel.get());
    show(MainComponent::STATUS_LANGUAGE, 1, English);

    // The synchronous notification runs the list's listeners before this call returns, so the
    // checks need no message loop and no updateCtrl() of their own. Item 3 must turn into locale
    // 2.
    panel->m_langs->setSelectedId(German + 1, juce::sendNotificationSync);

    EXPECT_EQ(TxtLoader::getInstance()->m_index, (unsigned int) German);
    EXPECT_EQ(window.getName(), uiString(3));
    EXPECT_EQ(panel->m_okButton->getButtonText(), uiString(4));
    EXPECT_EQ(panel->m_cancelButton->getButtonText(), uiString(6));
    // The heading is the first block laid out, so finding it in the new language at the start
    // shows that the text was laid out again.
    EXPECT_TRUE(glyphText(panel->m_glyphs).startsWith(uiString(8)));
    EXPECT_EQ(juce::Font::getFallbackFontName(), TxtLoader::getInstance()->getFont());
    EXPECT_EQ(panel->m_langs->getSelectedId(), German + 1);
    window.removeChildComponent(panel.get());
}

} // namespace
