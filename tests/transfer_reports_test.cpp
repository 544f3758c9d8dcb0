// The output reports of the firmware transfer, byte by byte.
#include "PanelHarness.h"
#include "TransferReports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace TransferReports;
using testing::ElementsAreArray;

namespace
{
using Bytes = std::vector<unsigned char>;

// Pads the given leading bytes with zeros to a full report, so an expectation built this way also
// checks the padding. The head must not be longer than reportSize, because std::copy doesn't check
// the room in the vector.
Bytes report64(std::initializer_list<unsigned char> head)
{
    Bytes bytes(reportSize, 0);
    std::copy(head.begin(), head.end(), bytes.begin());
    return bytes;
}

// Takes the builders that need nothing but the output buffer. The others take further arguments
// and are called on a buffer filled the same way.
Bytes built(void (*build)(unsigned char*))
{
    Bytes bytes(reportSize, 0xAA); // every byte the builder leaves alone would show
    build(bytes.data());
    return bytes;
}

// Entry k belongs to block k + 1. The two bytes of 0x1234, 0xBEEF, 0x00FF and 0xFF00 differ, so a
// swapped byte order would show.
const std::uint16_t exampleCrcs[8] = {0x1234, 0x0000, 0xBEEF, 0x00FF, 0, 0, 0, 0xFF00};

Bytes exampleImageAnnouncement(int version)
{
    Bytes bytes(reportSize, 0xAA);
    buildImageAnnouncement(bytes.data(), version, exampleTable.lengths.data(), exampleCrcs, exampleTable.sends.data());
    return bytes;
}
} // namespace

TEST(TransferReports, ModeRequestIsF4AndZeros)
{
    EXPECT_THAT(built(buildModeRequest), ElementsAreArray(report64({0xF4})));
}

TEST(TransferReports, StatusPollIsF2AndZeros)
{
    EXPECT_THAT(built(buildStatusPoll), ElementsAreArray(report64({0xF2})));
}

TEST(TransferReports, ImageAnnouncementOfTheExampleFile)
{
    // Version 105 travels as 105 x 16 = 1680 = 0x0690. Then come two lengths, low byte first: 0xE1
    // = 225 for all blocks and 0xA3 = 163 for the flagged ones, 100 + 63. Each block follows as
    // three bytes: its number, with 0x80 added when it is flagged (0x81, 0x84), and its CRC, low
    // byte first.
    const Bytes expected = report64({0xF0, 0x00, 0x06, 0x90, 0xE1, 0x00, 0x00, 0xA3, 0x00, 0x00, // header
                                     0x81, 0x34, 0x12, 0x02, 0x00, 0x00, 0x03, 0xEF, 0xBE, 0x84, 0xFF, 0x00,
                                     0x05, 0x00, 0x00, 0x06, 0x00, 0x00, 0x07, 0x00, 0x00, 0x08, 0x00, 0xFF});
    EXPECT_THAT(exampleImageAnnouncement(105), ElementsAreArray(expected));
}

// One version and the two bytes it must become, at offsets 2 and 3 of the announcement.
struct VersionCase
{
    const char* name;
    int version;
    unsigned char high;
    unsigned char low;
};

class ImageAnnouncementVersion : public testing::TestWithParam<VersionCase>
{
};

TEST_P(ImageAnnouncementVersion, TravelsAsSixteenTimesItsValueHighByteFirst)
{
    const Bytes bytes = exampleImageAnnouncement(GetParam().version);
    EXPECT_EQ(bytes[2], GetParam().high);
    EXPECT_EQ(bytes[3], GetParam().low);
}

INSTANTIATE_TEST_SUITE_P(Versions, ImageAnnouncementVersion,
                         testing::Values(VersionCase{"v1", 1, 0x00, 0x10}, VersionCase{"v105", 105, 0x06, 0x90},
                                         VersionCase{"v999", 999, 0x3E, 0x70},
                                         // only the low 16 bits of 16 x v travel
                                         VersionCase{"v4096", 4096, 0x00, 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransferReports, ImageAnnouncementLengthsKeepTheirLow24Bits)
{
    // Block 1 is not flagged, so its length counts in the total only. It is also what pushes the
    // total past 24 bits.
    const std::uint64_t lengths[8] = {0x1000000, 0x0ABCDE, 0, 0, 0, 0, 0, 0x000001};
    const bool sends[8] = {false, true, false, false, false, false, false, true};
    const std::uint16_t crcs[8] = {};
    Bytes bytes(reportSize, 0);
    buildImageAnnouncement(bytes.data(), 105, lengths, crcs, sends);
    // the total 0x10ABCDF goes out as 0x0ABCDF; the send length is 0x0ABCDF
    EXPECT_THAT(Bytes(bytes.begin() + 4, bytes.begin() + 10), ElementsAreArray({0xDF, 0xBC, 0x0A, 0xDF, 0xBC, 0x0A}));
}

TEST(TransferReports, BlockAnnouncementCarriesNumberAndLength)
{
    Bytes bytes(reportSize, 0xAA);
    // The length has a non-zero fourth byte, 0x01, which must not reach the report: byte 5 has to
    // be zero.
    buildBlockAnnouncement(bytes.data(), 5, 0x01234567);
    EXPECT_THAT(bytes, ElementsAreArray(report64({0xF1, 0x05, 0x67, 0x45, 0x23})));
}

TEST(TransferReports, FlaggedEmptyBlockIsAnnouncedWithLengthZeroAndHasNoChunk)
{
    Bytes bytes(reportSize, 0xAA);
    buildBlockAnnouncement(bytes.data(), 2, 0);
    EXPECT_THAT(bytes, ElementsAreArray(report64({0xF1, 0x02})));
    EXPECT_EQ(chunkCount(0), 0u);
}

struct ChunkCountCase
{
    std::uint64_t length;
    std::uint64_t chunks;
};

TEST(TransferReports, ChunkCounts)
{
    // The counts step up just past multiples of 62, the payload bytes in one chunk. The largest
    // case is 62 x 34636833 + 1, so its last byte needs a chunk of its own.
    const ChunkCountCase cases[] = {{0, 0}, {1, 1}, {61, 1}, {62, 1}, {63, 2}, {124, 2}, {125, 3}, {2147483647, 34636834}};
    for (const auto& c : cases)
        EXPECT_EQ(chunkCount(c.length), c.chunks) << "block length " << c.length;
}

class DataChunks : public testing::Test
{
protected:
    DataChunks() : payload(200)
    {
        // payload[i] holds i + 1, from 1 to 200. No byte is zero, so payload can't be mistaken for
        // padding, and a value in a chunk tells which offset it came from.
        std::iota(payload.begin(), payload.end(), static_cast<unsigned char>(1));
    }

    // The index counts chunks from 0. The length must stay within the 200 bytes of payload, since
    // the builder gets only a bare pointer to them.
    Bytes chunk(int blockNumber, std::uint64_t length, std::uint64_t index)
    {
        Bytes bytes(reportSize, 0xAA);
        buildDataChunk(bytes.data(), blockNumber, payload.data(), length, index);
        return bytes;
    }

    Bytes payload;
};

TEST_F(DataChunks, A62ByteBlockIsOneFullChunk)
{
    ASSERT_EQ(chunkCount(62), 1u);
    Bytes expected{0xF3, 0x03};
    expected.insert(expected.end(), payload.begin(), payload.begin() + 62);
    EXPECT_THAT(chunk(3, 62, 0), ElementsAreArray(expected));
}

TEST_F(DataChunks, A63ByteBlockEndsWithOneByteAndZeros)
{
    ASSERT_EQ(chunkCount(63), 2u);
    Bytes first{0xF3, 0x04};
    first.insert(first.end(), payload.begin(), payload.begin() + 62);
    EXPECT_THAT(chunk(4, 63, 0), ElementsAreArray(first));
    EXPECT_THAT(chunk(4, 63, 1), ElementsAreArray(report64({0xF3, 0x04, payload[62]})));
}

TEST_F(DataChunks, ThirdChunkCarriesPayloadFrom124)
{
    // Chunk 2 starts at offset 2 x 62 = 124, where the payload holds 125. Of 130 bytes, 6 are
    // left, which fill bytes 2 to 7 of the report; the remaining 56 must be zero.
    const Bytes bytes = chunk(1, 130, 2);
    EXPECT_THAT(Bytes(bytes.begin(), bytes.begin() + 8), ElementsAreArray({0xF3, 0x01, 125, 126, 127, 128, 129, 130}));
    EXPECT_THAT(Bytes(bytes.begin() + 8, bytes.end()), testing::Each(0));
}

// The same reports as the worker sends them to a controller.
TEST(TransferReportsOnTheWire, TheExampleFileGoesOutAsSpecifiedReports)
{
    PanelHarness::Setup setup;
    setup.table = &exampleTable;
    PanelHarness harness(setup);
    // Has to be set before start(), as the image announcement checked below must carry 0x0690.
    harness.panel->m_updateVersion = 105;
    harness.start();
    ASSERT_TRUE(harness.transferEnded());

    const auto reports = harness.controller->received();
    // An assertion rather than an expectation, because the fixed indexes below rely on this order:
    // 1 is the image announcement, 2 the first block announcement and 7 the last chunk of block 4.
    ASSERT_EQ(harness.conversation(), "F4 F0 F1:1 F3:1 F3:1 F1:4 F3:4 F3:4 F2");
    for (const auto& report : reports)
        EXPECT_EQ(report.size(), static_cast<size_t>(reportSize));

    const Bytes& image = reports[1];
    EXPECT_THAT(Bytes(image.begin(), image.begin() + 10),
                ElementsAreArray({0xF0, 0x00, 0x06, 0x90, 0xE1, 0x00, 0x00, 0xA3, 0x00, 0x00}));
    const unsigned char numbers[8] = {0x81, 0x02, 0x03, 0x84, 0x05, 0x06, 0x07, 0x08};
    for (int k = 0; k < 8; ++k)
    {
        // Three bytes per block from offset 10, so the last block ends at 10 + 3 x 7 + 2 = 33 and
        // the padding starts at 34. The k in a failure message counts from 0.
        EXPECT_EQ(image[10 + 3 * k], numbers[k]) << "block " << k;
        // The expected CRC comes from the panel, as it depends on the payload in the sample file.
        // This checks how the value is placed in the report, not the value itself.
        const std::uint16_t crc = harness.panel->m_blockCrc[k];
        EXPECT_EQ(image[11 + 3 * k], crc & 0xFF) << "block " << k;
        EXPECT_EQ(image[12 + 3 * k], crc >> 8) << "block " << k;
    }
    EXPECT_THAT(Bytes(image.begin() + 34, image.end()), testing::Each(0));

    EXPECT_THAT(Bytes(reports[2].begin(), reports[2].begin() + 5), ElementsAreArray({0xF1, 0x01, 100, 0, 0}));
    const Bytes& lastChunk = reports[7];
    // Block 4 has 63 bytes, so its second chunk carries one, at offset 2, and zeros from offset 3.
    EXPECT_THAT(Bytes(lastChunk.begin() + 3, lastChunk.end()), testing::Each(0));
    EXPECT_THAT(harness.controller->problems(), testing::IsEmpty());
    EXPECT_THAT(harness.controller->completedBlocks(), ElementsAreArray({1, 4}));
}

TEST(TransferReportsOnTheWire, BlockNumbersFollowThePlaceNotTheFlags)
{
    // The four blocks before it have lengths but no flags, so numbering by blocks sent would give
    // 1 instead of 5. Its 70 bytes take two chunks, 62 + 8.
    const BlockTable onlyBlockFive{{10, 20, 30, 40, 70, 0, 0, 0}, {false, false, false, false, true, false, false, false}};
    PanelHarness::Setup setup;
    setup.table = &onlyBlockFive;
    PanelHarness harness(setup);
    harness.start();
    ASSERT_TRUE(harness.transferEnded());
    EXPECT_EQ(harness.conversation(), "F4 F0 F1:5 F3:5 F3:5 F2");
    EXPECT_THAT(harness.controller->problems(), testing::IsEmpty());
}
