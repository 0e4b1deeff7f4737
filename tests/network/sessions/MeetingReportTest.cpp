// The report of a locally run meeting as the master's keep-alive server
// receives it.
#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "core/master/MasterReportFields.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "network/statistics/ConnectionStatisticsReporter.h"
#include "tests/network/keepalive/KeepAliveClientWorld.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

namespace klnetwork
{
namespace reporttest
{

constexpr std::int32_t kReporterOwnID = 5100;

TEST(MeetingReportTest, TheMeetingReportReachesTheMasterWithItsParticipantList)
{
    kltest::KeepAliveClientWorld world(kReporterOwnID);
    world.MakeClient();
    world.master.Answer(world.ServerAnswer());
    CKeepAliveClientClient::SetInstance(world.client);
    world.client->Start();
    ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));

    ConnectionStatisticsReporter::MeetingReport report;
    report.meetingID = 123456;
    report.sessionNumber = 0x01020304;
    report.firstCounter = 7;
    report.secondCounter = 9;
    report.lastValue = 42;
    const std::uint8_t first[] = {1, 2, 3};
    const std::uint8_t second[] = {0xAA};
    report.participants = {klhelper::ByteArrayTuple::Copy(first, sizeof(first)),
                           klhelper::ByteArrayTuple::Copy(second, sizeof(second))};
    EXPECT_NE(ConnectionStatisticsReporter::SendMeetingReport(*world.settings, report), 0U);

    std::optional<klhelper::BCommand> arrived;
    ASSERT_TRUE(kltest::WaitForTransport(
        [&]
        {
            for (const auto& received : world.server->GetReceived())
            {
                if (received.command.GetCommandType() == klhelper::CMD_BUDDY)
                {
                    const auto record = klasiolib::ReadBuddyPacket(received.command);
                    if (record.GetCommandType() == klhelper::masterreport::meetingreport::kType)
                    {
                        arrived = record;
                    }
                }
            }
            return arrived.has_value();
        }));
    namespace meetingreport = klhelper::masterreport::meetingreport;
    EXPECT_EQ(arrived->GetParamUChar(klhelper::BCommand::kParamCommandClass).second,
              klhelper::masterreport::kClass);
    EXPECT_EQ(arrived->GetParamUInt(meetingreport::kMeeting).second, 123456U);
    EXPECT_EQ(arrived->GetParamUInt(meetingreport::kFirstCounter).second, 7U);
    EXPECT_EQ(arrived->GetParamUInt(meetingreport::kSecondCounter).second, 9U);
    EXPECT_EQ(arrived->GetParamUInt(meetingreport::kConnectionNumber).second, 0x01020304U);
    EXPECT_EQ(arrived->GetParamUInt(meetingreport::kThirdCounter).second, 42U);
    // Each entry: its length as a little-endian word, then its bytes.
    const auto list = arrived->GetParam(meetingreport::kParticipants);
    const std::vector<std::uint8_t> expected = {3, 0, 0, 0, 1, 2, 3, 1, 0, 0, 0, 0xAA};
    EXPECT_EQ(std::vector<std::uint8_t>(list.Data(), list.Data() + list.Length()), expected);

    CKeepAliveClientClient::SetInstance(nullptr);
}

}  // namespace reporttest
}  // namespace klnetwork
