/*
 * Builds an update file in memory from recorded settings. The chained setters only store values,
 * so they may come in any order, and the last call for a field wins. bytes() then lays out the
 * file header, the eight blocks with their CRCs and the trailing bytes, and writeTo() saves that
 * result. The query methods compute from the same settings without building the file, so
 * payloadOffset() must follow any change to the layout in bytes().
 */
#include "UpdateFileBuilder.h"

#include <cstdio>
#include <stdexcept>

namespace
{
const std::size_t fileHeaderSize = 36;
const std::size_t blockHeaderSize = 36;
const std::size_t crcSize = 2;

// Writes at most size bytes and never grows out, so the caller must have made room. A shorter text
// leaves the remaining bytes as they were, which is zero in bytes().
void putText(UpdateFileBuilder::Bytes& out, std::size_t offset, const std::string& text, std::size_t size)
{
    for (std::size_t i = 0; i < size && i < text.size(); ++i)
        out[offset + i] = static_cast<std::uint8_t>(text[i]);
}

void putLittleEndian32(UpdateFileBuilder::Bytes& out, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Entry n is the CRC of the single byte n. For n = 1 the value starts as 0x0100, seven shifts
// bring it to 0x8000, and the eighth pushes out the top bit and leaves 0x1021.
std::array<std::uint16_t, 256> makeCrcTable()
{
    std::array<std::uint16_t, 256> table{};

    for (unsigned int n = 0; n < 256; ++n)
    {
        std::uint16_t value = static_cast<std::uint16_t>(n << 8);

        for (int bit = 0; bit < 8; ++bit)
            value = static_cast<std::uint16_t>((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);

        table[n] = value;
    }

    return table;
}
} // namespace

UpdateFileBuilder::UpdateFileBuilder() : m_version("105")
{
    for (int k = 0; k < blockCount; ++k)
    {
        char id[8];
        // The default ids count from 1 while block indices count from 0: block 0 gets "0001" and
        // block 7 gets "0008".
        std::snprintf(id, sizeof(id), "%04X", k + 1);
        m_blocks[k].hexId = id;
    }
}

UpdateFileBuilder::Block& UpdateFileBuilder::at(int block)
{
    // Checked while the index is still signed, so a negative one is caught before the cast to
    // size_t. Every setter that takes a block goes through here and throws on a bad index.
    if (block < 0 || block >= blockCount)
        throw std::out_of_range("UpdateFileBuilder: block index");

    return m_blocks[static_cast<std::size_t>(block)];
}

const UpdateFileBuilder::Block& UpdateFileBuilder::at(int block) const
{
    // Borrows the range check of the other overload; the cast is harmless because that overload
    // changes nothing.
    return const_cast<UpdateFileBuilder*>(this)->at(block);
}

UpdateFileBuilder& UpdateFileBuilder::version(const std::string& threeBytes)
{
    m_version = threeBytes;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::payload(int block, Bytes bytes)
{
    at(block).payload = std::move(bytes);
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::syntheticPayload(int block, std::size_t length, std::uint32_t seed)
{
    Bytes bytes(length);
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on every platform.
    std::uint32_t state = seed * 2654435761u + 1;

    for (auto& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<std::uint8_t>(state >> 24);
    }

    return payload(block, std::move(bytes));
}

UpdateFileBuilder& UpdateFileBuilder::send(int block, bool sent)
{
    return sendFlag(block, sent ? 'Y' : 'N');
}

UpdateFileBuilder& UpdateFileBuilder::sendFlag(int block, std::uint8_t flag)
{
    at(block).sendFlag = flag;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::hexId(int block, const std::string& fourDigits)
{
    at(block).hexId = fourDigits;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::marker(int block, const std::string& nineBytes)
{
    at(block).marker = nineBytes;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::declaredLength(int block, std::int32_t length)
{
    // A flag of its own marks the override, so every length can be declared, 0 and negative ones
    // included.
    at(block).lengthOverridden = true;
    at(block).declaredLength = length;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::storedCrc(int block, std::uint16_t crc)
{
    at(block).crcOverridden = true;
    at(block).storedCrc = crc;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::crcHighByteFirst(int block)
{
    at(block).crcHighFirst = true;
    return *this;
}

UpdateFileBuilder& UpdateFileBuilder::trailing(Bytes bytes)
{
    m_trailing = std::move(bytes);
    return *this;
}

UpdateFileBuilder::Bytes UpdateFileBuilder::bytes() const
{
    Bytes out(fileHeaderSize, 0);
    putText(out, 0, "VLX-KT40 UPDATE FILE", 20);
    putText(out, 20, m_version, 3);

    for (const Block& block : m_blocks)
    {
        const std::size_t start = out.size();
        // The new header is zero-filled, so the bytes between the fields written below stay 0.
        out.resize(start + blockHeaderSize, 0);
        putText(out, start, block.marker, 9);
        out[start + 15] = block.sendFlag;
        putText(out, start + 20, block.hexId, 4);

        // Only the length field takes the override; the real payload is still written whole. A
        // declared -1 is stored as FF FF FF FF.
        const std::uint32_t length = block.lengthOverridden ? static_cast<std::uint32_t>(block.declaredLength)
                                                            : static_cast<std::uint32_t>(block.payload.size());
        putLittleEndian32(out, start + 32, length);

        out.insert(out.end(), block.payload.begin(), block.payload.end());

        // The computed CRC covers the payload alone, not the block header, and is 0 for an empty
        // payload.
        const std::uint16_t crc =
            block.crcOverridden ? block.storedCrc : crc16(block.payload.data(), block.payload.size());
        const std::uint8_t low = static_cast<std::uint8_t>(crc & 0xFF);
        const std::uint8_t high = static_cast<std::uint8_t>(crc >> 8);
        // A CRC of 0x1234 is stored as 34 12, or as 12 34 when the high byte goes first.
        out.push_back(block.crcHighFirst ? high : low);
        out.push_back(block.crcHighFirst ? low : high);
    }

    out.insert(out.end(), m_trailing.begin(), m_trailing.end());
    return out;
}

bool UpdateFileBuilder::writeTo(const std::string& path) const
{
    return write(path, bytes());
}

bool UpdateFileBuilder::write(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");

    if (file == nullptr)
        return false;

    // An empty file needs no write, and its data pointer may be null.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes, so its failure counts as a failed write.
    return std::fclose(file) == 0 && written;
}

const UpdateFileBuilder::Bytes& UpdateFileBuilder::payloadOf(int block) const
{
    return at(block).payload;
}

std::uint64_t UpdateFileBuilder::payloadOffset(int block) const
{
    // Sums the real payload sizes, as bytes() does, and ignores declared lengths. With 3 bytes in
    // block 0, block 1's payload starts at 36 + (36 + 3 + 2) + 36 = 113.
    std::uint64_t offset = fileHeaderSize;

    for (int k = 0; k < block; ++k)
        offset += blockHeaderSize + at(k).payload.size() + crcSize;

    return offset + blockHeaderSize;
}

std::uint16_t UpdateFileBuilder::crcOf(int block) const
{
    const Bytes& bytes = at(block).payload;
    return crc16(bytes.data(), bytes.size());
}

std::uint64_t UpdateFileBuilder::payloadTotal() const
{
    // Trailing bytes count too. What is left out is the fixed part: 36 + 8 * (36 + 2) = 340 bytes.
    std::uint64_t total = m_trailing.size();

    for (const Block& block : m_blocks)
        total += block.payload.size();

    return total;
}

bool UpdateFileBuilder::isSent(int block) const
{
    // Any flag other than a capital 'Y' counts as not sent.
    return at(block).sendFlag == 'Y';
}

std::uint16_t UpdateFileBuilder::crc16(const std::uint8_t* data, std::size_t length)
{
    static const std::array<std::uint16_t, 256> table = makeCrcTable();
    std::uint16_t crc = 0;

    // The top byte of the CRC, combined with the next data byte, picks the table entry. Starting
    // from 0, the single byte 0x01 gives table[1], which is 0x1021.
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);

    return crc;
}
