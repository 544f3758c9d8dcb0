#pragma once

#include "includes.h"

#include <memory>

// The characters that one font face has, as fontconfig lists them.
class FontCoverage
{
public:
    virtual ~FontCoverage() = default;
    virtual bool hasCharacter(juce::juce_wchar character) const = 0;
};

// One installed font face that fontconfig picked for a request.
struct FontConfigFace
{
    juce::String file;
    juce::StringArray families; // every name of the face's family, the primary one first
    juce::StringArray styles;
    std::shared_ptr<const FontCoverage> coverage; // null when fontconfig does not say
};

// Asks fontconfig for the installed face that best stands in for the family, in the given
// weight and slant, for text in the given language (an RFC 3066 tag such as "zh-cn", or empty).
// False when fontconfig has no scalable face at all.
bool matchFontConfigFace(const juce::String& family, bool bold, bool italic,
                         const juce::String& language, FontConfigFace& face);

// Frees fontconfig's configuration and caches; the next match loads them again.
void releaseFontConfig();
