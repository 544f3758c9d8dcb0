// The embedded resources: the thirteen text tables byte for byte, the UI strings of every
// language with their placeholders, the language table, the lists and the warning image.
#include "Binary.h"
#include "Loader.h"
#include "Table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Resource
{
    const char* name;
    const char* const* pointer;
    const int* length;

    std::string bytes() const { return std::string(*pointer, static_cast<size_t>(*length)); }
};

const Resource stringTables[] = {
    {"english", &english_txt_pointer, &english_txt_length},
    {"french", &french_txt_pointer, &french_txt_length},
    {"german", &german_txt_pointer, &german_txt_length},
    {"spanish", &spanish_txt_pointer, &spanish_txt_length},
    {"italian", &italian_txt_pointer, &italian_txt_length},
    {"dutch", &dutch_txt_pointer, &dutch_txt_length},
    {"russian", &russian_txt_pointer, &russian_txt_length},
    {"portuguese", &portuguese_txt_pointer, &portuguese_txt_length},
    {"simplified_chinese", &simplified_chinese_txt_pointer, &simplified_chinese_txt_length},
    {"traditional_chinese", &traditional_chinese_txt_pointer, &traditional_chinese_txt_length},
    {"korean", &korean_txt_pointer, &korean_txt_length},
    {"japanese", &japanese_txt_pointer, &japanese_txt_length},
};
const int PORTUGUESE = 7;
const int KOREAN = 10;
const int JAPANESE = 11;

const Resource languageTable = {"language", &language_txt_pointer, &language_txt_length};

std::vector<std::string> splitCrLfLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    lines.push_back(bytes.substr(start)); // what follows the last CR LF: empty in a good table
    return lines;
}

// Reads a table as the loader does, with room for more values than a table should hold.
std::vector<juce::String> read(const char** pointer, const int* length, FlgTable section, int slots)
{
    std::vector<juce::String> out(static_cast<size_t>(slots), "(untouched)");
    TxtLoader::getInstance()->Load(pointer, length, section, out.data(), slots);
    TxtLoader::releaseInstance();
    return out;
}

std::vector<juce::String> readStrings(int language)
{
    return read(ptextList[language].pointer, ptextList[language].length, FLG_STR, 30);
}

int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string utf8(const juce::String& s)
{
    return s.toStdString();
}

TEST(EmbeddedTables, EnglishAndLanguageTablesHaveTheirExactSizes)
{
    EXPECT_EQ(english_txt_length, 786);
    EXPECT_EQ(language_txt_length, 517);
}

TEST(EmbeddedTables, ListsReachTheTablesInLanguageOrder)
{
    for (int i = 0; i < TEXT_LIST_SIZE; ++i)
    {
        EXPECT_EQ(ptextList[i].pointer, stringTables[i].pointer) << stringTables[i].name;
        EXPECT_EQ(ptextList[i].length, stringTables[i].length) << stringTables[i].name;
    }
    ASSERT_EQ(IMAGE_LIST_SIZE, 1);
    EXPECT_EQ(pimageList[0].pointer, &warning_png_pointer);
    EXPECT_EQ(pimageList[0].length, &warning_png_length);
}

TEST(EmbeddedTables, LocaleCodesInLanguageOrder)
{
    const char* codes[] = {"en", "fr", "de", "es", "it", "nl", "ru", "pt", "zh-Hans", "zh-Hant", "ko", "ja"};
    ASSERT_EQ(LANG_LIST_SIZE, 12);
    for (int i = 0; i < LANG_LIST_SIZE; ++i)
        EXPECT_EQ(plangList[i], codes[i]) << i;
}

class EachStringTable : public testing::TestWithParam<int>
{
protected:
    const Resource& table() const { return stringTables[GetParam()]; }
};

TEST_P(EachStringTable, IsLaidOutLineByLine)
{
    const std::vector<std::string> lines = splitCrLfLines(table().bytes());
    ASSERT_EQ(lines.size(), 31u) << "30 lines, each ended by CR LF, and nothing after the last";
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF");
    EXPECT_EQ(lines[1], ":STR");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "\"\"");
    EXPECT_EQ(lines[4], "");
    for (int n = 1; n <= 23; ++n)
    {
        const std::string& line = lines[static_cast<size_t>(4 + n)];
        ASSERT_GE(line.size(), 2u) << "UI string " << n;
        EXPECT_EQ(line.front(), '"') << "UI string " << n;
        EXPECT_EQ(line.back(), '"') << "UI string " << n;
        EXPECT_EQ(countOf(line, "\""), 2) << "no double quote inside UI string " << n;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "UI string " << n;
    }
    EXPECT_EQ(lines[28], "");
    EXPECT_EQ(lines[29], ":EOF");
    EXPECT_EQ(lines[30], "");
}

TEST_P(EachStringTable, HoldsExactlyTwentyFourStrings)
{
    const std::vector<juce::String> strings = readStrings(GetParam());
    EXPECT_NE(strings[23], "(untouched)");
    EXPECT_EQ(strings[24], "(untouched)");
}

TEST_P(EachStringTable, FixedPointsAreTheSameInEveryLanguage)
{
    const std::vector<juce::String> strings = readStrings(GetParam());
    EXPECT_EQ(strings[0], "");
    EXPECT_EQ(strings[1], "VLX");
    EXPECT_EQ(strings[2], "VLX-KT40");
    for (int n = 3; n <= 23; ++n)
        EXPECT_FALSE(strings[static_cast<size_t>(n)].isEmpty()) << "UI string " << n;
}

TEST_P(EachStringTable, PlaceholdersStandWhereTheScreensFillThemIn)
{
    const int language = GetParam();
    const std::vector<juce::String> strings = readStrings(language);
    for (int n = 0; n < 24; ++n)
    {
        const std::string text = utf8(strings[static_cast<size_t>(n)]);
        const bool withoutModel = n == 17 && (language == PORTUGUESE || language == KOREAN);
        const bool carriesName = !withoutModel && (n == 11 || n == 12 || n == 15 || n == 17 || n == 20
                                                   || n == 21 || n == 23);
        if (carriesName)
        {
            EXPECT_EQ(countOf(text, "%"), 1) << "UI string " << n << ": " << text;
            EXPECT_EQ(countOf(text, "%s"), 1) << "UI string " << n << ": " << text;
        }
        else if (n == 13 || n == 14)
        {
            EXPECT_EQ(countOf(text, "%"), 2) << "UI string " << n << ": " << text;
            const size_t whole = text.find("%d");
            const size_t hundredths = text.find("%02d");
            EXPECT_NE(whole, std::string::npos) << "UI string " << n;
            EXPECT_NE(hundredths, std::string::npos) << "UI string " << n;
            EXPECT_LT(whole, hundredths) << "UI string " << n;
        }
        else
        {
            EXPECT_EQ(countOf(text, "%"), 0) << "UI string " << n << ": " << text;
        }
    }
}

TEST_P(EachStringTable, FormattedTextsShowTheModelAndTheVersion)
{
    const int language = GetParam();
    const std::vector<juce::String> strings = readStrings(language);
    for (int n : {11, 12, 15, 17, 20, 21, 23})
    {
        if (n == 17 && (language == PORTUGUESE || language == KOREAN))
            continue;
        char shown[512];
        std::snprintf(shown, sizeof(shown), utf8(strings[static_cast<size_t>(n)]).c_str(), "VLX-KT40");
        EXPECT_EQ(countOf(shown, "VLX-KT40"), 1) << "UI string " << n;
    }
    for (int n : {13, 14})
    {
        char shown[512];
        std::snprintf(shown, sizeof(shown), utf8(strings[static_cast<size_t>(n)]).c_str(), 1, 5);
        EXPECT_NE(std::string(shown).find("1.05"), std::string::npos) << "UI string " << n << ": " << shown;
    }
}

TEST_P(EachStringTable, OnlyJapaneseGuidanceHoldsALineBreak)
{
    const int language = GetParam();
    const std::vector<juce::String> strings = readStrings(language);
    for (int n = 0; n < 24; ++n)
    {
        const std::string text = utf8(strings[static_cast<size_t>(n)]);
        int controls = 0;
        for (unsigned char c : text)
            controls += c < 0x20 || c == 0x7F ? 1 : 0;
        const bool japaneseStep = language == JAPANESE && n == 21;
        EXPECT_EQ(controls, japaneseStep ? 1 : 0) << "UI string " << n;
        EXPECT_EQ(countOf(text, "\n"), japaneseStep ? 1 : 0) << "UI string " << n;
    }
    EXPECT_EQ(countOf(table().bytes(), "\\"), language == JAPANESE ? 1 : 0)
        << "the one escape of all tables is the Japanese line break";
}

INSTANTIATE_TEST_SUITE_P(Languages, EachStringTable, testing::Range(0, 12),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(stringTables[info.param].name);
                         });

TEST(EnglishTable, HoldsTheEnglishTexts)
{
    const char* english[] = {
        "",
        "VLX",
        "VLX-KT40",
        "Updater Program",
        "OK",
        "Start",
        "Cancel",
        "Close",
        "Language Selections",
        "Please select a language.",
        "There is an error in the update file.",
        "Your %s is not connected.",
        "Updates the version of your %s firmware.",
        "Current Version: Ver. %d.%02d",
        "Update Version: Ver. %d.%02d",
        "Updating your %s firmware.",
        "Please wait for a few moments until the update process is complete.",
        "The update of your version of the %s firmware is now complete.",
        "An error has occurred.",
        "It was not possible to update the program.",
        "Your %s is not recognized.",
        "1. Connect the USB-A terminal on your %s and your computer using a USB cable.",
        "2. Restart this program.",
        "Connect the USB-A terminal on your %s and your computer using a USB cable.",
    };
    const std::vector<juce::String> strings = readStrings(0);
    for (int n = 0; n < 24; ++n)
        EXPECT_EQ(strings[static_cast<size_t>(n)], english[n]) << "UI string " << n;
}

TEST(LanguageTable, IsLaidOutLineByLine)
{
    const std::vector<std::string> lines = splitCrLfLines(languageTable.bytes());
    ASSERT_EQ(lines.size(), 48u) << "47 lines, each ended by CR LF, and nothing after the last";
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF");
    const char* headers[] = {":FONT_WIN", ":FONT_MAC", ":LANG"};
    for (int section = 0; section < 3; ++section)
    {
        const size_t first = static_cast<size_t>(1 + section * 15);
        EXPECT_EQ(lines[first], headers[section]);
        EXPECT_EQ(lines[first + 1], "");
        for (size_t v = first + 2; v < first + 14; ++v)
            EXPECT_TRUE(lines[v].size() >= 2 && lines[v].front() == '"' && lines[v].back() == '"'
                        && countOf(lines[v], "\"") == 2)
                << lines[v];
        EXPECT_EQ(lines[first + 14], "");
    }
    EXPECT_EQ(lines[46], ":EOF");
    EXPECT_EQ(lines[47], "");
}

const char* const macFonts[] = {"Arial",    "Arial",    "Arial",    "Arial",
                                "Arial",    "Arial",    "Helvetica Neue",      "Arial",
                                "Heiti SC", "Heiti TC", "AppleGothic Regular", "Hiragino Maru Gothic Pro W4"};

TEST(LanguageTable, GivesTheFontOfEachLanguage)
{
    const std::vector<juce::String> fonts = read(&language_txt_pointer, &language_txt_length, FLG_FONT_MAC, 14);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fonts[static_cast<size_t>(i)], macFonts[i]) << i;
    EXPECT_EQ(fonts[12], "(untouched)");
}

TEST(LanguageTable, GivesTheNameOfEachLanguage)
{
    const char* names[] = {"English", "Fran\xC3\xA7" "ais", "Deutsch", "Espa\xC3\xB1ol", "Italiano", "Nederlands",
                           "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", "Portugu\xC3\xAAs",
                           "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87",
                           "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"};
    const std::vector<juce::String> langs = read(&language_txt_pointer, &language_txt_length, FLG_LANG, 14);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(langs[static_cast<size_t>(i)], juce::String::fromUTF8(names[i])) << i;
    EXPECT_EQ(langs[12], "(untouched)");
}

TEST(LanguageTable, ReadWithAMaxOfFiveLeavesTheRestAlone)
{
    const std::vector<juce::String> fonts = read(&language_txt_pointer, &language_txt_length, FLG_FONT_MAC, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fonts[static_cast<size_t>(i)], macFonts[i]) << i;
    std::vector<juce::String> out(12, "(untouched)");
    TxtLoader::getInstance()->Load(&language_txt_pointer, &language_txt_length, FLG_FONT_MAC, out.data(), 5);
    TxtLoader::getInstance()->Load(&language_txt_pointer, &language_txt_length, FLG_LANG, out.data() + 5, 0);
    TxtLoader::releaseInstance();
    EXPECT_EQ(out[4], "Arial");
    for (size_t i = 5; i < 12; ++i)
        EXPECT_EQ(out[i], "(untouched)") << i;
}

TEST(WarningImage, IsAnEightBitRgbaPngWithoutInterlace)
{
    const std::string png(warning_png_pointer, static_cast<size_t>(warning_png_length));
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x38\0\0\0\x37", 8)) << "56 x 55";
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 6) << "colour type RGBA";
    EXPECT_EQ(png[28], 0) << "not interlaced";
}

TEST(WarningImage, DecodesWithTransparentGroundAndYellowInside)
{
    const juce::Image image = juce::ImageFileFormat::loadFrom(warning_png_pointer, static_cast<size_t>(warning_png_length));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 56);
    EXPECT_EQ(image.getHeight(), 55);
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "transparent corner";
    EXPECT_EQ(image.getPixelAt(55, 0).getAlpha(), 0) << "transparent corner";
    EXPECT_EQ(image.getPixelAt(28, 30), juce::Colours::black) << "the exclamation mark";
    EXPECT_EQ(image.getPixelAt(16, 45), juce::Colour(225, 208, 64)) << "the yellow inside";
    EXPECT_EQ(image.getPixelAt(28, 52), juce::Colours::black) << "the border";
}
} // namespace
