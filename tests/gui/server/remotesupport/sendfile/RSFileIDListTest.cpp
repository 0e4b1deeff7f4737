#include "gui/server/remotesupport/sendfile/RSFileIDList.h"

#include <gtest/gtest.h>

#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "core/master/RSCmdType.h"
#include "tests/support/ProcessRunner.h"

namespace klremotesupport
{
namespace
{

std::string ParamHex(const klhelper::BCommand& command, std::uint8_t number)
{
    const klhelper::ByteArrayTuple bytes = command.GetParam(number);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint32_t i = 0; i < bytes.length; ++i)
    {
        hex += kDigits[bytes.Data()[i] >> 4];
        hex += kDigits[bytes.Data()[i] & 15];
    }
    return hex;
}

// The records as python's struct module lays them out from the format alone:
// per ID a little-endian length 4 and the ID.
std::string PythonIDList(const std::string& ids)
{
    if (!kltest::PythonAvailable())
        return {};
    const auto out = kltest::RunPython(
        "import struct,sys\n"
        "ids=[int(x) for x in sys.argv[1].split(',') if x]\n"
        "print(b''.join(struct.pack('<II',4,i) for i in ids).hex(),end='')\n",
        {ids});
    return out.value_or("python failed");
}

TEST(RSFileIDList, StatisticsCarryTheExactRecordsAndLeaveEmptyListsOut)
{
    if (!kltest::PythonAvailable())
        GTEST_SKIP() << "no python3";
    const SendFileStatistics statistics{{1, 2, 0x01020304u}, {}, {0xFFFFFFFFu}};
    const klhelper::BCommand command = BuildSendFileStatisticsUpdate(statistics);

    EXPECT_EQ(command.GetCommandType(), klhelper::RSCmdSendFileStatisticsUpdate);
    EXPECT_EQ(command.GetParamUChar(254).second, 12);
    EXPECT_EQ(ParamHex(command, 1), PythonIDList("1,2,16909060"));
    EXPECT_FALSE(command.HasParam(2));
    EXPECT_EQ(ParamHex(command, 3), PythonIDList("4294967295"));

    const auto read = ReadSendFileStatisticsUpdate(command);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->succeeded, statistics.succeeded);
    EXPECT_TRUE(read->skipped.empty());
    EXPECT_EQ(read->aborted, statistics.aborted);
}

TEST(RSFileIDList, AllFilesReceivedHasNoParametersBeyondItsClass)
{
    const klhelper::BCommand command = BuildSendFileAllFilesReceived();
    EXPECT_EQ(command.GetCommandType(), klhelper::RSCmdSendFileAllFilesReceived);
    EXPECT_EQ(command.GetParamUChar(254).second, 12);
    for (std::uint8_t number : {1, 2, 3})
        EXPECT_FALSE(command.HasParam(number));
}

TEST(RSFileIDList, MalformedListsAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"record of two bytes", {2, 0, 0, 0, 7, 0}},
        {"length cut short", {4, 0}},
        {"length beyond the end", {4, 0, 0, 0, 1, 2}},
        {"record of eight bytes", {8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        klhelper::BCommand command(klhelper::RSCmdSendFileStatisticsUpdate, 12, nullptr);
        command.AddParam(2, klhelper::ByteArrayTuple::Copy(
                                c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())));
        EXPECT_FALSE(ReadSendFileStatisticsUpdate(command)) << c.name;
    }
}

}  // namespace
}  // namespace klremotesupport
