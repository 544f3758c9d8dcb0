/*
 * Ties the embedded string tables, the warning image and the locale prefixes to fixed indexes, and
 * exposes each array through one pointer.
 */
#include "Table.h"

#include "Binary.h"

namespace
{
// Row order matters: Screens.cpp picks its layout by index, 6 for Russian, 8 and 9 for Chinese, 10
// for Korean, 11 for Japanese.
const TableEntry textList[TEXT_LIST_SIZE] = {
    {&english_txt_pointer, &english_txt_length},
    {&french_txt_pointer, &french_txt_length},
    {&german_txt_pointer, &german_txt_length},
    {&spanish_txt_pointer, &spanish_txt_length},
    {&italian_txt_pointer, &italian_txt_length},
    {&dutch_txt_pointer, &dutch_txt_length},
    {&russian_txt_pointer, &russian_txt_length},
    {&portuguese_txt_pointer, &portuguese_txt_length},
    {&simplified_chinese_txt_pointer, &simplified_chinese_txt_length},
    {&traditional_chinese_txt_pointer, &traditional_chinese_txt_length},
    {&korean_txt_pointer, &korean_txt_length},
    {&japanese_txt_pointer, &japanese_txt_length},
};

const TableEntry imageList[IMAGE_LIST_SIZE] = {
    {&warning_png_pointer, &warning_png_length},
};

// Prefixes of the platform's canonical locale identifiers; the Chinese codes carry their
// script, so a Chinese identifier without one matches neither.
const juce::String langList[LANG_LIST_SIZE] = {
    "en", "fr", "de", "es", "it", "nl", "ru", "pt", "zh-Hans", "zh-Hant", "ko", "ja",
};
} // namespace

// Namespace-scope constants are private to their unit by default; the extern declarations in
// Table.h make these three linkable.
const TableEntry* const ptextList = textList;
const TableEntry* const pimageList = imageList;
// The strings behind this pointer are constructed during static initialisation, so another unit's
// static initialiser must not read them.
const juce::String* const plangList = langList;
