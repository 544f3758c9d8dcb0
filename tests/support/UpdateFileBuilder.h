#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Builds update files for tests: a valid file by default (update version "105", eight blocks with
// marker "VLX-KT40 ", send flag 'Y', empty payloads, correct CRCs, nothing trailing), and every
// way of damaging one. The CRC here is its own table-driven CRC-16/XMODEM, independent of the
// program's.
//
//   auto bytes = UpdateFileBuilder().payload(0, {1, 2, 3}).send(7, false).bytes();
class UpdateFileBuilder
{
public:
    static constexpr int blockCount = 8;
    using Bytes = std::vector<std::uint8_t>;

    UpdateFileBuilder();

    // The three update-version bytes at offset 20, taken as they are (need not be digits).
    UpdateFileBuilder& version(const std::string& threeBytes);

    UpdateFileBuilder& payload(int block, Bytes bytes);
    // length bytes of repeatable pseudo-random firmware, different for each seed.
    UpdateFileBuilder& syntheticPayload(int block, std::size_t length, std::uint32_t seed);

    UpdateFileBuilder& send(int block, bool sent);             // send flag 'Y' or 'N'
    UpdateFileBuilder& sendFlag(int block, std::uint8_t flag); // any byte as send flag
    UpdateFileBuilder& hexId(int block, const std::string& fourDigits);
    // The nine bytes of the block header's start; the program compares only the first seven.
    UpdateFileBuilder& marker(int block, const std::string& nineBytes);

    // Damage: a length field that differs from the payload actually written.
    UpdateFileBuilder& declaredLength(int block, std::int32_t length);
    // Damage: this stored CRC instead of the right one (low byte first, as the file keeps it).
    UpdateFileBuilder& storedCrc(int block, std::uint16_t crc);
    // Damage: the right CRC, but high byte first.
    UpdateFileBuilder& crcHighByteFirst(int block);

    UpdateFileBuilder& trailing(Bytes bytes);

    Bytes bytes() const;
    // Writes bytes() to path, replacing the file; false when it cannot be written whole.
    bool writeTo(const std::string& path) const;
    static bool write(const std::string& path, const Bytes& bytes);

    // Facts about the built file, for checking what a reader or a transfer did with it.
    const Bytes& payloadOf(int block) const;
    std::uint64_t payloadOffset(int block) const; // offset of the block's payload in bytes()
    std::uint16_t crcOf(int block) const;         // the right CRC of the block's payload
    std::uint64_t payloadTotal() const;           // file size minus the fixed 340 bytes
    bool isSent(int block) const;

    static std::uint16_t crc16(const std::uint8_t* data, std::size_t length);

private:
    struct Block
    {
        Bytes payload;
        std::string marker = "VLX-KT40 ";
        std::uint8_t sendFlag = 'Y';
        std::string hexId;
        bool lengthOverridden = false;
        std::int32_t declaredLength = 0;
        bool crcOverridden = false;
        std::uint16_t storedCrc = 0;
        bool crcHighFirst = false;
    };

    Block& at(int block);
    const Block& at(int block) const;

    std::string m_version;
    std::array<Block, blockCount> m_blocks;
    Bytes m_trailing;
};
