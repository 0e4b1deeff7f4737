// Instant-support sessions: the connect command with the instant-support
// flags against the loopback master and router, the command handler's
// answers to the service's class-21 messages, and the session's JSON record
// as python's json module reads it.
#include <gtest/gtest.h>

#include <mutex>

#include <boost/signals2/signal.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/master/InstantSupportFields.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/instantsupport/InstantSupportCommandHandler.h"
#include "network/instantsupport/InstantSupportServiceCommands.h"
#include "network/instantsupport/InstantSupportSessionRecord.h"
#include "network/securenetwork/channel/ISecureNetwork.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/network/sessions/OutgoingSessionWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "transport/router/CRCmdAck.h"

namespace klnetwork
{
namespace instantsupporttest
{
using kltest::WaitUntil;
namespace casefield = klhelper::instantsupport;
namespace connectionrequest = instantsupportservice::connectionrequest;

constexpr std::int32_t kSessionNumber = 123456789;
const std::string kAnswerText = "CONNECT@127.0.0.1_0_5_4660";

std::vector<std::uint8_t> Bytes(const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple tuple = command.Serialize();
    return std::vector<std::uint8_t>(tuple.Data(), tuple.Data() + tuple.Length());
}

// The session's data as the master or the service sends it to the served
// side.
klhelper::BCommand SessionData(bool withVerifier)
{
    klhelper::BCommand data(1, 0, nullptr);
    if (withVerifier)
    {
        const std::uint8_t verifier[] = {1, 2, 3};
        const std::uint8_t salt[] = {4, 5};
        data.AddParam(casefield::kParamPasswordVerifier, verifier, sizeof(verifier));
        data.AddParam(casefield::kParamVerifierSalt, salt, sizeof(salt));
    }
    data.AddParam(casefield::kParamSessionCode, std::wstring(L"CODE-77"));
    data.AddParam(casefield::kParamCustomApi, std::wstring(L"api"));
    data.AddParam(casefield::kParamFirstCustomText, std::wstring(L"first"));
    data.AddParam(217, std::wstring(L"tenth"));
    data.AddParam(casefield::kParamSummary, std::wstring(L"line\nbreak/slash"));
    data.AddParamUInt(casefield::kParamAssignedAccount, 31);
    data.AddParamUInt(casefield::kParamSupporterMachine, 880001);
    return data;
}

std::shared_ptr<klhelper::BCommand> Connect(std::int32_t flags)
{
    auto command = std::make_shared<klhelper::BCommand>(2, 2, nullptr);
    command->AddParamUInt(255, 9001);
    command->AddParamUInt(13, 1);
    command->AddParamUInt(31, static_cast<std::uint32_t>(flags));
    command->AddParam(30, std::wstring(L"s123-456-789"));
    return command;
}

TEST(InstantSupportSessionTest, TheSupportedSideNeedsTheVerifierAndTheSupporterDoesNot)
{
    struct Case
    {
        const char* name;
        std::int32_t flags;
        bool withVerifier;
        std::wstring result;
        bool sessionMode;
    };
    const Case cases[] = {
        {"supported with verifier", 0, true, L"Success", false},
        {"supported without verifier", 0, false, L"InvalidParameter", false},
        {"supporter", 1, false, L"Success", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::OutgoingSessionWorld world;
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        world.master.SetAnswers("RequestInstantSupport",
                                {{0, kAnswerText, Bytes(SessionData(c.withVerifier))}});
        const auto connector = world.Interface();
        CCreateOutgoingGatewaySession::Create(Connect(c.flags), connector);
        const klhelper::BCommand answer = world.AnswerOf(*connector);
        EXPECT_EQ(answer.GetParamString(8).second, c.result);
        const auto request = world.master.GetRequests("RequestInstantSupport").at(0);
        EXPECT_EQ(request.Parameter("supportsessionid"), "s123-456-789");
        EXPECT_EQ(request.Parameter("supportsessionflags"), std::to_string(c.flags));
        EXPECT_EQ(request.Parameter("connectionmode"), "1");
        if (c.result != L"Success")
        {
            EXPECT_TRUE(log.WaitForLine(
                "CCreateInstantSupportSession::ConnectToRemote() PasswordVerifier/Salt empty!",
                std::chrono::seconds(5)));
            EXPECT_TRUE(world.router.GetRoutingCommands().empty());
            continue;
        }
        EXPECT_EQ(answer.GetParamString(32).second, L"CODE-77");
        ASSERT_TRUE(WaitUntil(
            [&]
            { return !world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT).empty(); }));
        const auto request0 = world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT)[0];
        EXPECT_EQ(klhelper::ReadLE32(request0.payload.data() + 4), 0U);
        EXPECT_EQ(request0.payload[43], 5);
        EXPECT_EQ(klhelper::ReadLE32(request0.payload.data() + 44), 4660U);
        // CMD_SESSIONMODE, when sent, goes right after the request.
        if (c.sessionMode)
        {
            EXPECT_TRUE(WaitUntil(
                [&]
                { return !world.router.GetRoutingCommands(klhelper::CMD_SESSIONMODE).empty(); }));
        }
        else
        {
            // The identification, then the request: nothing after it.
            EXPECT_TRUE(world.router.GetRoutingCommands(klhelper::CMD_SESSIONMODE).empty());
        }
    }
}

// The secure channel's class-21 deliveries, played by the test.
class FakeSecureChannel : public klencrypt::ISecureNetwork
{
public:
    void SendSecureCommand(std::uint32_t, const klhelper::BCommand&, Completion) override {}
    void SendSecurePayload(std::uint32_t, klhelper::SecureNetworkCommands::PayloadType,
                           const klhelper::ByteArrayTuple&, Completion) override
    {
    }
    boost::signals2::connection RegisterCommandReceiver(int commandClass,
                                                        DataReceiver receiver) override
    {
        classes.push_back(commandClass);
        return signal.connect(receiver);
    }

    // Delivers a message of the service to the client ID; the result the
    // handler left in the acknowledgement.
    std::uint32_t Deliver(std::uint32_t sender, std::uint32_t clientID,
                          const klhelper::BCommand& command)
    {
        klencrypt::SecureNetworkData data;
        data.sender = sender;
        data.receiver = clientID;
        data.payload = command;
        data.acknowledgement = klhelper::CRCmdAck::Create(nullptr);
        signal(data);
        return data.acknowledgement->GetResult();
    }

    std::vector<int> classes;
    boost::signals2::signal<void(const klencrypt::SecureNetworkData&)> signal;
};

struct HandlerWorld : kltest::OutgoingSessionWorld
{
    std::shared_ptr<FakeSecureChannel> channel = std::make_shared<FakeSecureChannel>();
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, klhelper::BCommand>> toService;
    std::shared_ptr<InstantSupportCommandHandler> handler;

    HandlerWorld()
    {
        settings->SetProperty(MachineSettingsClientKeys::Is_Logged_In, false, true,
                              klhelper::ChangedByLogic);
        InstantSupportCommandHandler::Services services;
        services.channel = channel;
        services.settings = settings;
        services.sendToService = [this](std::uint32_t sender, const klhelper::BCommand& command)
        {
            std::lock_guard<std::mutex> lock(mutex);
            toService.emplace_back(sender, command);
        };
        services.receiveFromConnector = [](const std::shared_ptr<klhelper::BCommand>&,
                                           const std::shared_ptr<klhelper::CProcessConnector>&)
        { return false; };
        handler = InstantSupportCommandHandler::Create(std::move(services));
    }

    std::vector<std::pair<std::uint32_t, klhelper::BCommand>> ToService()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return toService;
    }

    void Register(const std::shared_ptr<kltest::RecordingConnector>& connector, std::int32_t number)
    {
        handler->RegisterProvider(connector,
                                  InstantSupportCommandHandler::MakeRegistrationRequest(number));
    }

    static klhelper::BCommand RequestConnection(std::int32_t number, bool withVerifier)
    {
        klhelper::BCommand request(2, 21, nullptr);
        request.AddParamUInt(connectionrequest::kParamNumber, static_cast<std::uint32_t>(number));
        request.AddParamUInt(connectionrequest::kParamConnection, 4660);
        request.AddParam(connectionrequest::kParamRouter, std::wstring(L"127.0.0.1"));
        request.AddParam(connectionrequest::kParamMetaData, SessionData(withVerifier).Serialize());
        request.AddParamUInt(connectionrequest::kParamOptionalValue, 17);
        return request;
    }
};

TEST(InstantSupportHandlerTest, AConnectionRequestBuildsTheSessionForTheRegisteringProcess)
{
    HandlerWorld world;
    EXPECT_EQ(world.channel->classes, std::vector<int>{21});
    const auto connector = world.Interface(5001);
    world.Register(connector, 11);
    // A second registration of the process replaces its first.
    world.Register(connector, kSessionNumber);
    ASSERT_EQ(world.handler->GetEntries().size(), 1U);
    EXPECT_EQ(world.handler->GetEntries()[0].identifier.GetNumber(), kSessionNumber);

    EXPECT_EQ(
        world.channel->Deliver(17, 5001, HandlerWorld::RequestConnection(kSessionNumber, true)),
        1U);
    const klhelper::BCommand answer = world.AnswerOf(*connector);
    EXPECT_EQ(answer.GetParamString(8).second, L"Success");
    EXPECT_FALSE(answer.HasParam(250)) << "no connect command to answer";
    EXPECT_EQ(answer.GetParamString(32).second, L"CODE-77");
    EXPECT_EQ(answer.GetParamUInt(36).second, 880001U);
    ASSERT_TRUE(WaitUntil(
        [&] { return !world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT).empty(); }));
    const auto request = world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT)[0];
    EXPECT_EQ(klhelper::ReadLE32(request.payload.data() + 4), 0U);
    EXPECT_EQ(request.payload[43], 5);
    EXPECT_EQ(klhelper::ReadLE32(request.payload.data() + 44), 4660U);
    EXPECT_TRUE(world.master.GetRequests().empty());
}

TEST(InstantSupportHandlerTest, MessagesThatNoLiveProcessRegisteredAreDropped)
{
    HandlerWorld world;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    const auto connector = world.Interface(5001);
    world.Register(connector, kSessionNumber);
    // Addressed to another client, for an unknown code, from another sender,
    // of another class, or with meta data that does not parse.
    EXPECT_EQ(
        world.channel->Deliver(17, 5002, HandlerWorld::RequestConnection(kSessionNumber, true)),
        5U);
    EXPECT_TRUE(log.WaitForLine("Unknown session code s123-456-789 for client 5002.",
                                std::chrono::seconds(5)));
    EXPECT_EQ(world.channel->Deliver(17, 5001, HandlerWorld::RequestConnection(99, true)), 5U);
    EXPECT_EQ(
        world.channel->Deliver(16, 5001, HandlerWorld::RequestConnection(kSessionNumber, true)),
        6U);
    klhelper::BCommand broken(2, 21, nullptr);
    broken.AddParamUInt(connectionrequest::kParamNumber,
                        static_cast<std::uint32_t>(kSessionNumber));
    const std::uint8_t junk[] = {0xFF, 0xFF, 0xFF};
    broken.AddParam(connectionrequest::kParamMetaData, junk, sizeof(junk));
    EXPECT_EQ(world.channel->Deliver(17, 5001, broken), 5U);
    EXPECT_TRUE(log.WaitForLine("Failed to deserialize meta data.", std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(connector->Sent().empty());
    EXPECT_TRUE(world.router.GetRoutingCommands().empty());

    // A notification goes to the process unchanged.
    klhelper::BCommand notification(9, 5, nullptr);
    notification.AddParamUInt(casefield::kParamNumber, static_cast<std::uint32_t>(kSessionNumber));
    notification.AddParam(7, std::wstring(L"note"));
    klhelper::BCommand message(3, 21, nullptr);
    message.AddParam(instantsupportservice::notification::kParamInner, notification.Serialize());
    EXPECT_EQ(world.channel->Deliver(17, 5001, message), 1U);
    ASSERT_EQ(connector->Sent().size(), 1U);
    EXPECT_EQ(connector->Sent()[0].GetParamString(7).second, L"note");

    // A process that has gone gets nothing; the entry stays.
    {
        const auto gone = world.Interface(5003);
        world.Register(gone, 77);
    }
    EXPECT_EQ(world.channel->Deliver(17, 5003, HandlerWorld::RequestConnection(77, true)), 5U);
    EXPECT_TRUE(
        log.WaitForLine("GUI process for client 5003 is not running.", std::chrono::seconds(5)));
    EXPECT_EQ(world.handler->GetEntries().size(), 2U);
}

TEST(InstantSupportHandlerTest, ARegistrationErrorTellsTheProcessAndWithdrawsTheCode)
{
    HandlerWorld world;
    const auto connector = world.Interface(5001);
    world.Register(connector, kSessionNumber);
    klhelper::BCommand error(4, 21, nullptr);
    error.AddParamUInt(1, static_cast<std::uint32_t>(kSessionNumber));
    error.AddParamUInt(2, 8);
    error.AddParam(3, std::wstring(L"expired"));
    EXPECT_EQ(world.channel->Deliver(17, 5001, error), 1U);
    ASSERT_EQ(connector->Sent().size(), 1U);
    const klhelper::BCommand told = connector->Sent()[0];
    EXPECT_EQ(told.GetCommandType(), 77);
    EXPECT_EQ(told.GetParamUChar(254).second, 1);
    EXPECT_EQ(told.GetParamUInt(1).second, 8U);
    EXPECT_EQ(told.GetParamString(2).second, L"expired");
    EXPECT_TRUE(world.handler->GetEntries().empty());
    const auto sent = world.ToService();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].first, 5001U);
    EXPECT_EQ(sent[0].second.GetCommandType(), 3);
    EXPECT_EQ(sent[0].second.GetParamUChar(254).second, 19);
    EXPECT_EQ(sent[0].second.GetParamUInt(1).second, 17U);

    // Without a live process the entry goes too, but nothing is withdrawn.
    {
        const auto gone = world.Interface(5004);
        world.Register(gone, 55);
    }
    error.AddParamUInt(1, 55);
    EXPECT_EQ(world.channel->Deliver(17, 5004, error), 1U);
    EXPECT_TRUE(world.handler->GetEntries().empty());
    EXPECT_EQ(world.ToService().size(), 1U);
}

TEST(InstantSupportHandlerTest, LoggingInAgainRepeatsEveryLiveRegistrationOnce)
{
    HandlerWorld world;
    const auto first = world.Interface(5001);
    const auto second = world.Interface(5002);
    world.Register(first, 11);
    world.Register(second, 22);
    {
        const auto gone = world.Interface(5003);
        world.Register(gone, 33);
    }
    world.settings->SetProperty(MachineSettingsClientKeys::Is_Logged_In, true, true,
                                klhelper::ChangedByLogic);
    const auto sent = world.ToService();
    ASSERT_EQ(sent.size(), 2U);
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i].first, 5001U + i);
        EXPECT_EQ(sent[i].second.GetCommandType(), 1);
        EXPECT_EQ(sent[i].second.GetParamUChar(254).second, 19);
        EXPECT_EQ(sent[i].second.GetParamUInt(1).second, 17U);
        const klhelper::BCommand registration =
            klhelper::BCommand::FromBuffer(sent[i].second.GetParam(2));
        EXPECT_EQ(registration.GetCommandType(), 1);
        EXPECT_EQ(registration.GetParamUChar(254).second, 21);
        EXPECT_EQ(registration.GetParamUInt(1).second, 11U * (i + 1));
    }
    // Logging out sends nothing.
    world.settings->SetProperty(MachineSettingsClientKeys::Is_Logged_In, false, true,
                                klhelper::ChangedByLogic);
    EXPECT_EQ(world.ToService().size(), 2U);
}

// The record of a session's instant-support data.
TEST(InstantSupportRecordTest, TheJsonTextIsWhatPythonReadsBack)
{
    KLSessionInformation session;
    session.setup = std::make_shared<SessionSetup>();
    const InstantSupportSessionRecord record(&session);
    session.setup->instantSupport.number = 5;
    EXPECT_EQ(record.ToJson(L"x"),
              "{\"LocalSystemUser\":\"x\",\"InstantSupportID\":5,"
              "\"CreatedAt\":\"\"}");

    InstantSupportSessionData& data = session.setup->instantSupport;
    data.note = L"line\nbreak/slash";
    data.customFields[0] = L"first";
    data.customFields[9] = L"tab\there\x01\x1f";
    data.customApi = L"api \"quoted\" \\";
    data.assignedAccount = 31;
    data.endCustomerName = L"J\u00fcrgen \U0001F600";
    const std::string json = record.ToJson(L"user\r");
    EXPECT_NE(json.find("\"InstantSupportNote\":\"line\\nbreak\\/slash\""), std::string::npos)
        << json;
    // Keys in their order; every text survives a JSON reader.
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const auto read = kltest::RunPython(
        "import json,sys\n"
        "d=json.loads(sys.argv[1])\n"
        "print(list(d.keys()))\n"
        "print(repr(d['Custom10']), repr(d['CustomAPI']), repr(d['LocalSystemUser']),"
        " d['AssignedAccount'], d['EndCustomerName'].encode('utf-8').hex())",
        {json});
    ASSERT_TRUE(read.has_value()) << json;
    EXPECT_EQ(*read,
              "['LocalSystemUser', 'InstantSupportID', 'CreatedAt', 'CustomAPI', 'Custom1', "
              "'Custom10', 'AssignedAccount', 'InstantSupportNote', 'EndCustomerName']\n"
              "'tab\\there\\x01\\x1f' 'api \"quoted\" \\\\' 'user\\r' 31 "
              "4ac3bc7267656e20f09f9880\n");

    // The parameters only for a session with instant-support flags.
    klhelper::BCommand command(1, 2, nullptr);
    record.AddInstantSupportParameters(command);
    EXPECT_FALSE(command.HasParam(18));
    session.setup->instantSupportFlags = 2;
    const std::uint8_t verifier[] = {9, 8};
    data.passwordVerifier = klhelper::ByteArrayTuple::Copy(verifier, sizeof(verifier));
    record.AddInstantSupportParameters(command);
    EXPECT_EQ(command.GetParamUInt(18).second, 5U);
    EXPECT_EQ(command.GetParamUInt(19).second, 2U);
    EXPECT_EQ(command.GetParam(20).Length(), 2U);
    EXPECT_TRUE(record.IsFlagBit1Set());
}

}  // namespace instantsupporttest
}  // namespace klnetwork
