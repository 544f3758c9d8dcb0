#pragma once

#include "includes.h"

// One embedded resource, reached through the variables of the resource unit, so that a row
// stays valid whatever order the units are initialised in.
struct TableEntry
{
    const char** pointer; // address of the resource's <name>_pointer
    const int* length;    // address of the resource's <name>_length
};

const int TEXT_LIST_SIZE = 12;  // one string table per language, by language index
const int IMAGE_LIST_SIZE = 1;  // image 0: the warning image
const int LANG_LIST_SIZE = 12;  // one locale code per language, by language index

extern const TableEntry* const ptextList;
extern const TableEntry* const pimageList;
extern const juce::String* const plangList;
