// The session control without a transport: the predefined-password clean-up
// after the console user's last session, the time-out's replacement and
// zero, the local participant without a cipher, and the creators' answer
// while the network side is offline.
#include <gtest/gtest.h>

#include "crypto/legacy/CAESEncryption.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/routing/CommandHandlerRouting.h"
#include "settings/classes/MachineSettings.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/network/SessionEnvironmentDouble.h"

namespace klnetwork
{
namespace controltest
{
std::shared_ptr<KLSessionInformation> NewSession(int osSession)
{
    auto session = KLSessionInformationManager::GetInstance().CreateSession(0);
    session->osSession = osSession;
    return session;
}

TEST(SessionControlTest, ThePredefinedPasswordIsClearedOnlyForRestartSettingsZeroFourAndFive)
{
    kltest::SettingsTestHome home;
    kltest::SessionEnvironmentDouble environment;
    auto settings = std::make_shared<MachineSettings>();
    environment.settings = settings;
    const std::uint8_t secret[] = {1, 2, 3, 4};
    for (const int restart : {0, 1, 2, 3, 4, 5, 6, 9})
    {
        settings->SetProperty(L"Reboot_Autostart_Set", restart, true, klhelper::ChangedByLogic);
        settings->SetProperty(L"Predefined_Session_Password_Data",
                              klhelper::ByteArrayTuple::Copy(secret, sizeof(secret)), true,
                              klhelper::ChangedByLogic);
        settings->SetProperty(L"Predefined_Session_Password_Text", std::wstring(L"secret"), true,
                              klhelper::ChangedByLogic);
        const auto session = NewSession(environment.consoleUser);
        session->setup->sessionControl->CloseSession(1);
        ASSERT_TRUE(session->setup->sessionControl->IsFinished());
        const bool cleared = restart == 0 || restart == 4 || restart == 5;
        EXPECT_EQ(settings->GetString(L"Predefined_Session_Password_Text").empty(), cleared)
            << restart;
        EXPECT_EQ(settings->GetByteArrayPtrTuple(L"Predefined_Session_Password_Data").Length() == 0,
                  cleared)
            << restart;
    }

    // Without a console user nothing is cleared.
    environment.consoleUser = -1;
    settings->SetProperty(L"Reboot_Autostart_Set", 4, true, klhelper::ChangedByLogic);
    settings->SetProperty(L"Predefined_Session_Password_Text", std::wstring(L"secret"), true,
                          klhelper::ChangedByLogic);
    NewSession(501)->setup->sessionControl->CloseSession(1);
    EXPECT_EQ(settings->GetString(L"Predefined_Session_Password_Text"), L"secret");
}

TEST(SessionControlTest, ALaterTimeOutReplacesTheFirstAndZeroKeepsIt)
{
    kltest::SessionEnvironmentDouble environment;
    const auto session = NewSession(501);
    SessionControl& control = *session->setup->sessionControl;
    control.SetSessionTimeout(0);
    EXPECT_EQ(environment.TimerCount(), 0U);
    control.SetSessionTimeout(30);
    control.SetSessionTimeout(45);
    ASSERT_EQ(environment.TimerCount(), 2U);
    control.SetSessionTimeout(0);
    EXPECT_EQ(environment.TimerCount(), 2U);
    EXPECT_EQ(session->setup->GetMaxDuration(), 0U);

    // The first wait was replaced: it closes nothing.
    environment.FireTimer(0);
    EXPECT_FALSE(control.IsFinished());
    EXPECT_TRUE(environment.MessageBoxes().empty());
    // The second one still runs after the zero.
    environment.FireTimer(1);
    EXPECT_TRUE(control.IsFinished());
    EXPECT_EQ(environment.MessageBoxes().size(), 1U);
}

TEST(SessionControlTest, TheLocalParticipantNeedsTheSessionCipher)
{
    kltest::SessionEnvironmentDouble environment;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    const auto session = NewSession(501);
    session->setup->sessionControl->RegisterLocalParticipant();
    EXPECT_FALSE(session->setup->participantRegistered);
    EXPECT_TRUE(
        log.WaitForLine("RegisterLocalParticipant(): no session cipher, nothing "
                        "registered"));
}

TEST(SessionControlTest, WhileOfflineTheCreatorsConnectNothingAndTheActiveOneAnswersAFailure)
{
    kltest::SessionEnvironmentDouble environment;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    environment.online = false;
    const auto session = NewSession(501);
    std::atomic<int> answers{0};
    std::atomic<bool> withHandler{false};
    std::atomic<int> result{0};
    EXPECT_EQ(CommandHandlerRouting::CreateActiveSession(
                  L"router.example:5938", klasiolib::IConnection::PortIndexTcp, session,
                  [&](CommandHandlerRouting* handler, klasiolib::ConnectResult connect)
                  {
                      withHandler = handler != nullptr;
                      result = static_cast<int>(connect);
                      ++answers;
                  }),
              nullptr);
    EXPECT_TRUE(kltest::WaitUntil([&] { return answers == 1; }));
    EXPECT_FALSE(withHandler);
    EXPECT_EQ(result, static_cast<int>(klasiolib::ConnectResult::Failed));
    EXPECT_TRUE(
        log.WaitForLine("CommandHandlerRouting::CreateActiveSession: Kolmarinth is "
                        "offline"));

    std::uint8_t request[48] = {};
    EXPECT_EQ(CommandHandlerRouting::CreatePassiveSession(
                  klhelper::ByteArrayTuple::Copy(request, sizeof(request)),
                  klasiolib::IConnection::PortIndexTcp, session),
              nullptr);
    EXPECT_TRUE(
        log.WaitForLine("CommandHandlerRouting::CreatePassiveSession: Kolmarinth is "
                        "offline"));
    EXPECT_TRUE(session->setup->remoteSession.expired());
}

}  // namespace controltest
}  // namespace klnetwork
