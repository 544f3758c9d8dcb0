// The text-table parser: how lines, headers, sections and values are read.
#include "Loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Fills the slots before a parse, so that a slot the parser never wrote can be told from one that
// received an empty value.
const juce::String untouched = "(untouched)";

// Parses `table` as the program parses an embedded table: from a buffer of exactly its length,
// with no terminating NUL, so that a read past its end shows under AddressSanitizer.
std::vector<juce::String> parse(const std::string& table, FlgTable section, int max, int slots = 8)
{
    std::vector<char> bytes(table.begin(), table.end());
    // An empty table is passed as a null pointer with length 0.
    const char* pointer = bytes.empty() ? nullptr : bytes.data();
    const int length = static_cast<int>(bytes.size());
    // There must be at least max slots, since Load is told only max and not the size of the array.
    // Slots beyond max show whether it wrote too far.
    std::vector<juce::String> out(static_cast<size_t>(slots), untouched);
    TxtLoader::getInstance()->Load(&pointer, &length, section, out.data(), max);
    TxtLoader::releaseInstance();
    return out;
}

// The expected slots: the given values, then untouched ones.
std::vector<juce::String> values(std::vector<juce::String> stored, int slots = 8)
{
    // Pads the list to the slot count, but would also cut a longer one, so a case can expect at
    // most that many values.
    stored.resize(static_cast<size_t>(slots), untouched);
    return stored;
}

struct ParseCase
{
    // Becomes part of the gtest name, so it must be unique within the list and hold only letters,
    // digits and underscores.
    const char* name;
    std::string table;
    FlgTable section;
    // Goes to Load unchanged, so it may be zero or negative; the number of slots compared stays
    // eight.
    int max;
    std::vector<juce::String> expected;
};

// gtest finds this by argument-dependent lookup and prints just the name for a failing case
// instead of the whole table.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextTableParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(TextTableParse, StoresTheValuesOfTheWantedSection)
{
    const ParseCase& c = GetParam();
    // Compares all eight slots, so a value stored too many or in the wrong place fails as surely
    // as a missing one.
    EXPECT_EQ(parse(c.table, c.section, c.max), values(c.expected));
}

// Order matters in the expected lists: in SectionTwiceContinuesTheNumbering, "c" must land in slot
// 2, not overwrite slot 0. NulEndsALine passes its length because a std::string made from the bare
// literal would stop at the first NUL; the 13 bytes are the 12 written plus the literal's own
// terminator. The UTF-8 text is split before "ais" because a hex escape would otherwise take in
// the letter a.
const ParseCase parseCases[] = {
    {"EmptyTable", "", FLG_STR, 8, {}},
    {"ValuesBeforeAnyHeaderBelongToNoSection", "\"a\"\n:STR\n\"b\"\n", FLG_STR, 8, {"b"}},
    {"EmptyLinesAndCommentsAreIgnored", ":STR\n\n# \"not a value\"\n\"a\"\n\n\"b\"\n", FLG_STR, 8, {"a", "b"}},
    {"LastLineWithoutLineEndIsRead", ":STR\n\"a\"\n\"b\"", FLG_STR, 8, {"a", "b"}},
    {"NulEndsALine", std::string(":STR\0\"a\"\0\"b\"", 13), FLG_STR, 8, {"a", "b"}},
    {"OtherSectionsAreSkipped", ":LANG\n\"x\"\n:STR\n\"a\"\n:FONT_MAC\n\"y\"\n", FLG_STR, 8, {"a"}},
    {"FontSection", ":FONT_WIN\n\"w\"\n:FONT_MAC\n\"m\"\n:LANG\n\"l\"\n", FLG_FONT_MAC, 8, {"m"}},
    {"FontWinSelectsNoSection", ":FONT_WIN\n\"w\"\n", FLG_FONT_MAC, 8, {}},
    {"UnknownHeaderEndsTheSection", ":STR\n\"a\"\n:OTHER\n\"x\"\n:STR\n\"b\"\n", FLG_STR, 8, {"a", "b"}},
    {"KeywordAnywhereInTheHeader", ":my STR table\n\"a\"\n", FLG_STR, 8, {"a"}},
    {"KeywordsAreCaseSensitive", ":str\n\"a\"\n", FLG_STR, 8, {}},
    {"LangWinsOverStr", ":STR_LANG\n\"a\"\n", FLG_LANG, 8, {"a"}},
    {"LangWinsOverStrWhateverTheirPlace", ":LANG STR\n\"a\"\n", FLG_STR, 8, {}},
    {"FontMacWinsOverLang", ":LANG FONT_MAC\n\"a\"\n", FLG_FONT_MAC, 8, {"a"}},
    {"EofWinsOverEveryKeyword", ":STR\n\"a\"\n:STR EOF\n\"b\"\n", FLG_STR, 8, {"a"}},
    {"HeaderAfterABlankIsAValueLine", ":STR\n\"a\"\n :LANG \"b\"\n\"c\"\n", FLG_STR, 8, {"a", "b", "c"}},
    {"CommentAfterABlankIsAValueLine", ":STR\n #\"a\"\n", FLG_STR, 8, {"a"}},
    {"SectionTwiceContinuesTheNumbering", ":STR\n\"a\"\n\"b\"\n:LANG\n\"x\"\n:STR\n\"c\"\n", FLG_STR, 8, {"a", "b", "c"}},
    {"NothingAfterEofIsRead", ":STR\n\"a\"\n:EOF\n\"b\"\n:STR\n\"c\"\n", FLG_STR, 8, {"a"}},
    {"BytesAfterEofAreNotEvenLines", ":STR\n\"a\"\n:EOF\n" + std::string(3000, 'x'), FLG_STR, 8, {"a"}},
    {"HeaderOnTheByteOrderMarkLineIsNotRecognised", "\xEF\xBB\xBF:STR\r\n\"a\"\r\n", FLG_STR, 8, {}},
    {"ByteOrderMarkLineBeforeTheHeader", "\xEF\xBB\xBF\r\n:STR\r\n\"a\"\r\n", FLG_STR, 8, {"a"}},
    {"ValueWithoutQuoteIsEmptyAndCounts", ":STR\nno quote\n\"b\"\n", FLG_STR, 8, {"", "b"}},
    {"TwoQuotesAreTheEmptyValue", ":STR\n\"\"\n\"b\"\n", FLG_STR, 8, {"", "b"}},
    {"MissingClosingQuoteRunsToTheLineEnd", ":STR\n\"open value\n\"b\"\n", FLG_STR, 8, {"open value", "b"}},
    {"TextAroundTheQuotesIsIgnored", ":STR\n  label = \"a\" trailing \"x\"\n", FLG_STR, 8, {"a"}},
    {"MaxLimitsTheStoredValues", ":STR\n\"a\"\n\"b\"\n\"c\"\n", FLG_STR, 2, {"a", "b"}},
    {"MaxZeroStoresNothing", ":STR\n\"a\"\n", FLG_STR, 0, {}},
    {"NegativeMaxStoresNothing", ":STR\n\"a\"\n", FLG_STR, -1, {}},
    {"Utf8IsDecoded", ":STR\n\"Fran\xC3\xA7" "ais \xE6\x97\xA5\xE6\x9C\xAC\"\n", FLG_STR, 8,
     {juce::CharPointer_UTF8("Fran\xC3\xA7" "ais \xE6\x97\xA5\xE6\x9C\xAC")}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextTableParse, testing::ValuesIn(parseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Escapes inside a value, each in a table of its own.
struct EscapeCase
{
    const char* name;
    // The whole line as it stands in the table, quotes included and line end excluded.
    const char* line;
    const char* value;
};

class TextTableEscape : public testing::TestWithParam<EscapeCase>
{
};

TEST_P(TextTableEscape, ResolvesTheValue)
{
    const EscapeCase& c = GetParam();
    // The line end is CR LF, so a backslash at the end of the line sits directly before a CR,
    // which must not be taken as the escaped character.
    EXPECT_EQ(parse(std::string(":STR\r\n") + c.line + "\r\n", FLG_STR, 8), values({c.value}));
}

// Raw strings show the backslashes just as the parser gets them. Pairs are resolved from the left:
// in "a\\"b the two backslashes become one, the next quote closes the value and b is dropped. In
// "ab\" the backslash takes the quote, so nothing closes the value and it runs to the line end as
// ab followed by a quote.
const EscapeCase escapeCases[] = {
    {"EscapedQuoteDoesNotEndTheValue", R"("say \"hi\" now")", "say \"hi\" now"},
    {"EscapedBackslash", R"("a\\b")", "a\\b"},
    {"EscapedBackslashBeforeTheClosingQuote", R"("a\\"b)", "a\\"},
    {"EscapedN", R"("a\nb")", "a\nb"},
    {"EscapedR", R"("a\rb")", "a\rb"},
    {"EscapedT", R"("a\tb")", "a\tb"},
    {"OtherLetterKeepsTheBackslash", R"("a\qb")", "a\\qb"},
    {"BackslashAtTheLineEndIsKept", R"("ab\)", "ab\\"},
    {"BackslashBeforeTheClosingQuoteEscapesIt", R"("ab\")", "ab\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextTableEscape, testing::ValuesIn(escapeCases),
                         [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

// One table, written with each kind of line end.
class TextTableLineEnds : public testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(TextTableLineEnds, GiveTheSameValues)
{
    // The byte order mark has a line to itself, because a header on the same line would not be
    // recognised. The empty lines put several line ends in a row.
    const std::vector<std::string> lines = {"\xEF\xBB\xBF", ":FONT_WIN", "", "\"w\"", "", ":STR", "",
                                            "\"a\"",        "# note",    "", "\"b\"", ":EOF"};
    const std::vector<std::string>& ends = GetParam();
    std::string table;
    for (size_t i = 0; i < lines.size(); ++i)
        table += lines[i] + ends[i % ends.size()];
    EXPECT_EQ(parse(table, FLG_STR, 8), values({"a", "b"}));
}

// Keep the order in step with the names in lineEndName, which are picked by index.
const std::vector<std::string> lineEndKinds[] = {{"\r\n"}, {"\n"}, {"\r"}, {"\r\n", "\n", "\r", "\n\r"}};

std::string lineEndName(const testing::TestParamInfo<std::vector<std::string>>& info)
{
    // Needs one entry for each element of lineEndKinds; a kind without a name would read past this
    // array.
    const char* names[] = {"CrLf", "Lf", "Cr", "Mixed"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextTableLineEnds, testing::ValuesIn(lineEndKinds), lineEndName);

// Malformed UTF-8 in a value: every byte that starts no well-formed sequence shows as U+FFFD,
// and the rest of the value is kept.
struct Utf8Case
{
    const char* name;
    const char* value;
    // Wide text, so that the expected characters do not themselves depend on UTF-8 decoding. Each
    // one fits a single wchar_t.
    const wchar_t* decoded;
};

class TextTableMalformedUtf8 : public testing::TestWithParam<Utf8Case>
{
};

TEST_P(TextTableMalformedUtf8, IsRepairedNotTrusted)
{
    const Utf8Case& c = GetParam();
    // The second value shows that a damaged sequence swallows neither the closing quote nor the
    // following line.
    EXPECT_EQ(parse(std::string(":STR\n\"") + c.value + "\"\n\"next\"\n", FLG_STR, 8),
              values({juce::String(c.decoded), "next"}));
}

// Replacement goes byte by byte: E0 before A gives one U+FFFD and keeps the A, while the cut pair
// E6 97 gives two. The overlong C0 80 would decode to NUL and end the string early if it were
// accepted. ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000, one past
// the last code point.
const Utf8Case utf8Cases[] = {
    {"StrayContinuationByte", "a\x88" "b", L"a\xFFFD" L"b"},
    {"OverlongNul", "a\xC0\x80" "b", L"a\xFFFD\xFFFD" L"b"},
    {"OverlongThreeBytes", "a\xE0\x80\x81" "b", L"a\xFFFD\xFFFD\xFFFD" L"b"},
    {"LeadWithoutContinuation", "\xE0" "A", L"\xFFFD" L"A"},
    {"SequenceCutAtTheValueEnd", "ok\xE6\x97", L"ok\xFFFD\xFFFD"},
    {"Surrogate", "\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},
    {"BeyondTheLastCodePoint", "\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
    {"InvalidByte", "\xFF" "x", L"\xFFFD" L"x"},
    {"ValidAroundInvalid", "\xC3\xA7\xFE\xE6\x97\xA5", L"\x00E7\xFFFD\x65E5"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextTableMalformedUtf8, testing::ValuesIn(utf8Cases),
                         [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

// The pointer leads to a readable table with a value in it, so only the length can keep the slots
// untouched.
TEST(TextTable, LengthOfZeroOrLessStoresNothing)
{
    const std::string table = ":STR\n\"a\"\n";
    const char* pointer = table.data();
    // Shared by all three lengths without a reset, so a value stored by one pass would also fail
    // the later ones.
    std::vector<juce::String> out(2, untouched);
    for (int length : {0, -1, -100})
    {
        TxtLoader::getInstance()->Load(&pointer, &length, FLG_STR, out.data(), 2);
        EXPECT_EQ(out, values({}, 2)) << "length " << length;
    }
    TxtLoader::releaseInstance();
}

TEST(TextTable, LengthEndsTheTableEvenWithoutNul)
{
    // Two tables one after the other in memory: the first one's length alone ends it.
    const std::string both = ":STR\n\"a\"\n:STR\n\"b\"\n";
    const char* pointer = both.data();
    // Five bytes for the header line and four for the value line. Reading on would reach the
    // second table and put "b" into slot 1.
    const int length = 9;
    std::vector<juce::String> out(2, untouched);
    TxtLoader::getInstance()->Load(&pointer, &length, FLG_STR, out.data(), 2);
    TxtLoader::releaseInstance();
    EXPECT_EQ(out, values({"a"}, 2));
}

// A line longer than 2047 bytes is cut to its first 2047 bytes and the rest of it skipped.
TEST(TextTableLongLine, IsCutAndTheNextLineReadAsUsual)
{
    const std::string longValue(3000, 'v');
    const std::vector<juce::String> out = parse(":STR\n\"" + longValue + "\"\n\"b\"\n", FLG_STR, 8);
    // The opening quote takes one of the 2047 bytes, which leaves 2046 for the value. The closing
    // quote is cut off, so the value runs to the cut.
    EXPECT_EQ(out[0], juce::String(std::string(2046, 'v')));
    // Were the cut rest read as a line of its own, its lone quote would give an empty value here
    // and push "b" to slot 2.
    EXPECT_EQ(out[1], "b");
    EXPECT_EQ(out[2], untouched);
}

TEST(TextTableLongLine, CutRestThatLooksLikeAValueIsNotOne)
{
    // The opening quote and 2046 letters fill the 2047 bytes exactly, so the rest begins with two
    // quotes. Read as a separate line, it would store an empty value in slot 1.
    const std::string line = "\"" + std::string(2046, 'v') + "\"\"hidden\"";
    const std::vector<juce::String> out = parse(":STR\n" + line + "\n", FLG_STR, 8);
    EXPECT_EQ(out[0], juce::String(std::string(2046, 'v')));
    EXPECT_EQ(out[1], untouched);
}

TEST(TextTableLongLine, LineOfExactly2047BytesIsKeptWhole)
{
    // One quote, 2045 letters and one quote: the closing quote is the last byte that fits.
    const std::string line = "\"" + std::string(2045, 'v') + "\"";
    ASSERT_EQ(line.size(), 2047u);
    EXPECT_EQ(parse(":STR\n" + line + "\n", FLG_STR, 8), values({juce::String(std::string(2045, 'v'))}));
}

TEST(TextTableLongLine, AtTheTableEndIsNotReadPastIt)
{
    // The table has neither a closing quote nor a line end, so skipping the rest of the line must
    // stop at the table's length.
    const std::vector<juce::String> out = parse(":STR\n\"" + std::string(5000, 'v'), FLG_STR, 8);
    EXPECT_EQ(out[0], juce::String(std::string(2046, 'v')));
    EXPECT_EQ(out[1], untouched);
}

TEST(TextTableLongLine, LongHeaderIsJudgedByItsFirst2047Bytes)
{
    // The colon and the first 2046 dashes fill the limit, so the cut falls before the EOF keyword.
    const std::string header = ":" + std::string(2100, '-') + "EOF";
    EXPECT_EQ(parse(":STR\n" + header + "\n\"a\"\n", FLG_STR, 8), values({}))
        << "the cut header selects no section, and its EOF is never seen";
    // Tells the two readings apart: an EOF that counted would also leave the first table without
    // values, but here it would keep "a" from being stored.
    EXPECT_EQ(parse(":STR\n\"x\"\n" + header + "\n:STR\n\"a\"\n", FLG_STR, 8), values({"x", "a"}));
}

TEST(TextTableRead, WritesTheValueOfOneLine)
{
    // After C++ has resolved its own escapes, the line holds a\tb\"c between the outer quotes,
    // with real backslashes for Read to resolve.
    char line[] = "label \"a\\tb\\\"c\" rest";
    // As large as the line, which is enough because resolving escapes only shortens the text. Read
    // is given no buffer size.
    char value[sizeof(line)];
    TxtLoader::getInstance()->Read(line, value);
    TxtLoader::releaseInstance();
    EXPECT_STREQ(value, "a\tb\"c");
}

TEST(TextTableRead, LineWithoutQuoteGivesTheEmptyValue)
{
    char line[] = "no quote here";
    // Filled beforehand, so the test passes only if Read really writes the empty string.
    char value[sizeof(line)] = "stale";
    TxtLoader::getInstance()->Read(line, value);
    TxtLoader::releaseInstance();
    EXPECT_STREQ(value, "");
}
} // namespace
