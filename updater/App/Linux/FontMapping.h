#pragma once

#include <vector>

// An installed font family that draws the texts meant for a font of the design's own platform.
struct FontSubstitute
{
    const char* designFamily;
    const char* installedFamily;
    const char* language; // the script it is chosen for, as an RFC 3066 tag
    const char* debianPackage; // where the installed family comes from
};

// Every font name of the language table that is mapped, with what it is mapped to.
std::vector<FontSubstitute> fontSubstitutesForDesignFonts();

// Makes every font name that the language table gives draw real glyphs on Linux: names of
// fonts that only the design's own platform has are mapped to an installed family that covers
// the same script, and a character that a font lacks is taken from the fallback font. Call it
// on the message thread before any window is made; calling it again changes nothing.
void installFontMapping();
