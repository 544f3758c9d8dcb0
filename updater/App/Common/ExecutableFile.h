#pragma once

#include "includes.h"

#include <climits>
#include <unistd.h>

// The update file lies beside the running executable, so the source files that read it find
// special locations through these two instead of JUCE's own lookup. Each includer gets its own
// copy (internal linkage), as if the functions were written in that file.

// The running executable's file. The kernel's link gives the absolute path whatever the working
// directory or the way the program was started; an empty File when it cannot be read, and the
// update file then counts as missing.
[[maybe_unused]] static juce::File getExecutableFile()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);

    if (length <= 0)
        return juce::File();

    path[length] = '\0';
    return juce::File(juce::String::fromUTF8(path, static_cast<int>(length)));
}

// Whatever is asked for, the executable's file: its parent directory holds the update file.
[[maybe_unused]] static juce::File getSpecialLocation(juce::File::SpecialLocationType /*type*/)
{
    return getExecutableFile();
}
