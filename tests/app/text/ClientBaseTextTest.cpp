#include "app/text/ClientBaseText.h"

#include <gtest/gtest.h>

#include "app/text/IDText.h"
#include "core/identity/ProductEdition.h"
#include "core/text/TextConversion.h"

namespace
{

using namespace klclientbase;

TEST(ClientBaseTextTest, ByteSizes)
{
    struct Case
    {
        std::int64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {9999, L"9999 Bytes"}, {10000, L"10 kB"}, {9999999, L"9999 kB"},      {10000000, L"10 MB"},
        {-5, L"-5 Bytes"},     {0, L"0 Bytes"},   {5000000000LL, L"5000 MB"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text, FormatByteSize(c.bytes)) << c.bytes;
    }
}

TEST(ClientBaseTextTest, Durations)
{
    struct Case
    {
        std::uint32_t elapsed;
        const wchar_t* text;
    } cases[] = {
        {0, L"0:00"},          {59999, L"0:59"},        {75000, L"1:15"},
        {600000, L"10:00"},    {3600000, L"1:00:00"},   {3661000, L"1:01:01"},
        {3725000, L"1:02:05"}, {36000000, L"10:00:00"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text, FormatDuration(1000, 1000 + c.elapsed)) << c.elapsed;
    }
    // The millisecond counter wraps around after 49 days.
    EXPECT_EQ(L"1:15", FormatDuration(0xFFFFFFFFu - 999, 74000));
}

TEST(ClientBaseTextTest, PartnerIdsFromTypedText)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* normalized;
        int value;
    } cases[] = {
        {L"Office PC (123 456 789)", L"123456789", 123456789},
        {L"123\u00A0456\u00A0789", L"123456789", 123456789},
        {L"  123\t456 ", L"123456", 123456},
        {L"(a) PC (12 34)", L"1234", 1234},
        {L"no parentheses)", L"noparentheses)", -1},
        {L"letters", L"letters", -1},
        {L"", L"", -1},
        {L"()", L"", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.text));
        EXPECT_EQ(c.normalized, NormalizeIDText(c.text));
        EXPECT_EQ(c.value, IDValueFromText(c.text));
    }
    EXPECT_EQ(L"b", ExtractBetween(L"[a] [ b ]", L"[", L"]"));
    EXPECT_EQ(L"x]", ExtractBetween(L" x] ", L"[", L"]"));
}

TEST(ClientBaseTextTest, GroupedIds)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* grouped;
    } cases[] = {
        {L"", L""},
        {L"123", L"123"},
        {L"1234", L"1 234"},
        {L"1234567", L"1 234 567"},
        {L"123456789", L"123 456 789"},
    };
    for (const Case& c : cases)
    {
        std::wstring text = c.text;
        FormatIDWithSpaces(text);
        EXPECT_EQ(c.grouped, text);
        std::wstring ungrouped = c.text;
        FormatID(ungrouped, false);
        EXPECT_EQ(c.text, ungrouped);
    }
}

TEST(ClientBaseTextTest, MeetingIds)
{
    struct Case
    {
        const wchar_t* text;
        bool meeting;
    } cases[] = {
        {L"m123-456-789", true},
        {L"M12345678", true},
        {L"m1234567890", true},
        {L"m1234567", false},
        {L"m12345678901", false},
        {L"m1-2-3-4-5678", false},
        {L"m1-2-3-45678", true},
        {L"123456789", false},
        {L"m12345678a", false},
        {L"x12345678", false},
        {L"", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.meeting, IsMeetingID(c.text)) << klhelper::WStringToUtf8(c.text);
    }
}

TEST(ClientBaseTextTest, SessionTypeNames)
{
    struct Case
    {
        int mode;
        const wchar_t* withFlag;
        const wchar_t* withoutFlag;
    } cases[] = {
        {1, L"RemoteControl", L"RemoteSupport"},
        {10, L"RemoteControl", L"RemoteSupport"},
        {5, L"Filetransfer", L"Filetransfer"},
        {6, L"VPN", L"VPN"},
        {7, L"", L"SessionPlayer"},
        {9, L"Meeting", L"Meeting"},
        {8, L"Unknown", L"Unknown"},
        {-1, L"Unknown", L"Unknown"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.withFlag, GetSessionTypeName(c.mode, true)) << c.mode;
        EXPECT_EQ(c.withoutFlag, GetSessionTypeName(c.mode, false)) << c.mode;
    }
}

TEST(ClientBaseTextTest, LoginNameParts)
{
    struct Case
    {
        const wchar_t* name;
        const wchar_t* user;
        const wchar_t* domain;
    } cases[] = {
        {L"DOMAIN\\user", L"user", L"DOMAIN"},
        {L"user@example.org", L"user", L"example.org"},
        {L"plain", L"plain", L""},
        {L"DOMAIN\\user@mail", L"user@mail", L"DOMAIN"},
        {L"a@b@c", L"a", L"b@c"},
        {L"", L"", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.name));
        EXPECT_EQ(c.user, GetLoginUserPart(c.name));
        EXPECT_EQ(c.domain, GetLoginDomainPart(c.name));
    }
}

TEST(ClientBaseTextTest, CleaningTypedText)
{
    std::wstring typed = L"\u202A123\u00A0456\u202C\u202B\u202D\u202E\u206E\u206F\u200E";
    StripDirectionControls(typed);
    EXPECT_EQ(L"123 456\u200E", typed) << "marks other than the listed controls stay";

    std::wstring out;
    EXPECT_TRUE(ReplaceForbiddenFileNameChars(L"12:30:00", out));
    EXPECT_EQ(L"12_30_00", out);
    EXPECT_FALSE(ReplaceForbiddenFileNameChars(L"1230", out));
    EXPECT_EQ(L"1230", out);

    std::wstring text = L"a-b--c";
    ReplaceAll(text, L"-", L" ");
    EXPECT_EQ(L"a b  c", text);
    text = L"aab";
    ReplaceAll(text, L"ab", L"b");
    EXPECT_EQ(L"b", text) << "the first occurrence is replaced until none is left";
    text = L"xx";
    ReplaceAll(text, L"x", L"xx");
    EXPECT_EQ(L"xx", text) << "a replacement that holds the search text is refused";

    std::wstring id = L"123";
    WrapLeftToRightEmbedding(id);
    EXPECT_EQ(L"123", id) << "no right-to-left layout on this platform";
    EXPECT_EQ(L"-42", FormatNumber(-42));
}

TEST(ClientBaseTextTest, ModuleAbbreviations)
{
    struct Case
    {
        std::uint32_t module;
        const wchar_t* code;
    } cases[] = {
        {2, L"KLPH"},   {21, L"KLPH"}, {3, L"KLPHC"}, {10, L"KLPM"},
        {11, L"KLPMC"}, {7, L"KL"},    {9, L"KL"},    {99, L"KL"},
    };
    for (const Case& c : cases)
    {
        klhelper::SetEdition(c.module);
        EXPECT_EQ(c.code, GetModuleAbbreviation()) << c.module;
    }
    klhelper::SetEdition(2);
}

TEST(ClientBaseTextTest, NativeLocale)
{
    std::locale locale = std::locale::classic();
    getNativeLocale(locale);
    EXPECT_TRUE(std::has_facet<std::ctype<wchar_t>>(locale));
}

}  // namespace
