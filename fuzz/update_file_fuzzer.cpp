// Feeds arbitrary bytes to the update-file check, as a file held whole in memory. An exact-size
// copy lets the sanitizer see any read past the end of the file.
#include "UpdateFile.h"

#include <climits>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;

    const std::vector<unsigned char> file(data, data + size);
    static const unsigned char marker[] = "VLX-KT40 ";

    std::uint64_t length[UPDATE_BLOCK_COUNT] = {};
    std::uint16_t crc[UPDATE_BLOCK_COUNT] = {};
    bool send[UPDATE_BLOCK_COUNT] = {};
    // No header, however odd its digits, gives INT_MIN: the check must always write the version.
    int version = INT_MIN;

    const int result = verifyUpdateImage(file.empty() ? nullptr : file.data(), static_cast<std::int64_t>(size),
                                         marker, &version, UpdateBlockTable{length, crc, send});

    if (result < 0 || version == INT_MIN)
        __builtin_trap();

    // A file that passes is the fixed part plus its payloads (and whatever trails them), and
    // every block the transfer will read lies inside it.
    if (result > 0)
    {
        if (static_cast<std::size_t>(result) != size - UPDATE_FIXED_SIZE)
            __builtin_trap();

        std::uint64_t payloads = 0;
        for (int k = 0; k < UPDATE_BLOCK_COUNT; ++k)
            payloads += length[k];
        if (payloads > static_cast<std::uint64_t>(result))
            __builtin_trap();
    }
    return 0;
}
