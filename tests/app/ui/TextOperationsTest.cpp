#include "app/ui/TextOperations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/text/PasteboardText.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace klui
{
namespace
{

TEST(TextOperationsTest, LineEndsConvertWithoutDoublingCarriageReturns)
{
    struct Case
    {
        std::wstring text;
        std::wstring unix;
        std::wstring windows;
    };
    const Case cases[] = {
        {L"a\r\nb\nc\r\n", L"a\nb\nc\n", L"a\r\nb\r\nc\r\n"},
        {L"\n\n", L"\n\n", L"\r\n\r\n"},
        {L"\r\r\n", L"\r\n", L"\r\r\n"},
        {L"no line end", L"no line end", L"no line end"},
        {L"", L"", L""},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.text.size());
        EXPECT_EQ(StringByReplacingWindowsNewlinesWithUnixNewlines(each.text), each.unix);
        EXPECT_EQ(StringByReplacingUnixNewlinesWithWindowsNewLines(each.text), each.windows);
    }
    const std::wstring terminated = StringByAppendingNullCharacter(L"ab");
    EXPECT_EQ(terminated, std::wstring(L"ab\0", 3));
}

TEST(TextOperationsTest, BinaryStringsAreFourGroupsOfEightDigits)
{
    struct Case
    {
        std::uint32_t value;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {5, L"00000000 00000000 00000000 00000101"},
        {0xFFFFFFFFu, L"11111111 11111111 11111111 11111111"},
        {0, L"00000000 00000000 00000000 00000000"},
        {0x80000001u, L"10000000 00000000 00000000 00000001"},
        {0x12345678u, L"00010010 00110100 01010110 01111000"},
    };
    for (const Case& each : cases)
    {
        const std::wstring text = BinaryStringWithInteger(each.value);
        EXPECT_EQ(text, each.expected) << each.value;
        EXPECT_EQ(text.size(), 35u);
    }
}

TEST(TextOperationsTest, VersionPartsAreTheLeadingNumbersOfTheFirstThreeParts)
{
    struct Case
    {
        const wchar_t* version;
        std::uint32_t major;
        std::uint32_t minor;
        std::uint32_t build;
    };
    const Case cases[] = {
        {L"10.3", 10, 3, 0},
        {L"10", 10, 0, 0},
        {L"15.4.7821", 15, 4, 7821},
        {L"15.4.7821.99", 15, 4, 7821},
        {L"1.2b.3rc1", 1, 2, 3},
        {L"x.2.y", 0, 2, 0},
        {L"..5", 0, 0, 5},
        {L" 7. 8", 7, 8, 0},
        {L"", 0, 0, 0},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::wstring(each.version).size());
        EXPECT_EQ(MajorVersion(each.version), each.major);
        EXPECT_EQ(MinorVersion(each.version), each.minor);
        EXPECT_EQ(BuildNumber(each.version), each.build);
    }
}

TEST(TextOperationsTest, CopyToClipboardWritesThePasteboardOnTheMainLoop)
{
    const auto loop = klplatform::MainLoop::Create();
    klplatform::Pasteboard& pasteboard = klplatform::Pasteboard::General();
    const int before = pasteboard.GetChangeCount();
    {
        const std::wstring text = L"copied \u00e9";
        CopyToClipboard(text, *loop);
    }
    EXPECT_EQ(pasteboard.GetChangeCount(), before) << "not before the loop runs";
    loop->Post([&loop] { loop->Stop(); });
    loop->Run();
    EXPECT_EQ(pasteboard.GetChangeCount(), before + 1);
    EXPECT_EQ(klhelper::PasteboardString(pasteboard), L"copied \u00e9");
}

// The default application is "xdg-open" from PATH; a stand-in records the
// address it was given.
TEST(TextOperationsTest, OpenAsURLHandsTheAddressToTheDefaultApplication)
{
    kltest::TempDir dir;
    const std::string script = dir.File("xdg-open");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << dir.File("calls") << "'\n";
    chmod(script.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir.Path().c_str(), 1);
    const bool opened = OpenAsURL(L"https://example.com/a b?x=%41");
    const bool refused = !OpenAsURL(L"https://example.com/%zz");
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(refused);
    EXPECT_EQ(kltest::ReadText(dir.File("calls")), "https://example.com/a%20b?x=A\n");
}

}  // namespace
}  // namespace klui
