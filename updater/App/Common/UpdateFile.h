#pragma once

#include <cstdint>

// The update file's fixed layout: a 36-byte file header, then eight blocks, each a 36-byte block
// header, its payload and a 2-byte CRC of the payload.
enum
{
    UPDATE_FILE_HEADER_SIZE = 36,
    UPDATE_BLOCK_HEADER_SIZE = 36,
    UPDATE_BLOCK_CRC_SIZE = 2,
    UPDATE_BLOCK_COUNT = 8,
    UPDATE_FIXED_SIZE =
        UPDATE_FILE_HEADER_SIZE + UPDATE_BLOCK_COUNT * (UPDATE_BLOCK_HEADER_SIZE + UPDATE_BLOCK_CRC_SIZE),
    UPDATE_MARKER_COMPARED = 7 // only the model name's seven letters of the marker are compared
};

// The block table that the check fills block by block; meaningless after a failed check.
struct UpdateBlockTable
{
    std::uint64_t* length;
    std::uint16_t* crc;
    bool* send;
};

// Verifies a whole update file held in memory: its update version (written through version when
// that is not null, -1 when the header is incomplete) and its eight blocks. Returns the file size
// minus the fixed part for a file whose eight blocks pass, 0 for every failure.
int verifyUpdateImage(const unsigned char* bytes, std::int64_t size, const unsigned char* marker,
                      int* version, const UpdateBlockTable& table);
