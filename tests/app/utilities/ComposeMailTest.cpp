#include "app/utilities/ComposeMail.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/MailProgramStandIn.h"
#include "tests/support/ProcessRunner.h"

namespace klhelper
{
namespace
{

struct MailLinkCase
{
    const char* name;
    const wchar_t* to;
    const wchar_t* subject;
    const wchar_t* body;
    const wchar_t* cc;
    const wchar_t* bcc;
    const char* link;
};

// The link as the mail program receives it, byte for byte.
TEST(ComposeMailTest, TheMailProgramGetsTheLinkWithEveryFieldEscaped)
{
    const MailLinkCase cases[] = {
        {"ampersand in the subject, empty copies", L"", L"A & B", L"", L"", L"",
         "mailto:?subject=A%20%26%20B&body=&cc=&bcc="},
        {"the recipient keeps its ampersand", L"x&y@example.com", L"", L"", L"", L"",
         "mailto:x&y@example.com?subject=&body=&cc=&bcc="},
        {"line breaks and UTF-8 in the body", L"", L"Hi", L"one\ntwo \u00e9", L"", L"",
         "mailto:?subject=Hi&body=one%0Atwo%20%C3%A9&cc=&bcc="},
        {"two recipients, copies with an ampersand", L"a@example.com,b@example.com", L"S", L"T",
         L"c&d@example.com", L"e@example.com",
         "mailto:a@example.com,b@example.com?subject=S&body=T&cc=c%26d@example.com"
         "&bcc=e@example.com"},
        {"a percent sign and a hash stay in their field", L"", L"100% #1", L"a=b?c", L"", L"",
         "mailto:?subject=100%25%20%231&body=a=b?c&cc=&bcc="},
    };
    for (const auto& mail : cases)
    {
        SCOPED_TRACE(mail.name);
        kltest::MailProgramStandIn program;
        EXPECT_TRUE(ComposeMail(mail.to, mail.subject, mail.body, mail.cc, mail.bcc));
        EXPECT_EQ(program.Link(), mail.link);
    }
}

// python's urllib reads the fields back as they were written.
TEST(ComposeMailTest, AUrlParserReadsTheFieldsBack)
{
    if (!kltest::ToolAvailable(kltest::PythonProgram()))
    {
        GTEST_SKIP() << "no python3";
    }
    const std::string link =
        BuildMailLink(L"x&y@example.com", L"A & B = C? #1",
                      L"Dear B\u00e4rbel,\nsee you & bye; 50%", L"c&d@example.com", L"");
    const kltest::ProcessResult parsed = kltest::RunProcess(
        {kltest::PythonProgram(), "-c",
         "import sys, urllib.parse as u\n"
         "s = u.urlsplit(sys.argv[1])\n"
         "q = u.parse_qs(s.query, keep_blank_values=True, strict_parsing=True)\n"
         "print(repr((s.scheme, u.unquote(s.path), s.fragment, q['subject'], q['body'], "
         "q['cc'], q['bcc'])))",
         link},
        kltest::ErrorOutput::Capture);
    EXPECT_EQ(parsed.exitStatus, 0) << parsed.output;
    EXPECT_EQ(parsed.output,
              "('mailto', 'x&y@example.com', '', ['A & B = C? #1'], "
              "['Dear B\u00e4rbel,\\nsee you & bye; 50%'], ['c&d@example.com'], [''])\n");
}

TEST(ComposeMailTest, FailuresAreReported)
{
    kltest::MailProgramStandIn refusing(false);
    EXPECT_FALSE(ComposeMail(L"", L"s", L"b", L"", L""));
    // A character without a UTF-8 form gives no link, and nothing is opened.
    kltest::MailProgramStandIn program;
    EXPECT_TRUE(BuildMailLink(L"", std::wstring(1, wchar_t(0xD800)), L"", L"", L"").empty());
    EXPECT_FALSE(ComposeMail(L"", std::wstring(1, wchar_t(0xD800)), L"", L"", L""));
    EXPECT_TRUE(program.Link().empty());
}

}  // namespace
}  // namespace klhelper
