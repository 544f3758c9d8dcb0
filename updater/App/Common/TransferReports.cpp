/*
 * Fills a caller's 64-byte buffer with one output report at a time and keeps no state between
 * calls. Each builder zeroes the whole buffer before it writes the command code and fields, so
 * bytes it does not set go out as zero. Lengths and checksums are stored low byte first, the
 * version high byte first.
 */
#include "TransferReports.h"

#include <algorithm>
#include <cstring>

namespace TransferReports
{
namespace
{
void clear(unsigned char* report)
{
    std::memset(report, 0, reportSize);
}

// Lengths travel in three bytes, little-endian; longer ones are cut to their low 24 bits.
void putLength24(unsigned char* at, std::uint64_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
    at[2] = static_cast<unsigned char>((value >> 16) & 0xFF);
}
} // namespace

// Divides before rounding up, so no length can overflow: 124 bytes take 2 chunks, 125 take 3, and
// an empty block takes none.
std::uint64_t chunkCount(std::uint64_t blockLength)
{
    return blockLength / chunkPayloadSize + (blockLength % chunkPayloadSize != 0 ? 1 : 0);
}

void buildModeRequest(unsigned char* report)
{
    clear(report);
    report[0] = CMD_MODE_REQUEST;
}

void buildStatusPoll(unsigned char* report)
{
    clear(report);
    report[0] = CMD_STATUS_POLL;
}

void buildImageAnnouncement(unsigned char* report, int updateVersion, const std::uint64_t* blockLengths,
                            const std::uint16_t* blockCrcs, const bool* blockSends)
{
    clear(report);
    report[0] = CMD_IMAGE_ANNOUNCEMENT;

    // The controller expects sixteen times the version, high byte first.
    const unsigned int version = static_cast<unsigned int>(updateVersion);
    // Version 104 becomes 1664, or 0x0680, sent as 0x06 and 0x80. Only the low 12 bits of the
    // version fit.
    report[2] = static_cast<unsigned char>((version >> 4) & 0xFF);
    report[3] = static_cast<unsigned char>((version << 4) & 0xFF);

    std::uint64_t totalLength = 0;
    std::uint64_t sendLength = 0;
    for (int k = 0; k < blockCount; ++k)
    {
        totalLength += blockLengths[k];
        if (blockSends[k])
            sendLength += blockLengths[k];

        // Three bytes per block starting at byte 10; the eighth entry ends at byte 33.
        unsigned char* entry = report + 10 + 3 * k;
        // Blocks are numbered from 1 and the top bit marks one to be sent: the third block gives
        // 0x83 if sent, 0x03 if not.
        entry[0] = static_cast<unsigned char>((k + 1) | (blockSends[k] ? 0x80 : 0x00));
        entry[1] = static_cast<unsigned char>(blockCrcs[k] & 0xFF);
        entry[2] = static_cast<unsigned char>(blockCrcs[k] >> 8);
    }
    putLength24(report + 4, totalLength);
    putLength24(report + 7, sendLength);
}

void buildBlockAnnouncement(unsigned char* report, int blockNumber, std::uint64_t blockLength)
{
    clear(report);
    report[0] = CMD_BLOCK_ANNOUNCEMENT;
    report[1] = static_cast<unsigned char>(blockNumber);
    putLength24(report + 2, blockLength);
}

void buildDataChunk(unsigned char* report, int blockNumber, const unsigned char* payload,
                    std::uint64_t blockLength, std::uint64_t chunkIndex)
{
    clear(report);
    report[0] = CMD_DATA_CHUNK;
    report[1] = static_cast<unsigned char>(blockNumber);

    const std::uint64_t start = chunkIndex * chunkPayloadSize;
    // Also keeps the unsigned subtraction below from wrapping; a chunk past the end keeps its two
    // header bytes and a zero payload.
    if (start >= blockLength)
        return;
    // For a 130-byte block, chunk 2 starts at 124 and copies 6 bytes, leaving the other 56 payload
    // bytes zero.
    const std::uint64_t count = std::min<std::uint64_t>(chunkPayloadSize, blockLength - start);
    std::memcpy(report + 2, payload + start, static_cast<size_t>(count));
}
} // namespace TransferReports
