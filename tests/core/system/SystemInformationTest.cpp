#include "core/system/SystemInformation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "core/text/dates/DateTime.h"
#include "platform/application/desktop/DisplayWake.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace
{

TEST(SystemInformationTest, URLEncodeKeepsUnreservedAndEscapesTheRest)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* encoded;
    };
    const Case cases[] = {{L"aZ09-._", L"aZ09-._"},        {L"a b/c", L"a%20b%2fc"},
                          {L"line\nfeed", L"line%0afeed"}, {L"~*", L"%7e%2a"},
                          {L"\u00e4\u20ac", L"%e4%20ac"},  {L"", L""}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.encoded, klhelper::URLEncode(c.text, true)) << "case " << c.encoded;
    }
    EXPECT_EQ(L"a b\u00c3\u00a4", klhelper::URLEncode(L"a b\u00e4", false))
        << "without escaping the UTF-8 bytes are widened";
}

TEST(SystemInformationTest, URLDecodeReplacesOnlyValidNonZeroEscapes)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* decoded;
    };
    const Case cases[] = {{L"a%20b%21c", L"a b!c"}, {L"100%", L"100%"}, {L"%zz", L"%zz"},
                          {L"%00", L"%00"},         {L"%2541", L"%41"}, {L"%4", L"\x04"},
                          {L"%4g", L"%4g"},         {L"% 1", L"% 1"},   {L"%-1", L"%-1"},
                          {L"%%41", L"%A"},         {L"%7E%7e", L"~~"}};
    for (const Case& c : cases)
    {
        std::wstring text = c.text;
        klhelper::URLDecode(text);
        EXPECT_EQ(c.decoded, text) << "case " << c.text;
    }
}

TEST(SystemInformationTest, CountryCodeOfLocaleNames)
{
    struct Case
    {
        const char* locale;
        const wchar_t* country;
    };
    const Case cases[] = {{"en_US", L"us"},
                          {"en_US.UTF-8", L"us"},
                          {"sr_RS@latin", L"rs"},
                          {"de", L""},
                          {"C", L""},
                          {"POSIX", L""},
                          {"", L""},
                          {"es_419", L"41"},
                          {"ab_C", L"c"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.country, klhelper::CountryCodeOfLocale(c.locale)) << "locale " << c.locale;
    }
}

TEST(SystemInformationTest, OSVersionTextCarriesMajorAndMinorOnly)
{
    const std::string version = klhelper::GetOSMajorMinorVersion();
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(1, std::count(version.begin(), version.end(), '.')) << version;
    EXPECT_EQ(L"OSX" + std::wstring(version.begin(), version.end()) + L"i",
              klhelper::GetOSVersionString());
}

TEST(SystemInformationTest, FixedAnswers)
{
    EXPECT_FALSE(klhelper::IsTerminalServerMode());
    EXPECT_EQ(4096, klhelper::GetPlatformID());
    EXPECT_EQ(static_cast<int>(getpid()), klhelper::GetCurrentProcessId());
    EXPECT_FALSE(klhelper::GetCurrentUserName().empty());
    errno = 7;
    EXPECT_EQ(7, klhelper::GetLastError());
}

TEST(SystemInformationTest, ThreadIdsDifferBetweenThreadsAndFitTheLogField)
{
    const unsigned long mine = klhelper::GetCurrentThreadId();
    unsigned long other = mine;
    std::thread thread([&other] { other = klhelper::GetCurrentThreadId(); });
    thread.join();
    EXPECT_NE(mine, other);
    EXPECT_LE(std::to_string(other).size(), 10u);
}

TEST(SystemInformationTest, SleepUsesSecondsAndNanoseconds)
{
    const std::uint64_t start = klhelper::GetMonotonicNanoseconds();
    klhelper::Sleep(1050);
    const std::uint64_t elapsedMs = (klhelper::GetMonotonicNanoseconds() - start) / 1000000;
    EXPECT_GE(elapsedMs, 1050u);
    EXPECT_LT(elapsedMs, 3000u);
}

TEST(SystemInformationTest, IncreaseThreadPriorityOfAnOrdinaryThread)
{
    std::thread thread([] { klhelper::Sleep(50); });
    EXPECT_TRUE(klhelper::IncreaseThreadPriority(thread));
    thread.join();
}

TEST(SystemInformationTest, WakeUpDisplayReachesThePlatform)
{
    const unsigned before = klplatform::DisplayWakeRequestCount();
    klhelper::WakeUpDisplay();
    EXPECT_EQ(before + 1, klplatform::DisplayWakeRequestCount());
    EXPECT_FALSE(klplatform::ReportUserActivity()) << "no display was kept awake";
}

// OpenURL runs "xdg-open" from PATH; a stand-in script records its
// arguments, one per line.
class OpenURLTest : public ::testing::Test
{
protected:
    OpenURLTest() : m_oldPath(getenv("PATH") ? getenv("PATH") : "")
    {
        const std::string script = m_dir.File("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                              << m_dir.File("calls") << "'; done\nexit ${KL_FAKE_EXIT:-0}\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", m_dir.Path().c_str(), 1);
    }
    ~OpenURLTest() override
    {
        setenv("PATH", m_oldPath.c_str(), 1);
        unsetenv("KL_FAKE_EXIT");
    }
    std::string Calls() const { return kltest::ReadText(m_dir.File("calls")); }

    kltest::TempDir m_dir;
    std::string m_oldPath;
};

TEST_F(OpenURLTest, PassesTheEscapedURLAsOneArgumentWithoutAShell)
{
    ASSERT_TRUE(klhelper::OpenURL(std::wstring(L"https://example.com/a b?q=$(id);x`y`&r=%41")));
    EXPECT_EQ("https://example.com/a%20b?q=$(id);x%60y%60&r=A\n", Calls());
}

TEST_F(OpenURLTest, RejectsMalformedURLsWithoutStartingTheOpener)
{
    const wchar_t* cases[] = {L"https://x/%zz",
                              L"https://x/%",
                              L"https://x/%00",
                              L"https://x/%ff",
                              L"-x:y",
                              L"no-scheme",
                              L":x",
                              L""};
    for (const wchar_t* url : cases)
    {
        EXPECT_FALSE(klhelper::OpenURL(std::wstring(url))) << "case " << url;
    }
    EXPECT_FALSE(klhelper::OpenURL(std::string("https://x/a b"))) << "a blank is no URL character";
    EXPECT_EQ("", Calls());
}

TEST_F(OpenURLTest, FailureOfTheOpenerIsReported)
{
    setenv("KL_FAKE_EXIT", "3", 1);
    EXPECT_FALSE(klhelper::OpenURL(std::string("https://example.com/")));
    setenv("PATH", m_dir.File("nowhere").c_str(), 1);
    EXPECT_FALSE(klhelper::OpenURL(std::string("https://example.com/"))) << "no opener to start";
}

}  // namespace
