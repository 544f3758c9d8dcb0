#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const juce::File& file)
{
    const char* const path = file.getFullPathName().toRawUTF8();
    struct stat status;

    // What the path shows is no regular file is not opened at all: opening some devices acts on them.
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return;

    // Something may be swapped in before the open, so O_NONBLOCK keeps the open itself from
    // waiting for a FIFO's writer or a device, and the type that counts is that of what was opened.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (descriptor < 0)
        return;

    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);

    // A regular file ignores O_NONBLOCK; it is cleared all the same so that every read is plain.
    const int flags = regular ? fcntl(descriptor, F_GETFL) : -1;

    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        close(descriptor);
        return;
    }

    m_descriptor = descriptor;
    m_size = static_cast<std::int64_t>(status.st_size);
}

RegularFile::~RegularFile()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

std::int64_t RegularFile::readAt(std::int64_t position, unsigned char* buffer, std::int64_t count)
{
    if (m_descriptor < 0 || position < 0 || buffer == nullptr)
        return 0;

    std::int64_t done = 0;

    // One read delivers at most about 2 GiB on Linux, so the largest blocks take two.
    while (done < count)
    {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30));
        const ssize_t got = pread(m_descriptor, buffer + done, wanted, static_cast<off_t>(position + done));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        done += got;
    }

    return done;
}
