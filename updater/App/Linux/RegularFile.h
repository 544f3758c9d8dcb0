#pragma once

#include "includes.h"

#include <cstdint>

// A file opened for reading only if it is a regular file. Opening never waits: a FIFO without a
// writer, a device node or a socket in the update file's place would otherwise hold the caller in
// its open for as long as nothing happens at the other end. Anything but a regular file (after
// following symbolic links) counts as a file that cannot be opened.
class RegularFile
{
public:
    explicit RegularFile(const juce::File& file);
    ~RegularFile();

    bool openedOk() const { return m_descriptor >= 0; }

    // The size when it was opened; -1 when it did not open.
    std::int64_t size() const { return m_size; }

    // Reads up to `count` bytes from `position` on; gives how many arrived, fewer at the end of the
    // file or when the reading fails.
    std::int64_t readAt(std::int64_t position, unsigned char* buffer, std::int64_t count);

private:
    int m_descriptor = -1;
    std::int64_t m_size = -1;

    JUCE_DECLARE_NON_COPYABLE(RegularFile)
};
