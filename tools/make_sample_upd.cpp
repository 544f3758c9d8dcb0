// Writes the sample update file that the program, the demo and the tests find beside them:
// update version 1.05 and eight blocks of synthetic firmware, most of them marked for sending.
#include "UpdateFileBuilder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT.upd\n", argv[0]);
        return 2;
    }

    struct SampleBlock
    {
        std::size_t length;
        bool sent;
    };

    // A loader stub and a settings block that stay on the controller, the main image in four
    // parts, an audio table, and an empty spare block.
    const SampleBlock blocks[UpdateFileBuilder::blockCount] = {
        {4096, false}, {131072, true}, {98304, true}, {65536, true},
        {8192, false}, {32768, true},  {16384, true}, {0, false},
    };

    UpdateFileBuilder builder;
    builder.version("105");

    for (int k = 0; k < UpdateFileBuilder::blockCount; ++k)
        builder.syntheticPayload(k, blocks[k].length, static_cast<std::uint32_t>(k + 1))
            .send(k, blocks[k].sent);

    if (!builder.writeTo(argv[1]))
    {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }

    return 0;
}
