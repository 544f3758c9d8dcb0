#include "UpdateFile.h"

#include "ExecutableFile.h"
#include "MainComponent.h"
#include "RegularFile.h"

#include <cstring>
#include <memory>
#include <new>

namespace
{
// Files this large cannot be held in the int that carries the check's result.
const std::int64_t largestUpdateFile = 2147483647;

std::uint32_t readLittleEndian32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The whole file in one allocation, its size in `size`; null when it is no regular file, is too
// large for the check's result or for memory, or cannot be read whole (such a file cannot be
// trusted). The file is closed again before it is verified.
std::unique_ptr<unsigned char[]> readWholeFile(const juce::File& location, std::int64_t& size)
{
    RegularFile file(location);

    if (!file.openedOk())
        return nullptr;

    size = file.size();

    if (size < 0 || size > largestUpdateFile)
        return nullptr;

    // One allocation for the whole file; a file too large for memory is simply not valid.
    std::unique_ptr<unsigned char[]> bytes(
        new (std::nothrow) unsigned char[static_cast<std::size_t>(size) + 1]);

    if (bytes == nullptr || file.readAt(0, bytes.get(), size) != size)
        return nullptr;

    return bytes;
}
} // namespace

int verifyUpdateImage(const unsigned char* bytes, std::int64_t size, const unsigned char* marker,
                      int* version, const UpdateBlockTable& table)
{
    if (version != nullptr)
        *version = -1;

    if (bytes == nullptr || marker == nullptr || size < UPDATE_FILE_HEADER_SIZE || size > largestUpdateFile)
        return 0;

    // Three ASCII digits; other bytes simply count as their code minus that of '0'.
    if (version != nullptr)
        *version = 100 * bytes[20] + 10 * bytes[21] + bytes[22] - 111 * '0';

    // 64-bit offsets: a block length near 2^31 must not wrap the bounds checks below.
    std::int64_t p = UPDATE_FILE_HEADER_SIZE;

    for (int k = 0; k < UPDATE_BLOCK_COUNT; ++k)
    {
        if (p + UPDATE_BLOCK_HEADER_SIZE > size)
            return 0;

        const unsigned char* header = bytes + p;

        if (std::memcmp(header, marker, UPDATE_MARKER_COMPARED) != 0)
            return 0;

        table.send[k] = header[15] == 0x59; // 'Y' only

        const std::uint32_t rawLength = readLittleEndian32(header + 32);

        if ((rawLength & 0x80000000u) != 0)
            return 0;

        const std::int64_t length = rawLength;

        if (p + UPDATE_BLOCK_HEADER_SIZE + UPDATE_BLOCK_CRC_SIZE + length > size)
            return 0;

        table.length[k] = static_cast<std::uint64_t>(length);

        const unsigned char* payload = header + UPDATE_BLOCK_HEADER_SIZE;
        const std::uint16_t crc = MainComponent::calcCRC(payload, static_cast<long>(length));
        table.crc[k] = crc;

        const unsigned int stored = payload[length] + 256u * payload[length + 1];

        if (stored != crc)
            return 0;

        p += UPDATE_BLOCK_HEADER_SIZE + length + UPDATE_BLOCK_CRC_SIZE;
    }

    // Whatever follows block 7 is not looked at; it only counts in the result.
    return static_cast<int>(size - UPDATE_FIXED_SIZE);
}

int MainComponent::checkUPD(const juce::String& name, const unsigned char* marker, int* version)
{
    if (version != nullptr)
        *version = -1;

    const juce::File executable = getSpecialLocation(juce::File::currentExecutableFile);

    if (executable == juce::File())
        return 0;

    std::int64_t size = 0;
    const std::unique_ptr<unsigned char[]> bytes =
        readWholeFile(executable.getParentDirectory().getChildFile(name), size);

    if (bytes == nullptr)
        return 0;

    const UpdateBlockTable table{m_blockLength, m_blockCrc, m_blockSend};
    return verifyUpdateImage(bytes.get(), size, marker, version, table);
}

std::uint16_t MainComponent::calcCRC(const unsigned char* data, long length)
{
    // CRC-16/XMODEM, bit by bit: polynomial 0x1021, initial value 0, nothing reflected.
    std::uint16_t crc = 0;

    if (data == nullptr)
        return crc;

    for (long i = 0; i < length; ++i)
    {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));

        for (int bit = 0; bit < 8; ++bit)
        {
            if ((crc & 0x8000) != 0)
                crc = static_cast<std::uint16_t>((crc << 1) ^ 0x1021);
            else
                crc = static_cast<std::uint16_t>(crc << 1);
        }
    }

    return crc;
}

unsigned char MainComponent::ConvertAsciiToHex(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0');

    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char>(c - 'a' + 10);

    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned char>(c - 'A' + 10);

    return 0;
}
