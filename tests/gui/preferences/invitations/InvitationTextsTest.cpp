#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/identity/SessionIdentifier.h"
#include "core/text/PasteboardText.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "core/text/dates/TimeUtils.h"
#include "gui/preferences/invitations/InvitationPlaceholders.h"
#include "gui/preferences/invitations/InvitationTextServices.h"
#include "gui/preferences/invitations/MailThreadInterface.h"
#include "gui/preferences/invitations/MailUtil.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/MailProgramStandIn.h"

namespace invitation_texts_test
{

using klgui::InvitationPlaceholders;
using klgui::MailUtil;

// Every placeholder of the invitations, as a stored (percent-escaped) text
// that shows each value between bars.
const wchar_t* const kEveryPlaceholder =
    L"NAME=@@NAME@@|PW=@@PW@@|PRES=@@PW:PRES@@|MID=@@MID@@|URLMID=@@URL:MID@@"
    L"|PWM=@@PW:MEETING@@|PWT=@@PW:MEETINGTEXT@@|START=@@STARTTIME@@|END=@@ENDTIME@@"
    L"|SUBJECT=@@SUBJECT@@|CONF=@@CONFCALL@@|ID=@@ID@@|SHORT=@@SHORT_ID@@|V=@@VERSION@@"
    L"|FULL=@@URL:FULL@@";

class InvitationTextsTest : public ::testing::Test
{
public:
    InvitationTextsTest()
    {
        m_settings.Set(L"ClientIdOfSession", 123456789);
        m_settings.Set(L"SessionPasswordText", std::wstring(L"secret1"));
        m_settings.Set(L"PresentationPassword", std::wstring(L"pres2"));
        m_settings.Set(L"Version", std::wstring(L"15.2.3"));
        m_settings.Set(L"Username", std::wstring(L"Ana"));
        m_settings.Set(L"Meeting_UserName", std::wstring(L"Bo"));
        klgui::InvitationTextServices services;
        services.dialInText =
            [](const std::wstring& note, const std::wstring& number, const std::wstring& session)
        { return L"dial" + note + L" " + number + L" " + session; };
        klgui::SetInvitationTextServices(std::move(services));
    }
    ~InvitationTextsTest() override
    {
        klgui::SetInvitationTextServices({});
        CloseInvitationWindows();
    }

    // The shown invitation window's subject and message, as it prints them.
    struct Shown
    {
        std::string subject;
        std::string message;
    };
    static std::optional<Shown> ShownInvitation(const std::string& caption)
    {
        const auto window = klplatform::HeadlessWindow::Find(caption);
        if (!window || !window->IsVisible())
        {
            return std::nullopt;
        }
        testing::internal::CaptureStdout();
        window->Print();
        std::istringstream printed(testing::internal::GetCapturedStdout());
        Shown shown;
        for (std::string line; std::getline(printed, line);)
        {
            if (line.rfind("  Subject: ", 0) == 0)
            {
                shown.subject = line.substr(11);
            }
            else if (line.rfind("  Message: ", 0) == 0)
            {
                shown.message = line.substr(11);
            }
        }
        window->PerformClose();
        return shown;
    }
    static void CloseInvitationWindows()
    {
        for (const char* caption : {"Invite a partner", "Invite participants", "Send feedback"})
        {
            while (const auto window = klplatform::HeadlessWindow::Find(caption))
            {
                if (!window->IsVisible())
                {
                    break;
                }
                window->PerformClose();
            }
        }
    }
    // The text the clipboard holds once the main loop has run.
    static std::wstring Clipboard()
    {
        auto& loop = klplatform::MainLoop::Instance();
        loop.Post([&loop] { loop.Stop(); });
        loop.Run();
        return klhelper::PasteboardString(klplatform::Pasteboard::General());
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::MailProgramStandIn m_mailProgram;
};

// With the user's own texts empty the localised ones are used, the own ID
// in groups of three digits and the display name for "@@NAME@@".
TEST_F(InvitationTextsTest, TheRemoteControlInvitationFillsTheLocalisedTexts)
{
    MailThreadInterface::SharedInstance()->ComposeRemoteControlInvitation();
    const auto shown = ShownInvitation("Invite a partner");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->subject, "Invitation to a remote control session");
    EXPECT_EQ(shown->message,
              "Hello,\\n\\nAna invites you to a remote control session.\\nDownload Kolmarinth: "
              "https://www.kolmarinth.example/download\\n\\nID: 123 456 789\\nPassword: secret1");
}

struct BuilderCase
{
    const char* name;
    std::function<void(MailUtil&)> compose;
    const char* caption;
    const char* subject;
    std::string message;
};

// Each builder's values over the defaults, read through the user's own
// stored text that shows every placeholder.
TEST_F(InvitationTextsTest, EachBuilderSetsItsPlaceholders)
{
    m_settings.Set(L"CustomInvitationText", std::wstring(kEveryPlaceholder));
    m_settings.Set(L"CustomInvitationTextP", std::wstring(kEveryPlaceholder));
    m_settings.Set(L"CustomInvitationSubject", std::wstring(L"RC%20@@NAME@@"));
    m_settings.Set(L"CustomInvitationSubjectP", std::wstring(L"M%26M"));
    const klhelper::MeetingIdentifier meeting(L"m12345678");
    const auto start =
        boost::posix_time::ptime(boost::gregorian::date(2026, 3, 2), boost::posix_time::hours(9));
    const auto end = start + boost::posix_time::minutes(90);
    const std::string startText =
        klhelper::WStringToUtf8(klhelper::TimeUtils::Time2String(start, L"%H:%M", false));
    const std::string endText =
        klhelper::WStringToUtf8(klhelper::TimeUtils::Time2String(end, L"%H:%M", false));
    const std::string defaults =
        "|CONF=|ID=123 456 789|SHORT=123456789|V=15.2.3"
        "|FULL=https://www.kolmarinth.example/download";
    const BuilderCase cases[] = {
        {"remote control: the display name, the sample meeting values",
         [](MailUtil& mail) { mail.ComposeRemoteControlInvitation(); }, "Invite a partner",
         "RC Ana",
         "NAME=Ana|PW=secret1|PRES=pres2|MID=mxx-xxx-xxx|URLMID=https://go.kolmarinth.example/"
         "mxxxxxxxx|PWM=-|PWT=Password: xxxxx|START=8:00|END=9:00|SUBJECT=Meeting"},
        {"a meeting with its times and password",
         [&](MailUtil& mail)
         { mail.ComposeMeetingInvitation(meeting, L"pw&1", L"", start, end, L"call @@PW@@ 0800"); },
         "Invite participants", "M&M",
         ("NAME=Bo|PW=secret1|PRES=pres2|MID=m12-345-678|URLMID=https://go.kolmarinth.example/"
          "m12345678|PWM=pw&1|PWT=Password: pw&1|START=" +
          startText + "|END=" + endText + "|SUBJECT=M&M|CONF=call @@PW@@ 0800")},
        {"a meeting that starts now, without password, with a subject of its own",
         [&](MailUtil& mail)
         { mail.ComposeMeetingInvitation(meeting, L"", L"Plan%20B", start, start, L""); },
         "Invite participants", "Plan B",
         ("NAME=Bo|PW=secret1|PRES=pres2|MID=m12-345-678|URLMID=https://go.kolmarinth.example/"
          "m12345678|PWM=|PWT=|START=" +
          startText + "|END=open end|SUBJECT=now")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.compose(*MailUtil::Shared());
        const auto shown = ShownInvitation(c.caption);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->subject, c.subject);
        std::string expected = c.message;
        if (expected.find("|CONF=") == std::string::npos)
        {
            expected += defaults;
        }
        else
        {
            expected += defaults.substr(6);
        }
        EXPECT_EQ(shown->message, expected);
    }
}

// Video and conference calls have localised texts only; they are copied
// when asked, else shown (video) or handed to the mail program at once
// (conference).
TEST_F(InvitationTextsTest, CallInvitationsAreCopiedShownOrSent)
{
    const klhelper::MeetingIdentifier meeting(L"m12345678");
    MailUtil::Shared()->ComposeVideoCallInvitation(meeting, L"pw", L"", true);
    EXPECT_FALSE(ShownInvitation("Invite participants"));
    EXPECT_EQ(Clipboard(),
              L"Hello,\n\nBo invites you to a video call.\n\nJoin: "
              L"https://go.kolmarinth.example/m12345678\nMeeting ID: m12-345-678\nPassword: pw");
    MailUtil::Shared()->ComposeVideoCallInvitation(meeting, L"", L"Video%20now", false);
    const auto video = ShownInvitation("Invite participants");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->subject, "Video now");

    MailThreadInterface::SharedInstance()->ComposeConferenceCallInvitation(L"+49 30 1234",
                                                                           L"555 123", true);
    EXPECT_EQ(Clipboard(),
              L"Hello,\n\nBo invites you to a telephone conference.\n\nCall +49 30 "
              L"1234 and enter the session number 555 123.\nMore numbers: "
              L"https://www.kolmarinth.example/telephone");
    EXPECT_TRUE(m_mailProgram.Link().empty());
    MailThreadInterface::SharedInstance()->ComposeConferenceCallInvitation(L"+49 30 1234",
                                                                           L"555 123", false);
    EXPECT_FALSE(ShownInvitation("Invite participants"));
    EXPECT_EQ(m_mailProgram.Link(),
              "mailto:?subject=Invitation%20to%20a%20telephone%20conference&body=Hello,%0A%0ABo%"
              "20invites%20you%20to%20a%20telephone%20conference.%0A%0ACall%20+49%2030%201234%"
              "20and%20enter%20the%20session%20number%20555%20123.%0AMore%20numbers:%20https://"
              "www.kolmarinth.example/telephone&cc=&bcc=");
}

// A value is never searched again: a name or a partner's conference text
// that holds a placeholder cannot pull the session password into the mail,
// and a name holding "@@NAME@@" is inserted once.
TEST_F(InvitationTextsTest, InsertedValuesAreNeverSearchedAgain)
{
    InvitationPlaceholders placeholders;
    placeholders.SetPlaceholder(L"@@NAME@@", L"x@@NAME@@ @@PW@@");
    placeholders.SetPlaceholder(L"@@CONFCALL@@", L"dial @@PW@@ @@ID@@");
    EXPECT_EQ(klgui::ReplacePlaceholders(placeholders, L"@@CONFCALL@@ / @@NAME@@ / @@PW@@"),
              L"dial @@PW@@ @@ID@@ / x@@NAME@@ @@PW@@ / secret1");
    // An empty value removes its key; the empty key is no placeholder.
    placeholders.SetPlaceholder(L"", L"never");
    EXPECT_EQ(placeholders.Values().count(L""), 0u);
    const InvitationPlaceholders bare({{L"@@A@@", L""}, {L"@@B@@", L"b"}});
    EXPECT_EQ(klgui::ReplacePlaceholders(bare, L"1@@A@@2@@B@@@@B@@"), L"12bb");
    // Text that only forms a key once a value is removed stays as it is.
    EXPECT_EQ(klgui::ReplacePlaceholders(bare, L"@@@@A@@B@@"), L"@@B@@");

    m_settings.Set(L"Username", std::wstring(L"Eve @@PW@@ @@NAME@@"));
    MailThreadInterface::SharedInstance()->ComposeRemoteControlMessage(L"@@NAME@@",
                                                                       L"@@NAME@@ @@PW@@");
    const auto shown = ShownInvitation("Invite a partner");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->subject, "Eve @@PW@@ @@NAME@@");
    EXPECT_EQ(shown->message, "Eve @@PW@@ @@NAME@@ secret1");
}

// The conference-call text of texts that set none: by the main audio mode
// and the conference selection.
TEST_F(InvitationTextsTest, TheDefaultConferenceTextFollowsTheAudioMode)
{
    m_settings.Set(L"CustomConferenceText", std::wstring(L"my bridge"));
    const struct
    {
        int mainMode;
        int selection;
        const wchar_t* text;
    } cases[] = {
        {0, 2, L""},
        {2, 0, L""},
        {1, 2, L"my bridge"},
        {1, 0, L"dial #### ### ### mxx-xxx-xxx"},
    };
    for (const auto& c : cases)
    {
        m_settings.Set(L"AudioConference_MainMode", c.mainMode);
        m_settings.Set(L"ConferenceSelection", c.selection);
        EXPECT_EQ(InvitationPlaceholders().Value(L"@@CONFCALL@@"), c.text)
            << c.mainMode << "/" << c.selection;
    }
    // Without the outgoing side's dial-in text there is none.
    klgui::SetInvitationTextServices({});
    EXPECT_EQ(InvitationPlaceholders().Value(L"@@CONFCALL@@"), L"");
}

// The user's stored texts are percent-escaped: "%0A" between two lines of
// words gives two lines, any "%" with two hex digits that character.
TEST_F(InvitationTextsTest, StoredTextsAreDecoded)
{
    m_settings.Set(L"CustomInvitationText",
                   std::wstring(L"Dear%20friend,%0Ajoin%20%40%20@@ID@@%21%25 %zz"));
    EXPECT_EQ(MailUtil::CustomOrLocalised(L"CustomInvitationText", L"IDS_OK"),
              L"Dear friend,\njoin @ @@ID@@!% %zz");
    // A general message takes the defaults, the version among them.
    MailThreadInterface::SharedInstance()->ComposeMessage(
        L"Feedback on @@VERSION@@", L"Version @@VERSION@@, ID @@SHORT_ID@@", L"Send feedback",
        L"feedback@kolmarinth.example");
    const auto window = klplatform::HeadlessWindow::Find("Send feedback");
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->Press("Send"));
    EXPECT_EQ(m_mailProgram.Link(),
              "mailto:feedback@kolmarinth.example?subject=Feedback%20on%2015.2.3&body=Version%"
              "2015.2.3,%20ID%20123456789&cc=&bcc=");
    const auto shown = ShownInvitation("Send feedback");
    ASSERT_TRUE(shown);
}

// One composer lives while someone holds it.
TEST_F(InvitationTextsTest, TheComposerIsSharedWhileHeld)
{
    std::shared_ptr<MailUtil> first = MailUtil::Shared();
    EXPECT_EQ(MailUtil::Shared(), first);
    EXPECT_EQ(MailThreadInterface::SharedInstance()->GetMailUtil(), first);
    MailThreadInterface::ResetSharedInstance();
    const std::weak_ptr<MailUtil> released = first;
    first.reset();
    EXPECT_TRUE(released.expired());
    EXPECT_NE(MailUtil::Shared(), nullptr);
}

}  // namespace invitation_texts_test
