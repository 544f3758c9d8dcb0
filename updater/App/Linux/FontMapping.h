#pragma once

// Makes every font name that the language table gives draw real glyphs on Linux: names of
// fonts that only the design's own platform has are mapped to an installed family that covers
// the same script, and a character that a font lacks is taken from the fallback font. Call it
// on the message thread before any window is made; calling it again changes nothing.
void installFontMapping();
