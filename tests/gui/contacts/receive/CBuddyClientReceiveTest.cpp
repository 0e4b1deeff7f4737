#include "gui/contacts/receive/CBuddyClientReceive.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/client/manager/CRestoreSession.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kOnlineContact = 246810;

klhelper::BCommand OnlineMessage(std::uint32_t kind, std::uint32_t sender, bool instantSupport)
{
    klhelper::BCommand message(31, 3, nullptr);
    message.AddParamUInt(7, kind);
    message.AddParamUInt(3, sender);
    const std::uint8_t flag = instantSupport ? 1 : 0;
    message.AddParam(37, &flag, 1);
    return message;
}

TEST(CBuddyClientReceiveTest, AContactsOnlineNotificationReachesTheSessionRestore)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    const auto restore = CRestoreSession::GetInstance();
    restore->Clear();
    std::vector<std::int32_t> delays;
    restore->SetDelayedCall([&](std::function<void()>, std::int32_t milliseconds)
                            { delays.push_back(milliseconds); });
    restore->WaitForOnlineNotification(kOnlineContact, 0, 0, klhelper::SupportSessionIdentifier(),
                                       0);
    const auto receiver = CBuddyClientReceive::GetInstance();

    // Another kind of message is not an online notification.
    EXPECT_FALSE(receiver->ReceivedOnlineNotification(OnlineMessage(14, kOnlineContact, false)));
    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        EXPECT_TRUE(receiver->ReceivedOnlineNotification(OnlineMessage(15, 0, false)));
        EXPECT_TRUE(
            log.Contains("Received Online Notification: QuorlixID of the sender is zero !"));
    }
    CRestoreSession::SRestoreSessionSettings record;
    EXPECT_TRUE(restore->GetRecord(kOnlineContact, record));
    EXPECT_TRUE(delays.empty());

    // Received as a contact-list message, it reaches the restore on the main
    // thread at once.
    CBuddyClientReceive::ProcessCommand(OnlineMessage(15, kOnlineContact, true));
    EXPECT_FALSE(restore->GetRecord(kOnlineContact, record));
    EXPECT_EQ(delays, (std::vector<std::int32_t>{1000}));

    restore->SetDelayedCall(nullptr);
    SetMainThreadCall(nullptr);
}

}  // namespace
}  // namespace klgui
