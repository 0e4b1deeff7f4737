// The online notification after a remote reboot: when it is sent, what the
// master gets, which restore values are cleared, the token's hour (checked
// with python's datetime), and the registration of a stored instant-support
// code through a stand-in connector.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/master/MasterMessageFields.h"
#include "core/wire/BCommand.h"
#include "network/instantsupport/COnlineNotificationDispatcher.h"
#include "network/instantsupport/InstantSupportCommandHandler.h"
#include "network/securenetwork/channel/ISecureNetwork.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"

namespace klnetwork
{
namespace onlinenotificationtest
{
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

constexpr int kOwnID = 424242;
constexpr int kSupporter = 555;

struct RestoreWorld
{
    kltest::SettingsTestHome home;
    std::shared_ptr<MachineSettings> settings = std::make_shared<MachineSettings>();
    std::vector<std::pair<klhelper::BCommand, std::uint32_t>> toMaster;
    std::vector<std::int32_t> registered;
    ptime now = time_from_string("2026-12-17 12:30:00");
    COnlineNotificationDispatcher dispatcher{Services()};

    RestoreWorld()
    {
        Set(klhelper::BaseSettingsKeys::ClientID, kOwnID);
        Set(L"Restore_Session_Do_Notify", 1);
        Set(L"Restore_Session_Notify_ID", kSupporter);
        Set(L"Restore_Session_Token", 99);
        Set(L"Restore_Session_Token_Time", std::wstring(L"20261217T120000"));
        Set(L"Restore_Session_WinSession_Id", 501);
        Set(L"Restore_Session_InstantSupport_Id", 42);
        Set(MachineSettingsClientKeys::Is_Logged_In, false);
    }

    COnlineNotificationDispatcher::Services Services()
    {
        COnlineNotificationDispatcher::Services services;
        services.settings = settings;
        services.sendToMaster = [this](klhelper::BCommand& command, std::uint32_t ownID)
        {
            toMaster.emplace_back(command, ownID);
            return true;
        };
        services.now = [this] { return now; };
        services.registerInstantSupport = [this](std::int32_t number)
        { registered.push_back(number); };
        return services;
    }

    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        settings->SetProperty(key, value, true, klhelper::ChangedByLogic);
    }
    int Int(const wchar_t* key) { return settings->GetInt(key); }
};

TEST(OnlineNotificationTest, TheNotificationGoesOnceAndClearsTheRestoreValues)
{
    RestoreWorld world;
    // The interface asks first: the login is needed and not there yet.
    EXPECT_FALSE(world.dispatcher.Send(true));
    EXPECT_TRUE(world.toMaster.empty());
    EXPECT_EQ(world.Int(L"Restore_Session_Do_Notify"), 1);
    EXPECT_EQ(world.Int(L"Restore_Session_WinSession_Id"), 501);

    // The login requirement stays set for later calls.
    world.Set(MachineSettingsClientKeys::Is_Logged_In, true);
    EXPECT_TRUE(world.dispatcher.Send(false));
    ASSERT_EQ(world.toMaster.size(), 1U);
    const klhelper::BCommand& sent = world.toMaster[0].first;
    EXPECT_EQ(world.toMaster[0].second, static_cast<std::uint32_t>(kOwnID));
    namespace message = klhelper::mastermessage;
    EXPECT_EQ(sent.GetCommandType(), message::kType);
    EXPECT_EQ(sent.GetParamUChar(klhelper::BCommand::kParamCommandClass).second, message::kClass);
    EXPECT_EQ(sent.GetParamUInt(message::kMode), std::make_pair(4U, 0U));
    EXPECT_EQ(sent.GetParamUInt(message::kKind).second, message::kKindOnline);
    EXPECT_EQ(sent.GetParamUInt(message::kSenderMachine).second,
              static_cast<std::uint32_t>(kOwnID));
    EXPECT_EQ(sent.GetParamUInt(message::kRecipient).second,
              static_cast<std::uint32_t>(kSupporter));
    EXPECT_EQ(world.registered, std::vector<std::int32_t>{42});
    EXPECT_EQ(world.Int(L"Restore_Session_Do_Notify"), 0);
    EXPECT_EQ(world.Int(L"Restore_Session_Own_TS_ID"), 0);
    EXPECT_EQ(world.Int(L"Restore_Session_WinSession_Id"), -1);
    EXPECT_EQ(world.Int(L"Restore_Session_InstantSupport_Id"), 0);

    // Once only; while the token is young the supporter's ID survives.
    EXPECT_FALSE(world.dispatcher.Send(false));
    EXPECT_EQ(world.toMaster.size(), 1U);
    EXPECT_EQ(world.Int(L"Restore_Session_Notify_ID"), kSupporter);
    // An hour after its issue the token and the rest go.
    world.now = time_from_string("2026-12-17 13:00:01");
    EXPECT_FALSE(world.dispatcher.Send(false));
    EXPECT_EQ(world.Int(L"Restore_Session_Notify_ID"), 0);
    EXPECT_EQ(world.Int(L"Restore_Session_Token"), 0);
    EXPECT_EQ(world.settings->GetString(L"Restore_Session_Token_Time"), L"");
}

TEST(OnlineNotificationTest, WithoutIDsOrWithAnotherOwnIdTheLoginChangeSendsNothing)
{
    struct Case
    {
        const char* name;
        int clientID;
        int storedOwnID;
        bool sent;
    };
    const Case cases[] = {
        {"own ID from ClientID", kOwnID, 0, true},
        {"the session's own ID is the machine's", kOwnID, kOwnID, true},
        // Another OS session's ID: that session's process notifies.
        {"another own ID", kOwnID, 777, false},
        {"no ClientID", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RestoreWorld world;
        world.Set(klhelper::BaseSettingsKeys::ClientID, c.clientID);
        world.Set(L"Restore_Session_Own_TS_ID", c.storedOwnID);
        world.dispatcher.StartWatchingLogin(*world.settings);
        world.Set(MachineSettingsClientKeys::Is_Logged_In, true);
        EXPECT_EQ(world.toMaster.size(), c.sent ? 1U : 0U);
        // Logging out sends nothing more.
        world.Set(MachineSettingsClientKeys::Is_Logged_In, false);
        EXPECT_EQ(world.toMaster.size(), c.sent ? 1U : 0U);
    }
}

TEST(OnlineNotificationTest, ATokenIsValidForOneHourAfterItsIssue)
{
    struct Case
    {
        std::wstring issued;
        const char* now;
        bool valid;
    };
    const Case cases[] = {
        {L"20261217T120000", "2026-12-17 12:59:59", true},
        {L"20261217T120000", "2026-12-17 13:00:00", true},
        {L"20261217T120000", "2026-12-17 13:00:01", false},
        {L"20261217T120000.750000", "2026-12-17 13:00:00.500", true},
        {L"20261217T235959", "2026-12-18 00:59:58", true},
        // Not such a time: the earliest one, long gone.
        {L"20261217T250000", "2026-12-17 12:00:00", false},
        {L"2026-12-17T12:00:00", "2026-12-17 12:00:00", false},
        {L"", "2026-12-17 12:00:00", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(COnlineNotificationDispatcher::IsTokenValid(c.issued, time_from_string(c.now)),
                  c.valid);
    }
    // The same hour as python's datetime reckons it.
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const auto expiry = kltest::RunPython(
        "import datetime,sys\n"
        "t=datetime.datetime.strptime(sys.argv[1],'%Y%m%dT%H%M%S')\n"
        "print((t+datetime.timedelta(hours=1)).strftime('%Y-%m-%d %H:%M:%S'))",
        {"20261231T233000"});
    ASSERT_TRUE(expiry.has_value());
    const ptime last = time_from_string(expiry->substr(0, expiry->size() - 1));
    EXPECT_TRUE(COnlineNotificationDispatcher::IsTokenValid(L"20261231T233000", last));
    EXPECT_FALSE(COnlineNotificationDispatcher::IsTokenValid(L"20261231T233000",
                                                             last + boost::posix_time::seconds(1)));
}

TEST(OnlineNotificationTest, TheStandInConnectorTakesEverythingAndDeliversNothing)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    const auto dummy = CreateDummyConnector(kOwnID);
    EXPECT_EQ(dummy->GetID(), kOwnID);
    klhelper::BCommand command(2, 2, nullptr);
    EXPECT_TRUE(dummy->SendBCommand(command));
    EXPECT_EQ(dummy->ReadBCommand(), nullptr);
    EXPECT_EQ(dummy->GetStrand(), nullptr);
    EXPECT_TRUE(log.WaitForLine("command dropped: type 2, class 2", std::chrono::seconds(5)));
}

// The secure channel is not needed for the registration after a reboot.
class SilentChannel : public klencrypt::ISecureNetwork
{
public:
    void SendSecureCommand(std::uint32_t, const klhelper::BCommand&, Completion) override {}
    void SendSecurePayload(std::uint32_t, klhelper::SecureNetworkCommands::PayloadType,
                           const klhelper::ByteArrayTuple&, Completion) override
    {
    }
    boost::signals2::connection RegisterCommandReceiver(int, DataReceiver) override
    {
        return boost::signals2::connection();
    }
};

TEST(OnlineNotificationTest, AStoredCodeIsRegisteredThroughTheIpcServerAsTheMachine)
{
    RestoreWorld world;
    std::vector<std::pair<klhelper::BCommand, std::shared_ptr<klhelper::CProcessConnector>>>
        received;
    bool ipcServer = true;
    InstantSupportCommandHandler::Services services;
    services.channel = std::make_shared<SilentChannel>();
    services.settings = world.settings;
    services.sendToService = [](std::uint32_t, const klhelper::BCommand&) {};
    services.receiveFromConnector =
        [&](const std::shared_ptr<klhelper::BCommand>& command,
            const std::shared_ptr<klhelper::CProcessConnector>& connector)
    {
        if (ipcServer)
        {
            received.emplace_back(*command, connector);
        }
        return ipcServer;
    };
    const auto handler = InstantSupportCommandHandler::Create(services);
    handler->SendProviderRegistrationAfterRemoteReboot(42);
    ASSERT_EQ(received.size(), 1U);
    const klhelper::BCommand& request = received[0].first;
    EXPECT_EQ(request.GetCommandType(), 72);
    EXPECT_EQ(request.GetParamUChar(254).second, 1);
    EXPECT_EQ(request.GetParamUInt(255).second, 1U);
    EXPECT_EQ(request.GetParamUInt(1), std::make_pair(4U, 0U));
    EXPECT_EQ(request.GetParamUInt(2).second, 17U);
    const klhelper::BCommand registration = klhelper::BCommand::FromBuffer(request.GetParam(4));
    EXPECT_EQ(registration.GetCommandType(), 1);
    EXPECT_EQ(registration.GetParamUChar(254).second, 21);
    EXPECT_EQ(registration.GetParamUInt(1).second, 42U);
    EXPECT_EQ(received[0].second->GetID(), kOwnID);

    // Accepted, the stand-in is the registering process: its answer is
    // dropped, its code found.
    handler->RegisterProvider(received[0].second, request);
    ASSERT_EQ(handler->GetEntries().size(), 1U);
    EXPECT_EQ(handler->GetEntries()[0].identifier.GetNumber(), 42);
    EXPECT_EQ(handler->GetEntries()[0].connectorID, kOwnID);

    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    ipcServer = false;
    handler->SendProviderRegistrationAfterRemoteReboot(43);
    EXPECT_TRUE(log.WaitForLine("SendProviderRegistrationAfterRemoteReboot: IPC_Network is NULL",
                                std::chrono::seconds(5)));
}

TEST(OnlineNotificationTest, ARegistrationNamingItsCodeAsTextIsTakenToo)
{
    InstantSupportCommandHandler::Services services;
    services.channel = std::make_shared<SilentChannel>();
    services.sendToService = [](std::uint32_t, const klhelper::BCommand&) {};
    services.receiveFromConnector = [](const std::shared_ptr<klhelper::BCommand>&,
                                       const std::shared_ptr<klhelper::CProcessConnector>&)
    { return false; };
    const auto handler = InstantSupportCommandHandler::Create(services);
    klhelper::BCommand request(72, 1, nullptr);
    request.AddParam(4, std::wstring(L"s12-345-678"));
    handler->RegisterProvider(CreateDummyConnector(9), request);
    klhelper::BCommand unusable(72, 1, nullptr);
    unusable.AddParam(4, std::wstring(L"no code"));
    handler->RegisterProvider(CreateDummyConnector(10), unusable);
    ASSERT_EQ(handler->GetEntries().size(), 1U);
    EXPECT_EQ(handler->GetEntries()[0].identifier.GetNumber(), 12345678);
}

}  // namespace onlinenotificationtest
}  // namespace klnetwork
