#include "gui/preferences/invitations/InviteParticipantsController.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/text/PasteboardText.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/MailProgramStandIn.h"

namespace invite_participants_controller_test
{

using klgui::CMailMessage;
using klgui::InviteParticipantsController;

CMailMessage TwoRecipientsMessage()
{
    CMailMessage message;
    message.m_toAddresses = {L"a@example.com", L"b&c@example.com"};
    message.m_ccAddresses = {L"d@example.com", L"e&f@example.com"};
    message.m_bccAddresses = {L"g@example.com"};
    message.m_subject = L"A & B";
    message.m_text = L"line one\nline two";
    return message;
}

std::wstring InvitationClipboard()
{
    auto& loop = klplatform::MainLoop::Instance();
    loop.Post([&loop] { loop.Stop(); });
    loop.Run();
    return klhelper::PasteboardString(klplatform::Pasteboard::General());
}

class InviteParticipantsControllerTest : public ::testing::Test
{
public:
    // A shown window that holds its controller, as the composer shows it.
    std::weak_ptr<InviteParticipantsController> Show(const CMailMessage& message)
    {
        auto controller = std::make_shared<InviteParticipantsController>(L"Invite participants");
        controller->SetMailMessage(message);
        controller->SetInstance(controller);
        controller->ShowWindow();
        m_window = controller->GetWindow();
        return controller;
    }
    ~InviteParticipantsControllerTest() override
    {
        if (m_window && m_window->IsVisible())
        {
            m_window->PerformClose();
        }
    }

    kltest::GuiSettingsFixture m_settings;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
};

// The lists each joined by a comma alone, the subject and body with their
// "&" escaped, the addresses with theirs kept except in the copies.
TEST_F(InviteParticipantsControllerTest, SendOpensTheMailLinkOfTheMessage)
{
    kltest::MailProgramStandIn mailProgram;
    const auto controller = Show(TwoRecipientsMessage());
    ASSERT_TRUE(m_window->Press("Send"));
    EXPECT_EQ(mailProgram.Link(),
              "mailto:a@example.com,b&c@example.com?subject=A%20%26%20B&body=line%20one%0Aline%"
              "20two&cc=d@example.com,e%26f@example.com&bcc=g@example.com");
    // The window stays open and unchanged.
    EXPECT_TRUE(m_window->IsVisible());
    EXPECT_EQ(controller.lock()->GetMailMessage(), TwoRecipientsMessage());
}

// What the user typed in the window is sent; the prepared message stays.
TEST_F(InviteParticipantsControllerTest, TheUsersEditsAreSent)
{
    kltest::MailProgramStandIn mailProgram;
    const auto controller = Show(TwoRecipientsMessage());
    ASSERT_TRUE(m_window->EditTextField("Subject", "Edited?"));
    ASSERT_TRUE(m_window->EditTextField("Message", "new\ntext & more"));
    ASSERT_TRUE(m_window->Press("Send"));
    EXPECT_EQ(mailProgram.Link(),
              "mailto:a@example.com,b&c@example.com?subject=Edited?&body=new%0Atext%20%26%20more"
              "&cc=d@example.com,e%26f@example.com&bcc=g@example.com");
    EXPECT_EQ(controller.lock()->GetMailMessage().m_subject, L"A & B");
    ASSERT_TRUE(m_window->Press("Copy"));
    EXPECT_EQ(InvitationClipboard(), L"new\ntext & more");
}

// Without a mail program an alert says so; closing the window releases
// the controller it held.
TEST_F(InviteParticipantsControllerTest, NoMailProgramIsReportedAndClosingReleases)
{
    kltest::MailProgramStandIn refusing(false);
    const auto controller = Show(TwoRecipientsMessage());
    EXPECT_FALSE(controller.lock()->SendEMail());
    const auto alert = klplatform::HeadlessWindow::Find("No mail program");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->GetSheetParent(), m_window->GetNumber());
    testing::internal::CaptureStdout();
    alert->Print();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("No mail program could take the message."), std::string::npos)
        << printed;
    alert->Press("OK");
    EXPECT_TRUE(m_window->IsVisible());
    m_window->PerformClose();
    EXPECT_TRUE(controller.expired());
}

// A mail handed to the mail program at once, without a window: the alert
// stands alone and keeps the controller until it is answered.
TEST_F(InviteParticipantsControllerTest, AnUnshownControllerLivesUntilItsAlertIsAnswered)
{
    kltest::MailProgramStandIn refusing(false);
    auto controller = std::make_shared<InviteParticipantsController>(L"Invite participants");
    controller->SetMailMessage(TwoRecipientsMessage());
    EXPECT_FALSE(controller->SendEMail());
    const std::weak_ptr<InviteParticipantsController> held = controller;
    controller.reset();
    ASSERT_FALSE(held.expired()) << "the alert would close with its controller";
    const auto alert = klplatform::HeadlessWindow::Find("No mail program");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->IsVisible());
    EXPECT_EQ(alert->GetSheetParent(), 0);
    ASSERT_TRUE(alert->Press("OK"));
    auto& loop = klplatform::MainLoop::Instance();
    loop.Post([&loop] { loop.Stop(); });
    loop.Run();
    EXPECT_TRUE(held.expired());
}

// A controller that is never shown copies its prepared text, not the
// subject.
TEST_F(InviteParticipantsControllerTest, CopyWithoutShowingCopiesThePreparedText)
{
    InviteParticipantsController controller(L"Invite participants");
    controller.SetMailMessage(TwoRecipientsMessage());
    controller.CopyToClipboard();
    EXPECT_FALSE(controller.IsVisible());
    EXPECT_EQ(InvitationClipboard(), L"line one\nline two");
}

}  // namespace invite_participants_controller_test
