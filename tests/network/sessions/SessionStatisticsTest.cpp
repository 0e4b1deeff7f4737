// A session's statistics: the traffic report the interface gets every
// second, and what the session leaves at its end (log line, UDP report,
// the statistics record at the master).
#include "network/sessions/members/SessionStatistics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/bytes/ValueSerialization.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionFigureNotices.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/BandwidthTest.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/statistics/ConnectionStatisticsReporter.h"
#include "tests/network/keepalive/KeepAliveClientWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/transport/StandInCarrier.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

namespace klnetwork
{
namespace statisticstest
{

constexpr std::int32_t kStatisticsOwnID = 5400;
constexpr std::uint32_t kLocalEndpoint = 4300;

// The log directory and the local user are the test's.
class TestStatistics : public SessionStatistics
{
public:
    TestStatistics(KLSessionInformation& session, std::wstring directory)
        : SessionStatistics(session), m_directory(std::move(directory))
    {
    }
    std::wstring GetLocalUserName() const override { return L"anna"; }
    std::wstring GetLogDirectory() const override { return m_directory; }

private:
    const std::wstring m_directory;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

klhelper::BCommand StatisticsCommand()
{
    return klhelper::BCommand(klhelper::sessionstatistics::kType, klhelper::sessiontraffic::kClass,
                              nullptr);
}

// A session record over a real transport session (its TCP carrier in slot
// 1), with what it sends to the interface recorded.
struct StatisticsWorld
{
    StatisticsWorld()
    {
        environment.settings = world.settings;
        environment.consoleUser = 7301;
        session = KLSessionInformationManager::GetInstance().CreateSession(0);
        session->osSession = 7301;
        session->partnerID2 = 987654321;
        session->setup->localEndpoint = kLocalEndpoint;
        session->setup->remoteSession = pair.clientSession;
        session->setup->sessionGuid = L"{own-guid}";
        session->setup->partnerSessionGuid = L"{partner-guid}";
        session->setup->SetMaxDuration(3600);
    }
    std::vector<klhelper::BCommand> TrafficReports() const
    {
        std::vector<klhelper::BCommand> reports;
        for (const auto& sent : environment.SentOfType(klhelper::sessiontraffic::kClass,
                                                       klhelper::sessiontraffic::kType))
        {
            EXPECT_EQ(sent.mask, SessionStatistics::kTrafficReportMask);
            EXPECT_TRUE(sent.flag);
            reports.push_back(sent.command);
        }
        return reports;
    }
    // The class-3 records of `type` that reached the master.
    std::vector<klhelper::BCommand> AtMaster(std::uint8_t type)
    {
        std::vector<klhelper::BCommand> records;
        for (const auto& received : world.server->GetReceived())
        {
            if (received.command.GetCommandType() == klhelper::CMD_BUDDY)
            {
                const auto record = klasiolib::ReadBuddyPacket(received.command);
                if (record.GetParamUChar(klhelper::BCommand::kParamCommandClass).second == 3 &&
                    record.GetCommandType() == type)
                {
                    records.push_back(record);
                }
            }
        }
        return records;
    }
    void GoOnline()
    {
        world.MakeClient();
        world.master.Answer(world.ServerAnswer());
        CKeepAliveClientClient::SetInstance(world.client);
        world.client->Start();
        ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));
        reporter->SetSettings(world.settings);
        SetConnectionStatisticsReporter(reporter);
    }
    ~StatisticsWorld()
    {
        // Ends the report the record started with.
        session->setup->statistics->OnSessionEnded();
        // An incoming session's start took the OS session's remote-control
        // seat in the process-wide guard; the session's end gives it back,
        // so that no later test finds the seat taken.
        session->setup->localConnectionGuard->OnSessionEnded();
        SetConnectionStatisticsReporter(nullptr);
        CKeepAliveClientClient::SetInstance(nullptr);
    }

    kltest::KeepAliveClientWorld world{kStatisticsOwnID};
    kltest::TransportEnvironment transport;
    kltest::SessionEnvironmentDouble environment;
    kltest::SwitchingPair pair;
    std::shared_ptr<ConnectionStatisticsReporter> reporter =
        std::make_shared<ConnectionStatisticsReporter>();
    std::shared_ptr<KLSessionInformation> session;
};

TEST(SessionStatisticsTest, TheTrafficReportNamesTheSessionAndCountsItsBytes)
{
    StatisticsWorld world;
    ASSERT_TRUE(world.pair.clientSession);
    SessionStatistics& statistics = *world.session->setup->statistics;
    // Some traffic to count.
    world.pair.clientSession->SendCmd(klhelper::CCommand(klhelper::CMD_PING), nullptr, nullptr,
                                      klasiolib::CarrierType_Router);
    ASSERT_TRUE(
        kltest::WaitForTransport([&] { return world.pair.clientSession->GetBytesSent() > 0; }));

    statistics.ReportTraffic(world.session);
    auto reports = world.TrafficReports();
    ASSERT_EQ(reports.size(), 1u);
    namespace traffic = klhelper::sessiontraffic;
    const klhelper::BCommand& report = reports[0];
    EXPECT_EQ(report.GetParamUInt(klhelper::ipclink::ParamSessionId).second,
              world.session->sessionID);
    EXPECT_EQ(report.GetParamUChar(traffic::kLan).second, 0);
    EXPECT_EQ(report.GetParamString(traffic::kCarriers).second, L"Tcp");
    EXPECT_EQ(report.GetParamUInt(traffic::kMaxDuration).second, 3600u);
    EXPECT_EQ(report.GetParamString(traffic::kSessionGuid).second, L"{own-guid}");
    EXPECT_EQ(report.GetParamString(traffic::kPartnerSessionGuid).second, L"{partner-guid}");
    EXPECT_EQ(report.GetParamUINT64(traffic::kBytesReceived).second,
              world.pair.clientSession->GetBytesReceived());
    EXPECT_EQ(report.GetParamUINT64(traffic::kBytesSent).second,
              world.pair.clientSession->GetBytesSent());
    EXPECT_GT(report.GetParamUINT64(traffic::kBytesSent).second, 0u);
    // Neither LAN nor direct UDP: no word on the partner's address.
    EXPECT_EQ(report.GetParam(traffic::kPrivateAddress).Length(), 0);

    // On a LAN session the loopback partner counts as private.
    world.session->setup->lan = true;
    statistics.ReportTraffic(world.session);
    reports = world.TrafficReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].GetParamUChar(traffic::kLan).second, 1);
    EXPECT_EQ(reports[1].GetParamUChar(traffic::kPrivateAddress).second, 1);

    // Once the transport session has gone nothing is sent.
    world.session->setup->remoteSession.reset();
    statistics.ReportTraffic(world.session);
    EXPECT_EQ(world.TrafficReports().size(), 2u);
}

TEST(SessionStatisticsTest, AnIncomingSessionsStartSendsTheFirstReportAtOnce)
{
    StatisticsWorld world;
    world.session->setup->sessionControl->StartIncomingSession(
        PartnerAccessRecord(), klhelper::ByteArrayTuple(), std::nullopt);
    const auto reports = world.TrafficReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].GetParamString(klhelper::sessiontraffic::kSessionGuid).second,
              L"{own-guid}");
}

TEST(SessionStatisticsTest, ReportsRunEverySecondFromTheStartToTheEnd)
{
    StatisticsWorld world;
    SessionStatistics& statistics = *world.session->setup->statistics;
    statistics.OnSessionCreated();
    ASSERT_TRUE(kltest::WaitForTransport([&] { return world.TrafficReports().size() >= 2; }));
    statistics.OnSessionEnded();
    const std::size_t ended = world.TrafficReports().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(world.TrafficReports().size(), ended);
}

TEST(SessionStatisticsTest, TheInterfaceSwitchesTheEndStatisticsAndSetsRows)
{
    StatisticsWorld world;
    namespace statisticsvalue = klhelper::ipccontrol::statisticsvalue;
    constexpr std::uint8_t kEndStatistics = klhelper::sessionstatistics::kEndStatistics;
    IPCHandler& link = *world.session->setup->ipcHandler;
    klhelper::BCommand on = StatisticsCommand();
    const std::uint8_t one = 1;
    on.AddParam(kEndStatistics, &one, 1);
    link.HandleIpcCommand(2, on);
    EXPECT_TRUE(world.session->setup->endStatistics.load());

    klhelper::BCommand row = StatisticsCommand();
    row.AddParamUInt(statisticsvalue::kSlot, 40);
    std::uint8_t value[8];
    klhelper::WriteLE64(value, 1);
    row.AddParam(statisticsvalue::kValue, value, sizeof(value));
    link.HandleIpcCommand(2, row);
    SessionStatisticsValues::Cell cell;
    ASSERT_TRUE(world.session->setup->statistics->GetValues().GetCell(40, cell));
    EXPECT_EQ(cell.number, 1);
    EXPECT_TRUE(world.session->setup->endStatistics.load());

    klhelper::BCommand off = StatisticsCommand();
    const std::uint8_t zero = 0;
    off.AddParam(kEndStatistics, &zero, 1);
    link.HandleIpcCommand(2, off);
    EXPECT_FALSE(world.session->setup->endStatistics.load());
}

TEST(SessionStatisticsTest, TheLocalUserIsTheOwnerOfTheOSSession)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    StatisticsWorld world;
    world.session->osSession = static_cast<int>(getuid());
    const auto name = kltest::RunPython("import os, pwd\nprint(pwd.getpwuid(os.getuid()).pw_name)");
    ASSERT_TRUE(name);
    EXPECT_EQ(klhelper::WStringToUtf8(world.session->setup->statistics->GetLocalUserName()) + "\n",
              *name);
}

// At its end each session leaves what its flags call for.
TEST(SessionStatisticsTest, AnEndedSessionLeavesWhatItsFlagsCallFor)
{
    StatisticsWorld world;
    world.GoOnline();
    const struct
    {
        const char* name;
        bool meeting;
        bool partnerInformation;
        // This side started the session: it is no incoming connection.
        bool initiator;
        std::uint32_t connectionNumber;
        bool udpCarrier;
        bool endStatistics;
        std::int32_t capacity;
        std::uint32_t roundTrip;
        bool logLine;
        bool udpReport;
        std::int64_t bandwidthRow;
        std::int64_t latencyRow;
    } cases[] = {
        // The sessions share one transport session; it gains its direct UDP
        // carrier before the first case that has one.
        {"1,000 microseconds travel as 1", false, true, false, 603, false, true, 900, 1000, true,
         false, 900, 1},
        {"no partner information, no log line", false, false, false, 605, false, true, 900, 4200,
         false, false, 900, 4},
        {"end statistics off: log line and UDP report only", false, true, false, 601, true, false,
         900, 5000, true, true, 0, 0},
        {"capacity 0 and 999 microseconds travel as -1", false, true, false, 602, true, true, 0,
         999, true, true, -1, -1},
        {"a meeting writes no log line", true, true, false, 604, true, true, 900, 4200, false, true,
         900, 4},
        {"connection number 0 sends no UDP report", false, true, false, 0, true, false, 900, 4200,
         true, false, 0, 0},
        {"an outgoing session writes no log line", false, true, true, 606, true, false, 900, 4200,
         false, true, 0, 0},
    };
    std::set<std::uint32_t> udpExpected;
    std::set<std::uint32_t> recordsExpected;
    int caseNumber = 0;
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        kltest::TempDir directory;
        auto record = KLSessionInformationManager::GetInstance().CreateSession(0);
        record->osSession = 7301;
        record->partnerID2 = 123456789;
        record->connectionMode = 1;
        record->setup->localEndpoint = kLocalEndpoint;
        record->setup->transportNumber = 880 + ++caseNumber;
        record->setup->meeting = entry.meeting;
        record->setup->partnerInformation = entry.partnerInformation;
        record->setup->initiator = entry.initiator;
        record->setup->partnerName = L"Bob";
        record->setup->SetConnectionNumber(entry.connectionNumber);
        record->setup->endStatistics = entry.endStatistics;
        record->setup->bandwidthTest->SetCapacity(entry.capacity);
        record->setup->bandwidthTest->SetRoundTripTime(entry.roundTrip);
        if (entry.udpCarrier && !world.pair.clientSession->GetCarrier(2))
        {
            world.pair.clientSession->AddCarrier(kltest::StandInCarrier::Create(
                world.pair.clientSession, klasiolib::CarrierType_UdpToPartner));
        }
        record->setup->remoteSession = world.pair.clientSession;

        // The record's own member has started with it; it ends first and
        // leaves nothing, its flags being clear then.
        record->setup->statistics->OnSessionEnded();
        const int active = world.world.settings->GetInt(L"ActiveSessionCount");
        TestStatistics statistics(*record, klhelper::Utf8ToWString(directory.Path()));
        statistics.OnSessionCreated();
        EXPECT_EQ(world.world.settings->GetInt(L"ActiveSessionCount"), active + 1);
        statistics.SetStartTime(klhelper::GetTickCountSec() - 75);
        kltest::LogFileCapture log;
        statistics.OnSessionEnded();
        EXPECT_EQ(world.world.settings->GetInt(L"ActiveSessionCount"), active);

        const std::string file = ReadFile(directory.File("Connections_incoming.txt"));
        EXPECT_EQ(file.find("\n123456789\tBob\t") != std::string::npos, entry.logLine) << file;
        if (entry.logLine)
        {
            EXPECT_NE(file.find("\tanna\t"), std::string::npos) << file;
        }
        EXPECT_EQ(log.CountContaining("CGatewaySession[" + std::to_string(880 + caseNumber) +
                                      "]::EndSession(): Session to 123456789 ended. Estimated "
                                      "capacity=" +
                                      std::to_string(entry.capacity) + "kBit/s, Latency=" +
                                      std::to_string(entry.roundTrip / 1000) + "ms"),
                  entry.endStatistics ? 1u : 0u);
        SessionStatisticsValues::Cell cell;
        EXPECT_EQ(statistics.GetValues().GetCell(107, cell) ? cell.number : 0, entry.bandwidthRow);
        EXPECT_EQ(statistics.GetValues().GetCell(108, cell) ? cell.number : 0, entry.latencyRow);
        if (entry.udpReport)
        {
            udpExpected.insert(entry.connectionNumber);
        }
        if (entry.endStatistics)
        {
            recordsExpected.insert(entry.connectionNumber);
            EXPECT_TRUE(statistics.GetValues().GetCell(35, cell));
            EXPECT_GE(cell.number, 75);
            EXPECT_LT(cell.number, 100);
            // The console user is the session's own.
            EXPECT_EQ(statistics.GetValues().GetCell(110, cell) ? cell.number : 0, 0);
        }
    }

    // Two sessions running and one ended leave one active.
    const int before = world.world.settings->GetInt(L"ActiveSessionCount");
    auto first = KLSessionInformationManager::GetInstance().CreateSession(0);
    auto second = KLSessionInformationManager::GetInstance().CreateSession(0);
    second->setup->statistics->OnSessionEnded();
    EXPECT_EQ(world.world.settings->GetInt(L"ActiveSessionCount"), before + 1);
    first->setup->statistics->OnSessionEnded();

    const auto numbers = [](const std::vector<klhelper::BCommand>& records, std::uint8_t param)
    {
        std::set<std::uint32_t> found;
        for (const auto& record : records)
        {
            found.insert(record.GetParamUInt(param).second);
        }
        return found;
    };
    std::set<std::uint32_t> udpSeen;
    std::set<std::uint32_t> recordsSeen;
    EXPECT_TRUE(kltest::WaitForTransport(
        [&]
        {
            udpSeen = numbers(world.AtMaster(ConnectionStatisticsReporter::kUdpReportType), 1);
            recordsSeen = numbers(world.AtMaster(37), 0);
            return udpSeen == udpExpected && recordsSeen == recordsExpected;
        }));
    EXPECT_EQ(udpSeen, udpExpected);
    EXPECT_EQ(recordsSeen, recordsExpected);
    for (const auto& record : world.AtMaster(37))
    {
        // The session's bandwidth row travels as a 32-bit number.
        if (record.GetParamUInt(0).second == 603)
        {
            EXPECT_EQ(record.GetParamUInt(107).second, 900u);
            EXPECT_EQ(record.GetParamUShort(108).second, 1u);
        }
    }
}

}  // namespace statisticstest
}  // namespace klnetwork
