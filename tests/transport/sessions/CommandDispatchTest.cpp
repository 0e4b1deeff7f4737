// The dispatch of received commands and router commands, its defaults and
// the acknowledgement results they leave.
#include <gtest/gtest.h>

#include "core/errors/RCommandErrorCategory.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/transport/KeepAliveClientFixture.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RouterBCommand.h"
#include "transport/router/RouterCmd.h"

namespace klasiolib
{
namespace dispatchtest
{
using kltest::RunOnStrand;

// Collects the result of each acknowledgement in a list, so that a second report would be seen as
// well as a missing one. The callback points back at the probe, which therefore has to stay where
// it is for as long as an acknowledgement made by it can report.
struct AckProbe
{
    std::vector<std::uint32_t> reported;
    klhelper::RCmdAckPtr Make()
    {
        return klhelper::CRCmdAck::Create([this](klhelper::CRCmdAck::TContent& content)
                                          { reported.push_back(content.ackResult); });
    }
};

// Each call gives a new session with default factories. Only the session is returned; the pointer
// to its connection is let go at the end of the statement.
std::shared_ptr<RemoteSession> NewSession()
{
    return IConnection::CreateConnection(IConnection::PortIndexTcp,
                                         static_cast<int>(SessionType::SessionType_RoutingSession),
                                         RemoteSessionFactories())
        ->GetRemoteSession();
}

TEST(CommandDispatchTest, TransportCommandsLeaveOneForRealHandlersAndSixForDefaults)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    const auto session = NewSession();
    struct Case
    {
        std::uint16_t type;
        std::size_t payload;
        std::uint32_t result;
        // A null pointer means the command must add no line to the log at all, which is checked by
        // comparing the number of lines before and after.
        const char* logged;
    };
    // Result 1 comes from commands with a handler of their own, 6 from those that end in a
    // default. CMD_SESSIONID gets 8 bytes because with 7 it is dropped as too short, and 20 is a
    // type the dispatch does not know.
    const Case cases[] = {
        {klhelper::CMD_SESSIONID, 8, 1, nullptr},
        {klhelper::CMD_OK, 0, 6, "IProcessCommandHandler::CmdOk is not implemented"},
        {klhelper::CMD_NEW_MASTERLOGIN, 0, 6,
         "IProcessCommandHandler::CmdNewMasterLogin is not implemented"},
        {klhelper::CMD_KLCONNECTIONFAILED, 0, 6,
         "IProcessCommandHandler::CmdKlConFailed is not implemented"},
        {20, 0, 6, "ProcessGatewayCommand(): Receive Unknown Command: 20"},
        {klhelper::CMD_NOPARTNERCONNECT, 0, 1, nullptr},
        {klhelper::CMD_STARTLOGGING, 0, 1, nullptr},
        {klhelper::CMD_ACK, 0, 1, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        AckProbe probe;
        const std::size_t lines = log.Lines().size();
        RunOnStrand(*session,
                    [&]
                    {
                        // The buffer is one byte longer than the payload because data() of an
                        // empty vector may be null. A case with payload 0 thus still passes a real
                        // pointer with length 0.
                        klhelper::CCommand command(c.type,
                                                   std::vector<std::uint8_t>(c.payload + 1).data(),
                                                   static_cast<std::uint32_t>(c.payload));
                        session->GetHandler().ProcessRouterCmdCCmd(
                            command, CarrierType_Router, klhelper::tRouterCmd(), probe.Make());
                    });
        // Comparing the whole list asks for exactly one acknowledgement per command, not just for
        // the right value somewhere in it.
        EXPECT_EQ(std::vector<std::uint32_t>{c.result}, probe.reported);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        else
        {
            EXPECT_EQ(lines, log.Lines().size());
        }
    }
}

TEST(CommandDispatchTest, RouterCommandsByClassAndType)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const auto session = NewSession();
    struct Case
    {
        std::uint8_t commandClass;
        std::uint8_t type;
        std::uint32_t result;
        const char* logged;
    };
    // Class and type are looked at together: class 7 has a ping (13), an update that is not
    // implemented (2) and a type it does not expect (3), while classes 11, 5 and 15 each end in a
    // message of their own.
    const Case cases[] = {
        {7, 13, 1, "RCmdPing(): Received ping from 99"},
        {7, 2, 6,
         "RCmdUpdateCommand(): Not implemented, ClientID: 0, SenderID: 99, Dump: CC=7 CT=2"},
        {7, 3, 6, "Received unexpected RouterCommand from 99 via 0"},
        {11, 9, 6, "Received unexpected RouterControlCommand"},
        {5, 1, 6, "Received unexpected BCommand from 99 via 0"},
        {15, 4, 6, "RCmdSecureNetwork(): Not implemented"}};
    for (const Case& c : cases)
    {
        // The casts make the trace show numbers; a std::uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << int(c.commandClass) << "/" << int(c.type));
        AckProbe probe;
        RunOnStrand(*session,
                    [&]
                    {
                        RouterBCommand command;
                        command.senderID = 99;
                        // BCommand takes the type first and the class second, the other way round
                        // from the table: the row {7, 13} becomes BCommand(13, 7).
                        command.command = klhelper::BCommand(c.type, c.commandClass, nullptr);
                        command.ack = probe.Make();
                        session->GetHandler().ProcessRouterCmdBCmd(command);
                    });
        EXPECT_EQ(std::vector<std::uint32_t>{c.result}, probe.reported);
        EXPECT_TRUE(log.Contains(c.logged));
    }
}

TEST(CommandDispatchTest, RouterCommandChunksNeedTheFlagAndARelay)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    const klhelper::ByteArrayTuple wire = klhelper::BCommand(13, 7, nullptr).Serialize();
    // Sender 77 and target 1 are the numbers the log line further down has to show. The first
    // chunk is the one used here.
    const klhelper::CCommand chunk = klhelper::RouterCmd::SplitIntoChunks(
        wire.Data(), wire.length, 1, 77, 1, std::chrono::seconds(1), nullptr)[0];
    // Both are cut from the same chunk, so they differ only in length: 24 bytes are just enough
    // for the header, 23 are one too few.
    const klhelper::CCommand headerOnly(klhelper::CMD_ROUTERCMD, chunk.GetData(), 24);
    const klhelper::CCommand tooShort(klhelper::CMD_ROUTERCMD, chunk.GetData(), 23);
    const auto deliver =
        [](const std::shared_ptr<RemoteSession>& session, klhelper::CCommand command)
    { RunOnStrand(*session, [&] { session->ProcessCommand(command, CarrierType_Router); }); };

    const auto withoutRelay = NewSession();
    // The session has no feature flag yet, and still the log speaks of the length. The size is
    // checked before anything else, so a short chunk is never read as a header.
    deliver(withoutRelay, tooShort);
    EXPECT_TRUE(log.Contains("CmdRouterCmd(): cmd too short, 23 bytes, Dump:"));
    deliver(withoutRelay, chunk);
    EXPECT_TRUE(
        log.Contains("CmdRouterCmd(): RCmd not supported, ClientID 0, SenderID: 77, "
                     "TargetID: 1"));
    // With the flag set, the same chunk on the same session gets one step further and now stops at
    // the missing relay.
    withoutRelay->AddFeatureFlags(kFeatureRouterCommands);
    deliver(withoutRelay, chunk);
    EXPECT_TRUE(log.Contains("no relay installed, RCmd of SenderID 77 dropped"));

    kltest::ClientNetworkFixture network(nullptr);
    const auto withRelay = NewSession();
    withRelay->AddFeatureFlags(kFeatureRouterCommands);
    deliver(withRelay, headerOnly);
    // Four chunks were delivered in this test and the total is 1: those turned away for their
    // length, the flag or the relay are not counted as received.
    EXPECT_EQ(1u, environment.Statistics().GetTotal(CAsioStatistics::ReceivedRouterCommand));
}

TEST(CommandDispatchTest, ShortPayloadsOfSharedCommandsAreLoggedAndDropped)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(klhelper::LogLevelError);
    const auto session = NewSession();
    struct Case
    {
        std::uint16_t type;
        std::size_t payload;
        const char* logged;
    };
    // The 7 bytes for CMD_SESSIONID are one less than the 8 the handler accepts in the first test.
    // These cases go through ProcessCommand, the way received commands take, and carry no
    // acknowledgement, so the log is what shows the refusal.
    const Case cases[] = {
        {klhelper::CMD_SESSIONID, 7, "IProcessCommandHandler::CmdSessionID: sData too short"},
        {klhelper::CMD_RECONNECT_TO_SESSION, 7,
         "IProcessCommandHandler::CmdReconnectToSession(). sData is too short"},
        {klhelper::CMD_RECONNECT_TO_SESSION_ANSWER, 3,
         "IProcessCommandHandler::CmdReconnectToSessionAnswer(). sData is too short"},
        {klhelper::CMD_IDENTIFY, 19, "ReceiveCmdIdentify(): CCommand has wrong size (19 Bytes)"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        RunOnStrand(*session,
                    [&]
                    {
                        klhelper::CCommand command(c.type,
                                                   std::vector<std::uint8_t>(c.payload).data(),
                                                   static_cast<std::uint32_t>(c.payload));
                        session->ProcessCommand(command, CarrierType_Router);
                    });
        EXPECT_TRUE(log.Contains(c.logged));
    }
    // The short CMD_SESSIONID was dropped as a whole: no part of its 7 bytes was taken over as a
    // session ID.
    EXPECT_EQ(0u, session->GetSessionID());
}

}  // namespace dispatchtest
}  // namespace klasiolib
