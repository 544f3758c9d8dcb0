#pragma once

#include <functional>
#include <string>
#include <vector>

// The user's preferred languages, most preferred first, each as a canonical locale identifier
// of the form language[-Script][_REGION] ("de_DE", "zh-Hant_TW", "pt_BR").
//
// They come from the locale environment as gettext reads it: the colon-separated LANGUAGE
// list, then the message locale (the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty). As with gettext, LANGUAGE counts only when the message locale is a real one: under
// the C or POSIX locale, or with none set, there is no preference at all.
std::vector<std::string> preferredLanguages();

// The same, reading the variables through `lookup`, which gives a variable's value or null.
using EnvironmentLookup = std::function<const char*(const char* name)>;
std::vector<std::string> preferredLanguages(const EnvironmentLookup& lookup);

// One locale name of the environment ("de_DE.UTF-8", "sr_RS@latin", "zh_TW") as a canonical
// identifier: codeset and modifier dropped, language in lower case, script in title case,
// region in upper case. Chinese gets its script from its region (CN and SG Simplified; TW, HK
// and MO Traditional; no region at all Simplified); Chinese with another region keeps no script.
// Empty for the C and POSIX locales and for names without a language.
std::string canonicalLocaleIdentifier(const std::string& localeName);
