// Console reports of a session: the log request over the session, the
// console's answer, and the session record the master gets at the end.
#include "network/sessions/members/KLConsoleHandler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/ConsoleReportNotice.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/ConsoleLogCommands.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/network/keepalive/KeepAliveClientWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

namespace klnetwork
{
namespace consoletest
{

constexpr std::int32_t kConsoleOwnID = 5300;

klhelper::BCommand ConsoleReport(std::uint32_t type, const std::wstring& userText,
                                 std::uint32_t accountID = 11, std::uint32_t companyID = 22)
{
    klhelper::BCommand command(KLConsoleHandler::kConsoleReportType,
                               klhelper::consolereport::kClass, nullptr);
    command.AddParamUInt(klhelper::consolereport::kAccount, accountID);
    command.AddParamUInt(klhelper::consolereport::kCompany, companyID);
    command.AddParamUInt(klhelper::consolereport::kKind, type);
    command.AddParam(klhelper::consolereport::kClientGuid, std::wstring(L"client-guid"));
    command.AddParam(klhelper::consolereport::kUserText, userText);
    return command;
}

struct ConsoleWorld
{
    ConsoleWorld()
    {
        environment.settings = world.settings;
        session = KLSessionInformationManager::GetInstance().CreateSession(0);
        session->osSession = 7101;
        session->partnerID2 = 987654321;
        session->setup->localEndpoint = 4242;
        // The log requests the session would carry to the partner.
        session->meetingAuthenticationSender->GetFilterSignal().connect(
            [this](klhelper::BCommand& command)
            {
                requests.push_back(command);
                return true;
            });
    }
    KLConsoleHandler& Console() { return *session->setup->consoleHandler; }
    // The interface's command as the interface link receives it.
    void FromInterface(klhelper::BCommand command)
    {
        session->setup->ipcHandler->HandleIpcCommand(2, command);
    }
    std::vector<klhelper::BCommand> RecordsAtMaster()
    {
        std::vector<klhelper::BCommand> records;
        for (const auto& received : world.server->GetReceived())
        {
            if (received.command.GetCommandType() == klhelper::CMD_BUDDY)
            {
                const auto record = klasiolib::ReadBuddyPacket(received.command);
                if (record.GetCommandType() == KLConsoleHandler::kSessionRecordType)
                {
                    records.push_back(record);
                }
            }
        }
        return records;
    }

    kltest::KeepAliveClientWorld world{kConsoleOwnID};
    kltest::SessionEnvironmentDouble environment;
    std::shared_ptr<KLSessionInformation> session;
    std::vector<klhelper::BCommand> requests;
};

TEST(KLConsoleHandlerTest, ALocalUserReportSendsTheLogRequestWithItsNameEscaped)
{
    ConsoleWorld console;
    // An unknown type with the flag clear changes nothing.
    console.FromInterface(ConsoleReport(3, L"ignored"));
    EXPECT_TRUE(console.requests.empty());
    EXPECT_FALSE(console.Console().IsSessionReporting());

    const std::wstring user = L"Anna \"the admin\" M\u00fcller";
    console.FromInterface(ConsoleReport(12, user));
    ASSERT_EQ(console.requests.size(), 1u);
    const klhelper::BCommand& request = console.requests[0];
    EXPECT_EQ(request.GetCommandType(), KLConsoleHandler::kLogRequestType);
    EXPECT_EQ(request.GetParamUChar(klhelper::BCommand::kParamCommandClass).second, 8);
    EXPECT_EQ(request.GetParamUInt(consolelog::kRequestAccount).second, 11u);
    EXPECT_EQ(request.GetParamUInt(consolelog::kRequestCompany).second, 22u);
    EXPECT_EQ(request.GetParamUInt(consolelog::kRequestKind).second, 12u);
    EXPECT_EQ(request.GetParamStringA(consolelog::kRequestClientGuid).second, "client-guid");
    const std::string extra = request.GetParamStringA(consolelog::kRequestClientData).second;
    EXPECT_EQ(extra, "{\"LocalSystemUser\":\"Anna \\\"the admin\\\" M\xc3\xbcller\"}");
    if (kltest::PythonAvailable())
    {
        EXPECT_EQ(kltest::RunPython("import json, sys\n"
                                    "print(json.loads(sys.argv[1])['LocalSystemUser'])",
                                    {extra}),
                  std::optional<std::string>("Anna \"the admin\" M\xc3\xbcller\n"));
    }

    // Once reporting, a later command of any type refreshes and asks again.
    console.FromInterface(ConsoleReport(3, L"ignored"));
    ASSERT_EQ(console.requests.size(), 2u);
    EXPECT_EQ(console.requests[1].GetParamUInt(consolelog::kRequestKind).second, 3u);
    EXPECT_EQ(console.requests[1].GetParamStringA(consolelog::kRequestClientData).second, extra);

    // The console's answer over the session names the session GUID.
    klhelper::BCommand answer(KLConsoleHandler::kLogResponseType, 8, nullptr);
    answer.AddParam(consolelog::kAnswerSessionGuid, std::string("session-guid"));
    const klhelper::ByteArrayTuple wire = answer.Serialize();
    EXPECT_TRUE(console.session->ReceiveCommand(
        klhelper::CCommand(klhelper::CMD_MEETING_AUTHENTICATION, wire.Data(), wire.Length())));
    EXPECT_EQ(console.Console().GetSessionGuid(), L"session-guid");
}

TEST(KLConsoleHandlerTest, AnInstantSupportReportTakesTheSessionsAccountAndCompany)
{
    struct Case
    {
        const char* name;
        std::uint32_t accountID, companyID;  // the interface's parameters 1 and 2
        std::uint32_t first, second;         // the instant-support answer's values
        bool reported;
        std::uint32_t expectedAccount, expectedCompany;
    };
    const Case cases[] = {
        {"no values kept", 11, 22, 0, 0, true, 11, 22},
        {"another company", 11, 22, 44, 33, true, 44, 33},
        {"same company keeps the account", 11, 22, 44, 22, true, 11, 22},
        {"same company fills a missing account", 0, 22, 44, 22, true, 44, 22},
        {"no company at all", 11, 0, 44, 0, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleWorld console;
        console.session->setup->instantSupport.number = 5;
        console.session->setup->instantSupport.firstValue = c.first;
        console.session->setup->instantSupport.secondValue = c.second;
        console.FromInterface(ConsoleReport(11, L"x", c.accountID, c.companyID));
        EXPECT_EQ(console.Console().IsSessionReporting(), c.reported);
        if (!c.reported)
        {
            EXPECT_TRUE(console.requests.empty());
            continue;
        }
        ASSERT_EQ(console.requests.size(), 1u);
        const klhelper::BCommand& request = console.requests[0];
        EXPECT_EQ(request.GetParamUInt(consolelog::kRequestAccount).second, c.expectedAccount);
        EXPECT_EQ(request.GetParamUInt(consolelog::kRequestCompany).second, c.expectedCompany);
        EXPECT_EQ(request.GetParamUInt(consolelog::kRequestKind).second, 11u);
        // The session's instant-support record, for the user text.
        EXPECT_EQ(request.GetParamStringA(consolelog::kRequestClientData).second,
                  "{\"LocalSystemUser\":\"x\",\"InstantSupportID\":5,\"CreatedAt\":\"\"}");
    }
}

TEST(KLConsoleHandlerTest, TheSessionRecordCarriesTimesPythonReads)
{
    ConsoleWorld console;
    console.world.MakeClient();
    console.world.master.Answer(console.world.ServerAnswer());
    CKeepAliveClientClient::SetInstance(console.world.client);
    console.world.client->Start();
    ASSERT_TRUE(console.world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));

    kltest::LogFileCapture log;
    console.FromInterface(ConsoleReport(1, L"anna"));
    // Without a router time the local clock serves, and that is said.
    EXPECT_GE(log.CountContaining("KLConsoleHandler::GetCurrentRouterTime(): Could not get time "
                                  "from router clock, error R-Time invalid."),
              1u);
    console.Console().OnSessionEnded();

    std::vector<klhelper::BCommand> records;
    ASSERT_TRUE(kltest::WaitForTransport(
        [&]
        {
            records = console.RecordsAtMaster();
            return !records.empty();
        }));
    const klhelper::BCommand& record = records[0];
    EXPECT_EQ(record.GetParamUChar(klhelper::BCommand::kParamCommandClass).second, 3);
    EXPECT_EQ(record.GetParamUInt(consolelog::kRecordAccount).second, 11u);
    EXPECT_EQ(record.GetParamUInt(consolelog::kRecordCompany).second, 22u);
    EXPECT_EQ(record.GetParamUInt(consolelog::kRecordLocalEndpoint).second, 4242u);
    EXPECT_EQ(record.GetParamUInt(consolelog::kRecordPartner).second, 987654321u);
    EXPECT_EQ(record.GetParamUInt(consolelog::kRecordKind).second, 1u);
    EXPECT_EQ(record.GetParamStringA(consolelog::kRecordClientGuid).second, "client-guid");
    EXPECT_EQ(record.GetParamStringA(consolelog::kRecordClientData).second,
              "{\"LocalSystemUser\":\"anna\"}");
    if (kltest::PythonAvailable())
    {
        const auto seconds = kltest::RunPython(
            "import datetime, sys\n"
            "start = datetime.datetime.strptime(sys.argv[1], '%Y%m%dT%H%M%S')\n"
            "end = datetime.datetime.strptime(sys.argv[2], '%Y%m%dT%H%M%S')\n"
            "now = datetime.datetime.utcnow()\n"
            "assert abs((now - end).total_seconds()) < 120\n"
            "print(int((end - start).total_seconds()))",
            {record.GetParamStringA(consolelog::kRecordStart).second,
             record.GetParamStringA(consolelog::kRecordEnd).second});
        ASSERT_TRUE(seconds);
        EXPECT_GE(std::stoi(*seconds), 0);
    }
    CKeepAliveClientClient::SetInstance(nullptr);
}

TEST(KLConsoleHandlerTest, AnUnreportedSessionSendsNoRecord)
{
    ConsoleWorld console;
    console.Console().OnSessionEnded();
    console.Console().SetSessionReporting(false);
    EXPECT_TRUE(console.RecordsAtMaster().empty());
    EXPECT_TRUE(console.requests.empty());
}

}  // namespace consoletest
}  // namespace klnetwork
