/*
 * Turns a family, weight, slant and language into one installed font face by building a fontconfig
 * pattern, completing it and asking for the best match. The results are copied out of the matched
 * pattern, which is freed on return, so the caller's face does not depend on it. The coverage
 * object owns its character set and can outlive fontconfig's own data.
 */
#include "FontConfigMatch.h"

#include <fontconfig/fontconfig.h>

namespace
{
class CharSetCoverage : public FontCoverage
{
public:
    // A copy of its own: the matched one may live in fontconfig's cache files, which are
    // unmapped when fontconfig is released while typefaces may still hold their coverage.
    explicit CharSetCoverage(const FcCharSet* charSet) : m_charSet(FcCharSetCreate())
    {
        if (m_charSet != nullptr)
            FcCharSetMerge(m_charSet, charSet, nullptr);
    }

    ~CharSetCoverage() override
    {
        if (m_charSet != nullptr)
            FcCharSetDestroy(m_charSet);
    }

    bool hasCharacter(juce::juce_wchar character) const override
    {
        // If the set could not be allocated, every character is reported missing, whereas a null
        // coverage pointer means that nothing is known.
        return m_charSet != nullptr && FcCharSetHasChar(m_charSet, (FcChar32) character) == FcTrue;
    }

private:
    FcCharSet* m_charSet;

    JUCE_DECLARE_NON_COPYABLE(CharSetCoverage)
};

// Collects values by index until fontconfig has no more; a missing property gives an empty array.
// The strings belong to the pattern, hence the copies.
juce::StringArray stringValues(FcPattern* pattern, const char* object)
{
    juce::StringArray values;
    FcChar8* value = nullptr;

    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
        values.add(juce::String::fromUTF8((const char*) value));

    return values;
}

struct PatternDeleter
{
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
} // namespace

bool matchFontConfigFace(const juce::String& family, bool bold, bool italic,
                         const juce::String& language, FontConfigFace& face)
{
    PatternPtr request(FcPatternCreate());

    if (request == nullptr)
        return false;

    FcPatternAddString(request.get(), FC_FAMILY, (const FcChar8*) family.toRawUTF8());
    if (language.isNotEmpty())
        FcPatternAddString(request.get(), FC_LANG, (const FcChar8*) language.toRawUTF8());
    FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(request.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(request.get(), FC_SCALABLE, FcTrue);

    // The configuration's rules must be applied first and the defaults second, before FcFontMatch
    // can compare the request with the installed fonts.
    if (FcConfigSubstitute(nullptr, request.get(), FcMatchPattern) != FcTrue)
        return false;
    FcDefaultSubstitute(request.get());

    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, request.get(), &result));

    if (match == nullptr || result != FcResultMatch)
        return false;

    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        return false;

    FcBool scalable = FcFalse;
    // Asking for a scalable font is only a preference in matching, so the result is checked again.
    // A face that does not state the property is accepted.
    if (FcPatternGetBool(match.get(), FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
        return false;

    // The caller's face is left untouched by every failure above this point, but not by the final
    // check for an empty family list.
    face.file = juce::String::fromUTF8((const char*) file);
    face.families = stringValues(match.get(), FC_FAMILY);
    face.styles = stringValues(match.get(), FC_STYLE);

    // This set is borrowed from the match and must not be destroyed here.
    FcCharSet* charSet = nullptr;
    if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &charSet) == FcResultMatch)
        face.coverage = std::make_shared<CharSetCoverage>(charSet);
    else
        face.coverage.reset();

    // Callers look the face up by family name, so a match without one counts as a failure.
    return !face.families.isEmpty();
}

void releaseFontConfig()
{
    FcFini();
}
