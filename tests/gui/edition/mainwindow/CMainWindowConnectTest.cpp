// The main window's connect action as the user starts it: the checks that
// end it early, and an accepted request that reaches the outgoing session
// manager, posts its progress and waits until this machine is online.
#include <gtest/gtest.h>

#include <functional>

#include "app/text/TranslateStringID.h"
#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/client/login/PasswordCache.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "gui/edition/mainwindow/MainWindowControllerBase.h"
#include "gui/edition/mainwindow/MainWindowInterface.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/login/LoginManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/edition/MainWindowFixture.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/Polling.h"

namespace klgui
{
namespace
{

class CMainWindowConnectTest : public ::testing::Test
{
protected:
    CMainWindowConnectTest()
    {
        SessionManagerClient::GetInstance()->SetSettings(klshared::GetUserSettings());
        // Every connect attempt of these tests is refused by the network
        // side: what matters here is that and when it is made.
        m_network->SetConnectScript(
            [](const klhelper::BCommand&)
            {
                kltest::FakeNetworkSide::ConnectAnswer answer;
                answer.result = L"ConnectFailed";
                return answer;
            });
    }
    ~CMainWindowConnectTest() override
    {
        SessionManagerClient::GetInstance()->AbortConnection();
        klshared::LoginManager::GetInstance()->EndAllLogins();
        SessionManagerClient::Release();
        PasswordCache::Clear();
    }

    std::size_t Connects() const { return m_network->Of(2, 2).size(); }

    // This machine's ID, whether it is logged in, and what its ID label
    // shows (0 nothing: the status reads "Not ready"; 1 the ID; 2 the LAN
    // addresses).
    void SetMachine(int clientID, bool loggedIn, int idLabel)
    {
        m_fixture.Set(L"ClientIdOfSession", clientID);
        m_fixture.Set(L"Is_Logged_In", loggedIn);
        m_fixture.Set(klshared::UserSettingsKeys::CGSIDLabelContent, idLabel);
    }

    kltest::MainWindowFixture m_fixture;
    std::shared_ptr<kltest::FakeNetworkSide> m_network =
        std::make_shared<kltest::FakeNetworkSide>();
    kltest::ScopedSessionEndpoint m_scope{m_network};
};

// Not logged in while the label shows the LAN addresses: the login waits
// until the machine is online.
TEST_F(CMainWindowConnectTest, AConnectPostsItsProgressAndWaitsUntilTheMachineIsOnline)
{
    SetMachine(0, false, 2);
    EXPECT_TRUE(m_fixture.m_mainWindow->Connect(L"Supporter (123 456 789)", L"", 1));
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return m_network->HasStatus(L"IDS_STATUS_CONNECTTOPARTNER", 1); }));
    EXPECT_EQ(Connects(), 0u) << "no connect before the machine is online";
    EXPECT_EQ(m_fixture.m_settings.Settings().GetInt(L"PreferredMode"), 1);
    EXPECT_TRUE(m_fixture.m_settings.Settings().GetBool(L"Is_Not_Running_Test_Connection"));

    m_fixture.Set(L"ClientIdOfSession", 555000111);
    m_fixture.Set(L"Is_Logged_In", true);
    ASSERT_TRUE(kltest::WaitUntil([&] { return Connects() == 1; }));
    EXPECT_EQ(m_network->Of(2, 2)[0].GetParamString(1).second, L"123456789");
}

// While the status reads "Not ready" (no network connection: the ID label
// shows nothing), a connect to an ID ends at once with the error of a
// connect without a network connection instead of waiting without end; a
// LAN address still goes ahead.
TEST_F(CMainWindowConnectTest, AConnectWhileNotReadyEndsAtOnceWithTheConnectError)
{
    SetMachine(0, false, 0);
    EXPECT_TRUE(m_fixture.m_mainWindow->Connect(L"123 456 789", L"", 1));
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return m_network->HasStatus(L"IDS_NO_CONNECTION_ERROR", 2); }));
    std::vector<std::wstring> messages;
    for (const klhelper::BCommand& status : m_network->Of(7, 1))
    {
        if (status.GetParamString(1).second == L"IDS_NO_CONNECTION_ERROR")
        {
            messages.push_back(status.GetParamString(3).second);
        }
    }
    EXPECT_EQ(messages, std::vector<std::wstring>{
                            TranslateStringID(L"IDS_STATUS_MSG_NOROUTE_ConnectFailed")});
    const auto boxes = m_network->Of(4, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].GetParamString(18).second, L"IDS_UNABLE_TO_CONNECT");
    EXPECT_FALSE(m_network->HasStatus(L"IDS_STATUS_CONNECTTOPARTNER", 1)) << "no login started";
    EXPECT_EQ(Connects(), 0u);

    // The main window's Connect button goes the way of prepared parameters.
    MainWindowControllerBase controller("Not ready main window");
    controller.ShowWindow();
    const std::string window = std::to_string(controller.WindowNumber());
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("set " + window + " PartnerID 987 654 321"));
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press " + window + " Connect"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->Of(4, 1).size() == 2; }));
    EXPECT_FALSE(m_network->HasStatus(L"IDS_STATUS_CONNECTTOPARTNER", 1)) << "no login started";
    MainWindowInterface::ResetSharedInstance();

    EXPECT_TRUE(m_fixture.m_mainWindow->Connect(L"192.168.7.20", L"", 1));
    ASSERT_TRUE(kltest::WaitUntil([&] { return Connects() == 1; })) << "a LAN address connects";
}

TEST_F(CMainWindowConnectTest, RequestsThatEndBeforeAnyConnection)
{
    SetMachine(555000111, true, 1);
    EXPECT_TRUE(m_fixture.m_mainWindow->Connect(L"m12345678", L"", 9)) << "a meeting ID";
    m_fixture.Set(klshared::UserSettingsKeys::AccessControl_AC_AllowOutgoingConnections, false);
    EXPECT_TRUE(m_fixture.m_mainWindow->Connect(L"123456789", L"", 1)) << "outgoing refused";
    m_fixture.Set(klshared::UserSettingsKeys::AccessControl_AC_AllowOutgoingConnections, true);
    m_fixture.Set(L"CGSIsConnecting", false);
    EXPECT_EQ(Connects(), 0u);
    EXPECT_TRUE(m_network->Statuses().empty());

    // The test ID marks a test connection and connects.
    EXPECT_TRUE(m_fixture.m_mainWindow->Connect(L"12345", L"", 5));
    EXPECT_FALSE(m_fixture.m_settings.Settings().GetBool(L"Is_Not_Running_Test_Connection"));
    EXPECT_EQ(m_fixture.m_settings.Settings().GetInt(L"PreferredMode"), 3);
    ASSERT_TRUE(kltest::WaitUntil([&] { return Connects() == 1; }));
}

// The supporter types the partner's ID and password into the main window's
// partner fields ("set" lines) and presses Connect: the connect goes through
// the bridge with the typed ID; without an ID nothing is connected.
TEST_F(CMainWindowConnectTest, ThePartnerFieldsConnectWithTheTypedID)
{
    SetMachine(555000111, true, 1);
    MainWindowControllerBase controller("Partner fields main window");
    controller.ShowWindow();
    const std::string window = std::to_string(controller.WindowNumber());

    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press " + window + " Connect"));
    EXPECT_EQ(Connects(), 0u) << "no partner ID typed";

    EXPECT_TRUE(klplatform::HandleWindowCommandLine("set " + window + " PartnerID 123 456 789"));
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("set " + window + " PartnerPassword s3cret"));
    EXPECT_TRUE(klplatform::HandleWindowCommandLine("press " + window + " Connect"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return Connects() == 1; }));
    EXPECT_EQ(m_network->Of(2, 2)[0].GetParamString(1).second, L"123456789");
    // The window shows the typed ID, never the typed password.
    EXPECT_EQ(controller.GetWindow()->GetLabel("PartnerID"),
              std::optional<std::string>("123 456 789"));
    EXPECT_EQ(controller.GetWindow()->GetLabel("PartnerPassword"),
              std::optional<std::string>("****"));
    // The press made the bridge's shared instance; later tests start without it.
    MainWindowInterface::ResetSharedInstance();
}

// A connect to an address of this machine is one to its own ID: the same
// notice, and nothing is connected.
TEST_F(CMainWindowConnectTest, AConnectToAnAddressOfThisMachineIsOneToItsOwnID)
{
    SetMachine(555000111, true, 1);
    const std::string refusal = klhelper::WStringToUtf8(TranslateStringID(L"IDS_ID_ERROR"));
    const auto notices = [&refusal]
    {
        std::size_t shown = 0;
        for (const auto& window : klplatform::HeadlessWindow::All())
        {
            shown += window->IsVisible() && window->GetLabel("Message") == refusal ? 1 : 0;
        }
        return shown;
    };
    std::size_t expected = notices();
    for (const wchar_t* partner : {L"555000111", L"127.0.0.1", L"Me (127.0.0.1)", L"::1"})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(partner));
        EXPECT_TRUE(m_fixture.m_mainWindow->Connect(partner, L"", 1));
        EXPECT_EQ(notices(), ++expected);
    }
    EXPECT_EQ(Connects(), 0u);
    EXPECT_FALSE(m_network->HasStatus(L"IDS_STATUS_CONNECTTOPARTNER", 1)) << "no login started";
}

// The main window's Connect button with an address of this machine in the
// partner field: the refusal asks for a valid ID as for the own ID, and
// nothing shows a connect as under way, not even while the box waits for
// its answer; no connect is made.
TEST_F(CMainWindowConnectTest, TheTypedOwnAddressIsRefusedWithoutAConnectingState)
{
    SetMachine(0, false, 2);
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    MessageBoxEnvironment::Set({main.loop.get(), nullptr});
    const std::string refusal = klhelper::WStringToUtf8(TranslateStringID(L"IDS_ILLEGALID"));
    for (const wchar_t* address : {L"127.0.0.1", L"::1", L"0.0.0.0"})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(address));
        bool answered = false;
        std::size_t statesWhileAsking = 0;
        // A connect that does not ask ends the run instead of hanging it.
        main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
        main.RunWith(
            [&]
            {
                main.loop->Post(
                    [&]
                    {
                        statesWhileAsking = m_network
                                                ->Of(klclientbase::CGUIStateBeacon::kCommandType,
                                                     klclientbase::CGUIStateBeacon::kCommandClass)
                                                .size();
                        for (const auto& window : klplatform::HeadlessWindow::All())
                        {
                            if (window->IsVisible() && window->GetLabel("Message") == refusal)
                            {
                                answered = window->Press("OK");
                            }
                        }
                    });
                m_fixture.m_mainWindow->ConnectWithParams(MainWindowInterface::MakeConnectParams(
                    address, L"", std::nullopt, std::nullopt));
                main.loop->Stop(0);
            });
        EXPECT_TRUE(answered) << "the refusal was asked";
        EXPECT_EQ(statesWhileAsking, 0u);
    }
    MessageBoxEnvironment::Set({});
    SetMainThreadCall(nullptr);
    EXPECT_TRUE(m_network
                    ->Of(klclientbase::CGUIStateBeacon::kCommandType,
                         klclientbase::CGUIStateBeacon::kCommandClass)
                    .empty());
    EXPECT_EQ(Connects(), 0u);
}

// The Connect button with an empty partner field asks for a valid ID in a
// box and says why on standard error; no connect is made.
TEST_F(CMainWindowConnectTest, ConnectWithAnEmptyPartnerIDSaysWhy)
{
    SetMachine(0, false, 2);
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    MessageBoxEnvironment::Set({main.loop.get(), nullptr});
    const std::string refusal = klhelper::WStringToUtf8(TranslateStringID(L"IDS_ILLEGALID"));
    MainWindowControllerBase controller("Empty partner main window");
    controller.ShowWindow();
    const std::string window = std::to_string(controller.WindowNumber());
    bool answered = false;
    std::function<void()> answer = [&]
    {
        for (const auto& shown : klplatform::HeadlessWindow::All())
        {
            if (shown->IsVisible() && shown->GetLabel("Message") == refusal)
            {
                answered = shown->Press("OK");
                // Once the box's own wait has seen the answer.
                main.loop->PostDelayed(std::chrono::milliseconds(20),
                                       [&main] { main.loop->Stop(0); });
                return;
            }
        }
        // The box's own wait runs what is posted, not what is delayed.
        main.loop->Post(answer);
    };
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
    ::testing::internal::CaptureStderr();
    main.RunWith(
        [&]
        {
            // The press waits in the box for its answer.
            main.loop->Post(answer);
            EXPECT_TRUE(klplatform::HandleWindowCommandLine("set " + window + " PartnerID "));
            EXPECT_TRUE(klplatform::HandleWindowCommandLine("press " + window + " Connect"));
        });
    const std::string told = ::testing::internal::GetCapturedStderr();
    MessageBoxEnvironment::Set({});
    SetMainThreadCall(nullptr);
    EXPECT_TRUE(answered) << "the box asked for a valid ID";
    EXPECT_NE(told.find("Connect: the partner ID is empty"), std::string::npos) << told;
    EXPECT_EQ(Connects(), 0u);
    MainWindowInterface::ResetSharedInstance();
}

}  // namespace
}  // namespace klgui
