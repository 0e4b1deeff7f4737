#include "gui/preferences/MailThreadInterface.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/identity/SessionIdentifier.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/TempDir.h"

namespace mail_thread_interface_test
{

// "xdg-open" from PATH is python reading the "mailto:" address it is asked
// to open with urllib, writing its subject, an empty line and its body.
class MailProgram
{
public:
    explicit MailProgram(bool opens = true)
        : m_oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        const std::string script = m_dir.File("xdg-open");
        std::ofstream(script)
            << "#!/usr/bin/env python3\n"
               "import sys, urllib.parse\n"
               "address = urllib.parse.urlsplit(sys.argv[1])\n"
               "assert address.scheme == 'mailto' and address.path == ''\n"
               "fields = urllib.parse.parse_qs(address.query, strict_parsing=True)\n"
               "open('"
            << m_dir.File("mail")
            << "', 'w', encoding='utf-8').write(fields['subject'][0] + '\\n\\n' + "
               "fields['body'][0])\n"
            << (opens ? "" : "sys.exit(3)\n");
        chmod(script.c_str(), 0755);
        setenv("PATH", (m_dir.Path() + ":" + m_oldPath).c_str(), 1);
    }
    ~MailProgram() { setenv("PATH", m_oldPath.c_str(), 1); }
    std::string Mail() const { return kltest::ReadText(m_dir.File("mail")); }

private:
    kltest::TempDir m_dir;
    std::string m_oldPath;
};

// The invitation's texts get the meeting's values; a user's own texts,
// stored percent-escaped, take the place of the localised ones, and the
// characters that end a field of the address ("&", "=", "?", "#", "+")
// arrive as written.
TEST(MailThreadInterfaceTest, TheMeetingInvitationOpensAsAMailWithTheMeetingsValues)
{
    kltest::GuiSettingsFixture settings;
    MailProgram mail;
    const struct
    {
        const char* name;
        const wchar_t* customSubject;
        const wchar_t* customText;
        const wchar_t* password;
        std::string expected;
    } cases[] = {
        {"localised, with password", L"", L"", L"pw&=?",
         "Invitation to a meeting\n\nPlease join my meeting now.\n\nMeeting ID: m12-345-678\n"
         "Password: pw&=?\nEnds: open end\n\nDial 1#2+3"},
        {"the user's own texts", L"Meet%20@@MID@@",
         L"Line%0AID @@MID@@ (@@PW:MEETING@@)@@PW:MEETINGTEXT@@", L"",
         "Meet m12-345-678\n\nLine\nID m12-345-678 ()"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings.Set(L"CustomInvitationSubjectP", c.customSubject);
        settings.Set(L"CustomInvitationTextP", c.customText);
        EXPECT_TRUE(MailThreadInterface::SharedInstance()->ComposeMeetingInvitation(
            klhelper::MeetingIdentifier(L"m12345678"), c.password, L"Dial 1#2+3"));
        EXPECT_EQ(mail.Mail(), c.expected);
    }
}

TEST(MailThreadInterfaceTest, AMailProgramThatFailsIsReported)
{
    kltest::GuiSettingsFixture settings;
    MailProgram failing(false);
    EXPECT_FALSE(MailThreadInterface::SharedInstance()->ComposeMeetingInvitation(
        klhelper::MeetingIdentifier(L"m12345678"), L"", L""));
}

// A value is inserted once: the search goes on behind it, also when it
// holds its own key; later keys search earlier values.
TEST(MailThreadInterfaceTest, PlaceholdersAreReplacedInOrderAndNeverInsideTheirOwnValue)
{
    EXPECT_EQ(MailThreadInterface::ReplacePlaceholders({{L"@@NAME@@", L"x@@NAME@@"}},
                                                       L"@@NAME@@ and @@NAME@@"),
              L"x@@NAME@@ and x@@NAME@@");
    EXPECT_EQ(MailThreadInterface::ReplacePlaceholders({{L"@@A@@", L"@@B@@"}, {L"@@B@@", L"b"}},
                                                       L"@@A@@"),
              L"b");
    EXPECT_EQ(MailThreadInterface::ReplacePlaceholders({{L"@@A@@", L""}}, L"1@@A@@2"), L"12");
}

}  // namespace mail_thread_interface_test
