/*
 * Checks how a MainComponent judges a .upd firmware file, together with the CRC, hex-digit and
 * executable-path helpers. File cases build their bytes in memory with UpdateFileBuilder, often
 * damaging one detail, write them beside the test binary and call checkUPD on the fixture's panel,
 * which reports a size and a version and fills a block table. The panel also makes a decision
 * while it is constructed, from a fixed file name, so those cases run this binary again as a child
 * process in a separate folder. The working directory belongs to the whole process, so a test that
 * changes it restores it straight after the call.
 */
#include "ExecutableFile.h"
#include "MainComponent.h"
#include "UpdateFileBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
const unsigned char marker[] = "VLX-KT40 ";
using Bytes = UpdateFileBuilder::Bytes;

// A file name of this test's own beside the test binary: tests run as parallel processes.
// The test's own file beside the executable. Two runs of the suite may share one build, so the
// name carries the process too.
juce::String ownFileName()
{
    // Parameterized tests have a slash in both the suite name and the test name, as in
    // "Files/CheckUPD". Left in, it would turn the file name into a path through folders that do
    // not exist, hence the replacement below.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return juce::String(std::string(info->test_suite_name()) + "." + info->name() + "." +
                        std::to_string(getpid()) + ".upd")
        .replaceCharacters("/", "_");
}

juce::File besideExecutable(const juce::String& name)
{
    return getExecutableFile().getParentDirectory().getChildFile(name);
}

// A file with some firmware in three blocks and one block left out of the transfer.
UpdateFileBuilder typicalFile()
{
    // Blocks 2, 3, 4, 6 and 7 keep the builder's empty payload. The payloads add up to 300 + 4096
    // + 62 = 4458 bytes, so the whole file has 4458 + 340 = 4798.
    UpdateFileBuilder builder;
    builder.syntheticPayload(0, 300, 1)
        .syntheticPayload(1, 4096, 2)
        .syntheticPayload(5, 62, 3)
        .send(3, false);
    return builder;
}

// A two-byte payload whose CRC has two equal, non-zero bytes, so byte order cannot matter.
Bytes payloadWithSymmetricCrc()
{
    // Tries the two-byte payloads in order. The pair 0, 0 has CRC 0, whose bytes are equal too,
    // but it is passed over because the case wants a non-zero CRC.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
        {
            const Bytes bytes{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
            const std::uint16_t crc = UpdateFileBuilder::crc16(bytes.data(), bytes.size());

            if ((crc >> 8) == (crc & 0xFF) && crc != 0)
                return bytes;
        }

    return {};
}

// Works on its own copy, so the caller's bytes stay whole. The input must not be empty, since
// pop_back on an empty vector is undefined.
Bytes withoutLastByte(Bytes bytes)
{
    bytes.pop_back();
    return bytes;
}

// Cuts a copy down to count bytes. A count beyond the size would not fail but pad the copy with
// zeros, so callers keep it within the file.
Bytes firstBytes(Bytes bytes, std::size_t count)
{
    bytes.resize(count);
    return bytes;
}

// GoogleTest makes a new fixture for each test, so the block table that one check leaves in
// m_panel cannot reach another test. The panel is constructed before the test body runs, and
// therefore before place() has written anything; a test must call place() first and check() after
// it.
class UpdateFileFixture : public testing::Test
{
protected:
    // Deletes recursively because one test puts a directory under this name. Tests that never
    // place a file come through here as well.
    void TearDown() override { besideExecutable(ownFileName()).deleteRecursively(); }

    bool place(const Bytes& bytes)
    {
        return UpdateFileBuilder::write(besideExecutable(ownFileName()).getFullPathName().toStdString(),
                                        bytes);
    }

    // Passes the bare file name, not a path, so finding the folder is left to checkUPD. The
    // version pointer may be null when a test only wants the result or the block table.
    int check(int* version) { return m_panel.checkUPD(ownFileName(), marker, version); }

    MainComponent m_panel;
};

// checkUPD over whole files: its result and the update version it reports.
struct CheckCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    std::function<Bytes()> file; // an empty function: no file at all
    int expectedResult;          // -1: the file's size minus 340
    int expectedVersion;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const CheckCase& c)
{
    return out << c.name;
}

// Stands for a result that depends on the file built. It cannot be mistaken for a real
// expectation, as the other expected sizes in both tables are 0 or more.
const int sizeMinus340 = -1;

// The 340 bytes are a 36-byte file header and eight blocks of 38 bytes, each a 36-byte block
// header and a 2-byte CRC. What is left over is payload plus trailing bytes, so an empty file with
// one extra byte gives 341 - 340 = 1. The version is reported even when a block fails, once the 36
// header bytes are there; with 35 it is -1. Its characters count as their distance from '0': "10:"
// gives 100 + 0 + 10 = 110.
const CheckCase checkCases[] = {
    {"TypicalFile", [] { return typicalFile().bytes(); }, sizeMinus340, 105},
    {"EightEmptyPayloadsIs340BytesAndGivesZero", [] { return UpdateFileBuilder().bytes(); }, 0, 105},
    {"OneMoreByteGivesOne", [] { return UpdateFileBuilder().trailing({0xAA}).bytes(); }, 1, 105},
    {"VersionZerosStillPassTheBlocks", [] { return typicalFile().version("000").bytes(); }, sizeMinus340, 0},
    {"VersionBytesNeedNotBeDigits", [] { return typicalFile().version("10:").bytes(); }, sizeMinus340, 110},
    {"MarkerBytesEightAndNineAreIgnored",
     [] { return typicalFile().marker(0, "VLX-KT4XY").marker(7, std::string("VLX-KT4\0\0", 9)).bytes(); },
     sizeMinus340, 105},
    {"MarkerDifferingInItsSeventhByte", [] { return typicalFile().marker(2, "VLX-KTX0 ").bytes(); }, 0, 105},
    {"MarkerDifferingInItsFirstByte", [] { return typicalFile().marker(7, "WLX-KT40 ").bytes(); }, 0, 105},
    {"CrcStoredHighByteFirst", [] { return typicalFile().crcHighByteFirst(1).bytes(); }, 0, 105},
    {"CrcHighByteFirstWithEqualBytesPasses",
     [] { return typicalFile().payload(4, payloadWithSymmetricCrc()).crcHighByteFirst(4).bytes(); },
     sizeMinus340, 105},
    {"CrcOffByOneBit",
     []
     {
         // The builder needs a name here because the stored CRC is derived from the one it
         // computes for the same payload. The exclusive-or flips a single bit in the high byte,
         // leaving the low byte correct.
         UpdateFileBuilder builder = typicalFile();
         return builder.storedCrc(5, static_cast<std::uint16_t>(builder.crcOf(5) ^ 0x0100)).bytes();
     },
     0, 105},
    {"EmptyPayloadWithNonZeroCrc", [] { return typicalFile().storedCrc(6, 0x0001).bytes(); }, 0, 105},
    {"FileEndsInsideBlock7Crc", [] { return withoutLastByte(typicalFile().bytes()); }, 0, 105},
    {"FileEndsInsideABlockHeader",
     []
     {
         // Block 2's payload starts at 36 + 338 + 4134 + 36 = 4544, so the cut at 4528 leaves 20
         // of the 36 bytes of its header, which begins at 4508.
         const UpdateFileBuilder builder = typicalFile();
         return firstBytes(builder.bytes(), builder.payloadOffset(2) - 16); // 20 bytes into its header
     },
     0, 105},
    {"NegativeBlockLength", [] { return typicalFile().declaredLength(3, -1).bytes(); }, 0, 105},
    {"MostNegativeBlockLength", [] { return typicalFile().declaredLength(0, INT32_MIN).bytes(); }, 0, 105},
    {"LengthOneBeyondTheFile",
     [] { return UpdateFileBuilder().syntheticPayload(7, 10, 7).declaredLength(7, 11).bytes(); }, 0, 105},
    // In 32-bit arithmetic the end of this block would wrap below the file's size.
    {"LengthThatWouldWrap32BitOffsets", [] { return typicalFile().declaredLength(2, 0x7FFFFFF0).bytes(); }, 0,
     105},
    {"LargestLength", [] { return typicalFile().declaredLength(6, INT32_MAX).bytes(); }, 0, 105},
    {"NinthBlockIsTrailingBytes",
     []
     {
         // Supplies 112 bytes to append, with a wrong CRC in its first block. They still count
         // towards the result: 4798 + 112 - 340 = 4570.
         UpdateFileBuilder ninth;
         ninth.storedCrc(0, 0xDEAD); // damaged, but never looked at
         return typicalFile().trailing(firstBytes(ninth.bytes(), 36 + 38 + 38)).bytes();
     },
     sizeMinus340, 105},
    {"HeaderOnly", [] { return firstBytes(typicalFile().bytes(), 36); }, 0, 105},
    {"ShorterThanTheHeader", [] { return firstBytes(typicalFile().bytes(), 35); }, 0, -1},
    {"EmptyFile", [] { return Bytes(); }, 0, -1},
    {"MissingFile", nullptr, 0, -1},
};

class CheckUPD : public UpdateFileFixture, public testing::WithParamInterface<CheckCase>
{
};

TEST_P(CheckUPD, GivesItsResultAndVersion)
{
    const CheckCase& c = GetParam();
    Bytes bytes;

    // An empty std::function converts to false, so MissingFile writes nothing, whereas EmptyFile
    // does write a file of zero bytes.
    if (c.file)
    {
        bytes = c.file();
        ASSERT_TRUE(place(bytes));
    }

    // A value that no case expects, so a version left unwritten by checkUPD shows up as a failure,
    // also in the cases that expect -1.
    int version = 12345;
    const int expected =
        c.expectedResult == sizeMinus340 ? static_cast<int>(bytes.size()) - 340 : c.expectedResult;

    EXPECT_EQ(check(&version), expected);
    EXPECT_EQ(version, c.expectedVersion);
}

INSTANTIATE_TEST_SUITE_P(Files, CheckUPD, testing::ValuesIn(checkCases),
                         [](const testing::TestParamInfo<CheckCase>& info)
                         { return std::string(info.param.name); });

TEST_F(UpdateFileFixture, FillsTheBlockTable)
{
    const UpdateFileBuilder builder = typicalFile();
    ASSERT_TRUE(place(builder.bytes()));

    // An assertion rather than an expectation: the block table is only worth comparing once the
    // whole file has been accepted.
    ASSERT_EQ(check(nullptr), static_cast<int>(builder.payloadTotal()));

    for (int k = 0; k < 8; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(m_panel.m_blockLength[k], builder.payloadOf(k).size());
        EXPECT_EQ(m_panel.m_blockCrc[k], builder.crcOf(k));
        // Only block 3 was marked as left out. The other empty blocks still count as sent, so the
        // flag does not depend on the payload's length.
        EXPECT_EQ(m_panel.m_blockSend[k], k != 3);
    }
}

TEST_F(UpdateFileFixture, FindsTheFileBesideTheExecutableFromAnyWorkingDirectory)
{
    ASSERT_TRUE(place(typicalFile().bytes()));
    // The file is placed first and the old directory remembered, then the root becomes the working
    // directory. A lookup relative to the working directory would miss the file there.
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(juce::File("/").setAsCurrentWorkingDirectory());

    int version = -1;
    const int result = check(&version);
    previous.setAsCurrentWorkingDirectory();

    EXPECT_GT(result, 0);
    EXPECT_EQ(version, 105);
}

TEST_F(UpdateFileFixture, ADirectoryOfThatNameIsNoUpdateFile)
{
    ASSERT_TRUE(besideExecutable(ownFileName()).createDirectory());
    // Starts at 0 so that the expected -1 must have been written by checkUPD.
    int version = 0;

    EXPECT_EQ(check(&version), 0);
    EXPECT_EQ(version, -1);
}

// One raw flag byte and whether it should mark block 2 for sending. 0xD9 is 'Y' (0x59) with the
// top bit set, which would pass if only the lower seven bits were compared.
struct SendFlagCase
{
    const char* name;
    std::uint8_t flag;
    bool sent;
};

std::ostream& operator<<(std::ostream& out, const SendFlagCase& c)
{
    return out << c.name;
}

class SendFlag : public UpdateFileFixture, public testing::WithParamInterface<SendFlagCase>
{
};

TEST_P(SendFlag, OnlyCapitalYSendsTheBlock)
{
    ASSERT_TRUE(place(typicalFile().sendFlag(2, GetParam().flag).bytes()));

    ASSERT_GT(check(nullptr), 0); // no flag makes a file invalid
    EXPECT_EQ(m_panel.m_blockSend[2], GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, SendFlag,
    testing::Values(SendFlagCase{"CapitalY", 'Y', true}, SendFlagCase{"SmallY", 'y', false},
                    SendFlagCase{"CapitalN", 'N', false}, SendFlagCase{"Blank", ' ', false},
                    SendFlagCase{"Zero", 0, false}, SendFlagCase{"HighByte", 0xD9, false}),
    [](const testing::TestParamInfo<SendFlagCase>& info) { return std::string(info.param.name); });

// calcCRC is CRC-16/XMODEM; the builder's table-driven CRC is a second, independent opinion.
TEST(CalcCRC, MatchesTheStandardCheckValue)
{
    // These nine digits are the customary input for comparing CRC variants, and 0x31C3 is the
    // XMODEM result. The length 9 leaves out the string's terminating zero.
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(MainComponent::calcCRC(digits, 9), 0x31C3);
}

TEST(CalcCRC, IsZeroForNoBytes)
{
    const unsigned char byte[] = {0x5A};
    EXPECT_EQ(MainComponent::calcCRC(byte, 0), 0);
    // The length is signed, so a negative one must count as no bytes instead of turning into a
    // huge unsigned count.
    EXPECT_EQ(MainComponent::calcCRC(byte, -1), 0);
    EXPECT_EQ(MainComponent::calcCRC(nullptr, 0), 0);
}

TEST(CalcCRC, AgreesWithATableDrivenCrcOverFirmwareSizes)
{
    // 65537 is one more than a 16-bit counter can wrap at: such a counter would process a single
    // byte and give a different CRC.
    for (std::size_t length : {1u, 2u, 61u, 62u, 63u, 4096u, 65537u})
    {
        SCOPED_TRACE(length);
        UpdateFileBuilder builder;
        builder.syntheticPayload(0, length, static_cast<std::uint32_t>(length));
        const Bytes& payload = builder.payloadOf(0);

        EXPECT_EQ(MainComponent::calcCRC(payload.data(), static_cast<long>(payload.size())),
                  UpdateFileBuilder::crc16(payload.data(), payload.size()));
    }
}

// The table pairs the ends of each digit range with their neighbours: '/' and ':' surround the
// decimal digits, '@' and 'G' the capitals, '`' and 'g' the small letters. 0xC1 is 'A' with the
// top bit set. Anything outside the ranges gives 0, the same as the digit '0', so the result alone
// cannot tell an invalid character.
struct HexDigitCase
{
    unsigned char c;
    unsigned char value;
};

std::ostream& operator<<(std::ostream& out, const HexDigitCase& c)
{
    // Prints the number, since some of the bytes are not printable. The test names use the number
    // too, as punctuation is not allowed in them.
    return out << "byte " << static_cast<int>(c.c);
}

class ConvertAsciiToHex : public testing::TestWithParam<HexDigitCase>
{
};

TEST_P(ConvertAsciiToHex, GivesTheDigitsValueOrZero)
{
    EXPECT_EQ(MainComponent::ConvertAsciiToHex(GetParam().c), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ConvertAsciiToHex,
                         testing::Values(HexDigitCase{'0', 0}, HexDigitCase{'9', 9}, HexDigitCase{'a', 10},
                                         HexDigitCase{'f', 15}, HexDigitCase{'A', 10}, HexDigitCase{'F', 15},
                                         HexDigitCase{'/', 0}, HexDigitCase{':', 0}, HexDigitCase{'@', 0},
                                         HexDigitCase{'G', 0}, HexDigitCase{'`', 0}, HexDigitCase{'g', 0},
                                         HexDigitCase{' ', 0}, HexDigitCase{0x00, 0}, HexDigitCase{0xC1, 0}),
                         [](const testing::TestParamInfo<HexDigitCase>& info)
                         { return "Byte" + std::to_string(static_cast<int>(info.param.c)); });

TEST(ConvertAsciiToHexId, ReadsFourDigitsMostSignificantFirst)
{
    const unsigned char id[] = "1A2f";
    unsigned int value = 0;

    // Each step moves the earlier digits up by four bits: 1, then 26, then 418, then 6703, which
    // is 0x1A2F.
    for (int i = 0; i < 4; ++i)
        value = value * 16 + MainComponent::ConvertAsciiToHex(id[i]);

    EXPECT_EQ(value, 0x1A2Fu);
}

// Compares files by identity, not by path. An inode number is unique only within its device, so
// both are needed. stat follows links, which lets "/proc/self/exe" stand for the binary itself; a
// path that cannot be read gives false.
bool sameInode(const char* a, const char* b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TEST(ExecutableFile, IsThisTestBinaryWhateverTheWorkingDirectory)
{
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(juce::File("/tmp").setAsCurrentWorkingDirectory());
    const juce::File executable = getExecutableFile();
    previous.setAsCurrentWorkingDirectory();

    EXPECT_TRUE(juce::File::isAbsolutePath(executable.getFullPathName()));
    EXPECT_EQ(executable.getFileName(), "update_file_test");
    EXPECT_TRUE(sameInode(executable.getFullPathName().toRawUTF8(), "/proc/self/exe"));
}

// Whichever location is asked for, even the home or temporary directory, the answer is the
// executable.
TEST(ExecutableFile, AnswersEverySpecialLocation)
{
    for (auto type : {juce::File::currentExecutableFile, juce::File::currentApplicationFile,
                      juce::File::userHomeDirectory, juce::File::tempDirectory})
        EXPECT_EQ(getSpecialLocation(type), getExecutableFile());
}
// The panel's own decision at construction, from the file named "VLX-KT40_UP.upd" beside the
// executable. That name belongs to the sample file, so each case runs this binary again from a
// directory of its own (through a hard link) with the case's file beside it, and reads the
// panel's members from the child's output.
struct DecisionCase
{
    const char* name;
    std::function<Bytes()> file; // an empty function: no file at all
    int fileValid;
    int updateVersion;
    // Rows without a file function must give a plain number here, because the size is taken from
    // the bytes that function returned.
    int payloadTotal;                            // -1: the file's size minus 340
    // Gets the full path of the update file and returns whether it could create something there;
    // false fails the test before a child is started.
    bool (*other)(const std::string&) = nullptr; // makes something else of that name instead
};

std::ostream& operator<<(std::ostream& out, const DecisionCase& c)
{
    return out << c.name;
}

// Things that are no regular file, in the update file's place. None may hold the panel in the
// opening of the file: a FIFO without a writer would wait there for ever.
bool makeFifo(const std::string& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

bool makeDirectory(const std::string& path)
{
    return mkdir(path.c_str(), 0700) == 0;
}

// The address starts zeroed and the path must be shorter than sun_path, because copy() adds no
// terminator and the zero after the path has to come from the initialisation. A longer path
// returns false instead of being cut.
bool makeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    path.copy(address.sun_path, path.size());

    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        socketFd >= 0 && bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (socketFd >= 0)
        close(socketFd); // the socket's name stays behind
    return bound;
}

bool linkToDevNull(const std::string& path)
{
    return symlink("/dev/null", path.c_str()) == 0;
}

// A link is followed: what counts is the file it leads to.
bool linkToValidFile(const std::string& path)
{
    // The target lies in the case's own folder, so it is removed along with it. It has 341 bytes,
    // which is why the table expects a payload total of 1.
    const std::string target = path + ".target";
    return UpdateFileBuilder::write(target, UpdateFileBuilder().trailing({0}).bytes()) &&
           symlink(target.c_str(), path.c_str()) == 0;
}

// A file counts as valid only with a version above 0 and a payload total above 0. "00/" yields -1,
// as '/' comes just before '0'. Every invalid case expects the same -1 and 0, even where the file
// itself carries version 105.
const DecisionCase decisionCases[] = {
    {"TypicalFileIsValid", [] { return typicalFile().bytes(); }, 1, 105, sizeMinus340},
    {"OneTrailingByteIsValid", [] { return UpdateFileBuilder().trailing({0}).bytes(); }, 1, 105, 1},
    {"VersionTenColonIsValid", [] { return typicalFile().version("10:").bytes(); }, 1, 110, sizeMinus340},
    {"EmptyPayloadsAreInvalid", [] { return UpdateFileBuilder().bytes(); }, 0, -1, 0},
    {"VersionZeroIsInvalid", [] { return typicalFile().version("000").bytes(); }, 0, -1, 0},
    {"NegativeVersionIsInvalid", [] { return typicalFile().version("00/").bytes(); }, 0, -1, 0},
    {"DamagedCrcIsInvalid", [] { return typicalFile().storedCrc(0, 0).bytes(); }, 0, -1, 0},
    {"MissingFileIsInvalid", nullptr, 0, -1, 0},
    {"FifoIsInvalid", nullptr, 0, -1, 0, makeFifo},
    {"DirectoryIsInvalid", nullptr, 0, -1, 0, makeDirectory},
    {"SocketIsInvalid", nullptr, 0, -1, 0, makeSocket},
    {"LinkToDevNullIsInvalid", nullptr, 0, -1, 0, linkToDevNull},
    {"LinkToValidFileIsValid", nullptr, 1, 105, 1, linkToValidFile},
};

class ValidityDecision : public testing::TestWithParam<DecisionCase>
{
};

// Runs a shell command and returns the last output line that starts with "decision ", which skips
// GoogleTest's own lines. Output is read to its end before pclose. If the command cannot start or
// prints no such line, the result is an empty string.
std::string runChild(const std::string& command)
{
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");

    if (pipe == nullptr)
        return output;

    char line[512];

    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        if (std::string(line).rfind("decision ", 0) == 0)
            output = line;

    pclose(pipe);
    return output;
}

TEST_P(ValidityDecision, ComesFromTheFileBesideTheProgram)
{
    // The child enters the same test through the filter and stops here. This has to come before
    // any folder is made or command started, or each child would launch another.
    if (std::getenv("VLX_DECISION_CHILD") != nullptr)
    {
        MainComponent panel;
        std::printf("decision %d %d %d\n", panel.m_fileValid, panel.m_updateVersion, panel.m_payloadTotal);
        return;
    }

    const DecisionCase& c = GetParam();
    // The folder sits beside the executable because a hard link cannot cross file systems. A
    // symbolic link would not do: "/proc/self/exe" would name the original binary and lead back to
    // its folder.
    const juce::File folder =
        besideExecutable(juce::String("decision.") + c.name + "." + juce::String(static_cast<int>(getpid())));
    ASSERT_TRUE(folder.createDirectory());
    const juce::File child = folder.getChildFile("update_file_test");
    ASSERT_EQ(link(getExecutableFile().getFullPathName().toRawUTF8(), child.getFullPathName().toRawUTF8()),
              0);

    const std::string updateFile = folder.getChildFile("VLX-KT40_UP.upd").getFullPathName().toStdString();
    Bytes bytes;

    if (c.file)
    {
        bytes = c.file();
        ASSERT_TRUE(UpdateFileBuilder::write(updateFile, bytes));
    }

    // Runs before the child starts, since the panel looks for the file while it is being
    // constructed.
    if (c.other != nullptr)
    {
        ASSERT_TRUE(c.other(updateFile));
    }

    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The full name, including the parameter's suffix, makes the child run this one case and not
    // the whole table.
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const std::string output = runChild("VLX_DECISION_CHILD=1 '" + child.getFullPathName().toStdString() +
                                        "' --gtest_filter='" + filter + "' 2>&1");
    // Cleaning up comes before the output is judged, so a child that printed nothing does not
    // leave its folder behind.
    std::remove(updateFile.c_str()); // JUCE takes a socket for a directory and would not delete it
    folder.deleteRecursively();

    // No case expects -2. Output that lacks any of the three numbers already stops the test at the
    // sscanf count.
    int fileValid = -2, updateVersion = -2, payloadTotal = -2;
    ASSERT_EQ(std::sscanf(output.c_str(), "decision %d %d %d", &fileValid, &updateVersion, &payloadTotal), 3)
        << "child said: " << output;

    EXPECT_EQ(fileValid, c.fileValid);
    EXPECT_EQ(updateVersion, c.updateVersion);
    EXPECT_EQ(payloadTotal,
              c.payloadTotal == sizeMinus340 ? static_cast<int>(bytes.size()) - 340 : c.payloadTotal);
}

INSTANTIATE_TEST_SUITE_P(Decisions, ValidityDecision, testing::ValuesIn(decisionCases),
                         [](const testing::TestParamInfo<DecisionCase>& info)
                         { return std::string(info.param.name); });

// Constructs the panel in this process, so it reads the sample that must lie beside the test
// binary. The expected total follows the sample's size, but its version has to be 105.
TEST(SampleUpdateFile, IsValidBesideTheTests)
{
    MainComponent panel;
    const juce::File sample = besideExecutable("VLX-KT40_UP.upd");

    EXPECT_EQ(panel.m_fileValid, 1);
    EXPECT_EQ(panel.m_updateVersion, 105);
    EXPECT_EQ(panel.m_payloadTotal, static_cast<int>(sample.getSize()) - 340);
}
} // namespace
