/*
 * Turns the locale variables into an ordered list of identifiers. The message locale is settled
 * first, because it decides whether LANGUAGE is read at all. The names then pass one by one
 * through the same canonicalisation, and those that come out empty are dropped while duplicates
 * stay. The lookup is a parameter, and the overload without one reads the process environment.
 */
#include "PreferredLanguages.h"

#include <cctype>
#include <cstdlib>

namespace
{
bool isAlphaText(const std::string& text)
{
    if (text.empty())
        return false;
    // Taken as unsigned char because std::isalpha is undefined for negative values, which a plain
    // char can hold.
    for (unsigned char c : text)
        if (std::isalpha(c) == 0)
            return false;
    return true;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string titleCase(const std::string& text)
{
    std::string result = lowerCase(text);
    if (!result.empty())
        result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result;
}

// Splits at any one of the separator characters and keeps empty parts, so "de::en" at ":" gives
// "de", "" and "en". There is always at least one part, which is why canonicalLocaleIdentifier
// reads parts[0] without a check.
std::vector<std::string> splitAt(const std::string& text, const std::string& separators)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;)
    {
        const std::string::size_type end = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Chinese is told apart by script, which the environment's names leave to the region.
std::string chineseScriptOfRegion(const std::string& region)
{
    if (region.empty() || region == "CN" || region == "SG")
        return "Hans";
    if (region == "TW" || region == "HK" || region == "MO")
        return "Hant";
    return "";
}

bool isCLocale(const std::string& localeName)
{
    // The codeset is cut off first, so "C.UTF-8" counts as the C locale too.
    const std::string base = localeName.substr(0, localeName.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

const char* nonEmpty(const char* value)
{
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}
} // namespace

std::string canonicalLocaleIdentifier(const std::string& localeName)
{
    if (isCLocale(localeName))
        return "";
    const std::string base = localeName.substr(0, localeName.find_first_of(".@"));
    const std::vector<std::string> parts = splitAt(base, "_-");

    const std::string language = lowerCase(parts[0]);
    if (language.empty())
        return "";

    std::string script;
    std::string region;
    for (std::size_t i = 1; i < parts.size(); ++i)
    {
        // A four-letter part counts as a script only before any region; otherwise the first
        // non-empty part is the region and later ones are ignored. "zh_Hant_TW" gives Hant and TW,
        // "es_419" gives the region 419.
        if (script.empty() && region.empty() && parts[i].size() == 4 && isAlphaText(parts[i]))
            script = titleCase(parts[i]);
        else if (region.empty() && !parts[i].empty())
            region = upperCase(parts[i]);
    }
    // A script written in the name wins over the one derived here: "zh_HK" becomes "zh-Hant_HK",
    // while "zh_Hans_HK" keeps Hans.
    if (language == "zh" && script.empty())
        script = chineseScriptOfRegion(region);

    std::string identifier = language;
    if (!script.empty())
        identifier += "-" + script;
    if (!region.empty())
        identifier += "_" + region;
    return identifier;
}

std::vector<std::string> preferredLanguages(const EnvironmentLookup& lookup)
{
    // This pointer is still used after LANGUAGE has been looked up, so a lookup must not reuse one
    // buffer for its results.
    const char* messageLocale = nonEmpty(lookup("LC_ALL"));
    if (messageLocale == nullptr)
        messageLocale = nonEmpty(lookup("LC_MESSAGES"));
    if (messageLocale == nullptr)
        messageLocale = nonEmpty(lookup("LANG"));
    if (messageLocale == nullptr || isCLocale(messageLocale))
        return {};

    std::vector<std::string> identifiers;
    auto add = [&identifiers](const std::string& localeName) {
        const std::string identifier = canonicalLocaleIdentifier(localeName);
        if (!identifier.empty())
            identifiers.push_back(identifier);
    };
    if (const char* languageList = nonEmpty(lookup("LANGUAGE")))
        for (const std::string& entry : splitAt(languageList, ":"))
            add(entry);
    // The message locale comes last, as the fallback: LANGUAGE "fr:de" with LANG "de_DE.UTF-8"
    // gives "fr", "de", "de_DE".
    add(messageLocale);
    return identifiers;
}

std::vector<std::string> preferredLanguages()
{
    return preferredLanguages([](const char* name) -> const char* { return std::getenv(name); });
}
