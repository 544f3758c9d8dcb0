#pragma once

#include <cstddef>
#include <cstdint>

// The output reports of the firmware transfer and the controller's answer codes. Every request is
// one 64-byte report without a report number; byte 0 is its command code.
namespace TransferReports
{
constexpr int reportSize = 64;
constexpr int chunkPayloadSize = 62;
constexpr int blockCount = 8;

enum Command : unsigned char
{
    CMD_IMAGE_ANNOUNCEMENT = 0xF0,
    CMD_BLOCK_ANNOUNCEMENT = 0xF1,
    CMD_STATUS_POLL = 0xF2,
    CMD_DATA_CHUNK = 0xF3,
    CMD_MODE_REQUEST = 0xF4
};

enum Answer : unsigned char
{
    ANSWER_NONE = 0x00, // the answer buffer was cleared by an arrival or a removal
    ANSWER_MODE = 0xF6,
    ANSWER_PROGRESS = 0xF7,
    ANSWER_ACCEPTED = 0xF8,
    ANSWER_READY_FOR_DATA = 0xF9,
    ANSWER_BLOCK_DONE = 0xFB,
    ANSWER_UPDATE_DONE = 0xFC,
    ANSWER_BLOCK_DONE_ALT = 0xFE
};

// Mode answer values.
constexpr unsigned char MODE_NOT_YET = 0;
constexpr unsigned char MODE_ENTERED = 1;

// Number of data chunks that carry a block of the given length.
std::uint64_t chunkCount(std::uint64_t blockLength);

void buildModeRequest(unsigned char* report);
void buildStatusPoll(unsigned char* report);
void buildImageAnnouncement(unsigned char* report, int updateVersion, const std::uint64_t* blockLengths,
                            const std::uint16_t* blockCrcs, const bool* blockSends);
void buildBlockAnnouncement(unsigned char* report, int blockNumber, std::uint64_t blockLength);
// Chunk `chunkIndex` of a block whose whole payload is `payload` (`blockLength` bytes).
void buildDataChunk(unsigned char* report, int blockNumber, const unsigned char* payload,
                    std::uint64_t blockLength, std::uint64_t chunkIndex);
} // namespace TransferReports
