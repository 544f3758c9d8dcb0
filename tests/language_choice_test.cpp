// The language chosen at start-up from the preferred languages of the locale environment.
#include "Loader.h"
#include "PreferredLanguages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
using Environment = std::map<std::string, std::string>;

// Runs preferredLanguages on a lookup of its own, so the process's real environment is neither
// read nor changed. As with getenv, an unset variable gives null, and a set but empty one gives an
// empty string.
std::vector<std::string> preferredIn(const Environment& environment)
{
    return preferredLanguages([&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

// Sets the process's locale environment to exactly `environment`, so that no case depends on
// the machine's own locale or on the case before it.
void setLocaleEnvironment(const Environment& environment)
{
    // Variables the map leaves out are unset, not left alone. A leftover LC_ALL, for one, would
    // override the LANG of the next case.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const auto found = environment.find(name);
        if (found == environment.end())
            unsetenv(name);
        else
            setenv(name, found->second.c_str(), 1);
    }
}

struct IdentifierCase
{
    const char* name;
    const char* localeName;
    // Empty when the locale name states no preference and is to be skipped.
    const char* identifier;
};

void PrintTo(const IdentifierCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanonicalIdentifier : public testing::TestWithParam<IdentifierCase>
{
};

TEST_P(CanonicalIdentifier, OfLocaleName)
{
    EXPECT_EQ(canonicalLocaleIdentifier(GetParam().localeName), GetParam().identifier);
}

// Language, script and region are put in canonical case, with a hyphen before the script and an
// underscore before the region: sr_latn_RS becomes sr-Latn_RS. For Chinese a missing script is
// derived from the region, so zh_TW gives zh-Hant_TW, but a script that is given stays, as in
// zh_Hant_CN. A region with no known script, as in zh_US, gets none.
const IdentifierCase identifierCases[] = {
    {"LanguageAlone", "fr", "fr"},
    {"LanguageAndRegion", "pt_BR", "pt_BR"},
    {"CodesetDropped", "de_DE.UTF-8", "de_DE"},
    {"ModifierDropped", "de_DE@euro", "de_DE"},
    {"CodesetAndModifierDropped", "ca_ES.UTF-8@valencia", "ca_ES"},
    {"CaseMadeCanonical", "DE_de", "de_DE"},
    {"HyphenAsSeparator", "en-GB", "en_GB"},
    {"NumericRegion", "es_419.UTF-8", "es_419"},
    {"ScriptKept", "sr_latn_RS", "sr-Latn_RS"},
    {"ChinaIsSimplified", "zh_CN.UTF-8", "zh-Hans_CN"},
    {"SingaporeIsSimplified", "zh_SG", "zh-Hans_SG"},
    {"TaiwanIsTraditional", "zh_TW.UTF-8", "zh-Hant_TW"},
    {"HongKongIsTraditional", "zh_HK", "zh-Hant_HK"},
    {"MacaoIsTraditional", "zh_MO", "zh-Hant_MO"},
    {"ChineseWithoutRegionIsSimplified", "zh", "zh-Hans"},
    {"ChineseWithOtherRegionHasNoScript", "zh_US", "zh_US"},
    {"ChineseScriptGivenWins", "zh_Hant_CN", "zh-Hant_CN"},
    {"CLocaleSkipped", "C", ""},
    {"CUtf8LocaleSkipped", "C.UTF-8", ""},
    {"PosixLocaleSkipped", "POSIX", ""},
    {"EmptySkipped", "", ""},
    {"NoLanguageSkipped", "_DE.UTF-8", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, CanonicalIdentifier, testing::ValuesIn(identifierCases),
                         [](const testing::TestParamInfo<IdentifierCase>& info) { return info.param.name; });

struct EnvironmentCase
{
    const char* name;
    Environment environment;
    // In order of preference, which the comparison checks too.
    std::vector<std::string> preferred;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreferredLanguagesOf : public testing::TestWithParam<EnvironmentCase>
{
};

TEST_P(PreferredLanguagesOf, Environment)
{
    EXPECT_EQ(preferredIn(GetParam().environment), GetParam().preferred);
}

// The entries of LANGUAGE come first, then one locale from the first non-empty variable of LC_ALL,
// LC_MESSAGES and LANG. So ":sv::fr:" with LANG de_DE gives sv, fr, de_DE. The list counts only
// beside a real locale: LC_ALL set to C gives no preference at all, though LANGUAGE says fr and
// LANG says de_DE.
const EnvironmentCase environmentCases[] = {
    {"NothingSet", {}, {}},
    {"LangAlone", {{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
    {"LanguageListFirstThenTheLocale",
     {{"LANGUAGE", "sv:fr_FR"}, {"LANG", "de_DE.UTF-8"}},
     {"sv", "fr_FR", "de_DE"}},
    {"EmptyListEntriesSkipped", {{"LANGUAGE", ":sv::fr:"}, {"LANG", "de_DE"}}, {"sv", "fr", "de_DE"}},
    {"CEntriesOfTheListSkipped", {{"LANGUAGE", "C:fr"}, {"LANG", "de_DE"}}, {"fr", "de_DE"}},
    {"LcAllOverridesTheOthers",
     {{"LC_ALL", "it_IT.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}},
     {"it_IT"}},
    {"LcMessagesOverridesLang", {{"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}}, {"fr_FR"}},
    {"EmptyVariablesAreUnset", {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "nl_NL"}}, {"nl_NL"}},
    {"CLocaleHasNoPreference", {{"LANG", "C.UTF-8"}}, {}},
    {"ListIgnoredUnderTheCLocale", {{"LANGUAGE", "fr"}, {"LC_ALL", "C"}, {"LANG", "de_DE"}}, {}},
    {"ListIgnoredWithoutLocale", {{"LANGUAGE", "fr"}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PreferredLanguagesOf, testing::ValuesIn(environmentCases),
                         [](const testing::TestParamInfo<EnvironmentCase>& info) { return info.param.name; });

struct ChoiceCase
{
    const char* name;
    Environment environment;
    // Index of the language in the loader. 0 is English and also the result when nothing matches.
    unsigned int language;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class LanguageChoice : public testing::TestWithParam<ChoiceCase>
{
protected:
    // Must come before the first use of TxtLoader, which reads the environment when the instance
    // is created.
    void SetUp() override { setLocaleEnvironment(GetParam().environment); }
    // The loader is one instance for the process; left alive, it would carry this case's language
    // into the next.
    void TearDown() override { TxtLoader::releaseInstance(); }
};

TEST_P(LanguageChoice, AtCreation)
{
    TxtLoader::createInstance();
    EXPECT_EQ(TxtLoader::getInstance()->m_index, GetParam().language);
}

TEST_P(LanguageChoice, ByChkLocale)
{
    // getInstance creates the loader, and chkLocale then works out the choice again and returns
    // it. It must agree with what creation stored in m_index.
    EXPECT_EQ(TxtLoader::getInstance()->chkLocale(), GetParam().language);
}

// The preferences are tried in order and the first that matches a language wins, whatever its
// region: sv_SE then fr gives 1. Chinese needs a script, so zh_US is passed over and ja gives 11.
// An identifier of 16 characters is skipped, so fr wins with 1, while one of 15 still matches
// German by its first letters and gives 2. An identifier with a non-ASCII byte is skipped as well,
// which lets it give 4.
const ChoiceCase choiceCases[] = {
    {"GermanWithRegion", {{"LANG", "de_AT.UTF-8"}}, 2},
    {"UnmatchedFirstThenFrench", {{"LANGUAGE", "sv_SE:fr"}, {"LANG", "sv_SE.UTF-8"}}, 1},
    {"FirstMatchWins", {{"LANGUAGE", "ja:ko"}, {"LANG", "ru_RU.UTF-8"}}, 11},
    {"LocaleAfterTheList", {{"LANGUAGE", "sv:fi"}, {"LANG", "nl_BE.UTF-8"}}, 5},
    {"OnlyUnmatchedLanguages", {{"LANGUAGE", "sv:fi"}, {"LANG", "da_DK.UTF-8"}}, 0},
    {"EmptyList", {{"LANGUAGE", ""}, {"LANG", "C.UTF-8"}}, 0},
    {"NoPreferenceAtAll", {}, 0},
    {"English", {{"LANG", "en_US.UTF-8"}}, 0},
    {"Spanish", {{"LC_ALL", "es_MX.UTF-8"}}, 3},
    {"Italian", {{"LC_MESSAGES", "it_CH"}}, 4},
    {"Russian", {{"LANG", "ru_RU.UTF-8"}}, 6},
    {"Portuguese", {{"LANG", "pt_BR.UTF-8"}}, 7},
    {"SimplifiedChinese", {{"LANG", "zh_CN.UTF-8"}}, 8},
    {"TraditionalChinese", {{"LANG", "zh_TW.UTF-8"}}, 9},
    {"TraditionalChineseOfHongKong", {{"LANGUAGE", "zh_HK"}, {"LANG", "en_HK.UTF-8"}}, 9},
    {"ChineseWithoutScriptMatchesNothing", {{"LANGUAGE", "zh_US:ja"}, {"LANG", "en_US.UTF-8"}}, 11},
    {"Korean", {{"LANG", "ko_KR.UTF-8"}}, 10},
    {"UpperCaseLocale", {{"LANG", "FR_FR.UTF-8"}}, 1},
    {"IdentifierOf16CharactersSkipped", {{"LANGUAGE", "deutschlandwelts:fr"}, {"LANG", "de_DE"}}, 1},
    {"IdentifierOf15CharactersMatches", {{"LANGUAGE", "deutschlandwelt:fr"}, {"LANG", "fr_FR"}}, 2},
    {"NonAsciiIdentifierSkipped", {{"LANGUAGE", "de\xC3\xA9:it"}, {"LANG", "de_DE"}}, 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, LanguageChoice, testing::ValuesIn(choiceCases),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(LanguageChoiceFlags, EveryLanguageIsOffered)
{
    // With German chosen, the flags must still be set for all 12 languages and not just the
    // current one.
    setLocaleEnvironment({{"LANG", "de_DE.UTF-8"}});
    TxtLoader* loader = TxtLoader::getInstance();
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(loader->m_enable[i]) << i;
    // A plain TEST has no TearDown, so the instance is released here for the tests that follow.
    TxtLoader::releaseInstance();
}
} // namespace
