#include "core/logging/CLogging.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace
{

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
    {
        lines.push_back(line);
    }
    return lines;
}

bool Exists(const std::string& path)
{
    struct stat status
    {
    };
    return stat(path.c_str(), &status) == 0;
}

// Everything of a line behind its time text, as this thread writes it.
std::string LineTail(const std::string& mark, const std::string& text)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, " %5d %10lu G%u", klhelper::GetCurrentProcessId(),
                  klhelper::GetCurrentThreadId(), static_cast<unsigned>(getuid()));
    return prefix + mark + text;
}

bool IsTimeText(const std::string& text)
{
    // yyyy/MM/dd HH:mm:ss.SSS
    const std::string shape = "dddd/dd/dd dd:dd:dd.ddd";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
    {
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                            : text[i] != shape[i])
            return false;
    }
    return true;
}

// A logger of its own whose log directory lies in a fresh KL_HOME and whose
// clock the test moves.
class LoggerTest : public ::testing::Test
{
protected:
    LoggerTest()
    {
        m_logger = std::make_unique<klhelper::CLogging>([this] { return m_ticks.load(); });
        m_directory = klhelper::WStringToUtf8(m_logger->GetLogDirectory());
    }

    // The five settings in the order of the interprocess start.
    void ApplySettings(int level)
    {
        m_logger->SetProcessMarker(L'G');
        m_logger->SetLogDirectory(m_logger->GetLogDirectory());
        m_logger->SetMaxFileSize(1u << 20);
        m_logger->SetLogLevel(level);
        m_logger->SetPaused(false);
        m_logger->SetLoggingEnabled(true);
    }

    void Write(int level, const std::wstring& text, int errorNumber = 0)
    {
        errno = errorNumber;
        m_logger->Write(level, text, false, std::wstring(), false);
    }

    std::string Primary() const { return m_directory + "Kolmarinth10_Logfile.log"; }
    std::string Secondary() const { return m_directory + "Kolmarinth10_Logfile2.log"; }
    std::vector<std::string> PrimaryLines() const { return ReadLines(Primary()); }

    kltest::TempDir m_home;
    kltest::ScopedEnvironment m_homeVariable{"KL_HOME", m_home.Path()};
    std::atomic<std::uint32_t> m_ticks{1000};
    std::unique_ptr<klhelper::CLogging> m_logger;
    std::string m_directory;
};

TEST_F(LoggerTest, BuffersUntilSettingsThenWritesEveryLineInOrderWithMarks)
{
    const std::string before = klhelper::WStringToUtf8(klhelper::GetCurrentTimeText(false));
    Write(50, L"early debug");
    const std::string after = klhelper::WStringToUtf8(klhelper::GetCurrentTimeText(false));
    EXPECT_FALSE(Exists(Primary())) << "nothing reaches the file in start-up mode";
    EXPECT_EQ(2u, m_logger->GetBufferedCount());

    ApplySettings(0);
    struct Case
    {
        int level;
        const char* mark;
    };
    const Case cases[] = {{50, "++ "},  {70, "+  "},  {100, "   "}, {150, "   "},
                          {200, "!  "}, {300, "!! "}, {400, "!!!"}, {7, "   "}};
    for (const Case& c : cases)
    {
        Write(c.level, L"level " + std::to_wstring(c.level));
    }

    const std::vector<std::string> lines = PrimaryLines();
    ASSERT_EQ(2u + std::size(cases), lines.size());
    EXPECT_EQ(LineTail("   ", "Logger started."), lines[0].substr(23));
    EXPECT_EQ(LineTail("++ ", "early debug"), lines[1].substr(23));
    const std::string bufferedTime = lines[1].substr(0, 23);
    EXPECT_LE(before, bufferedTime) << "a buffered line keeps the time it was logged at";
    EXPECT_GE(after, bufferedTime);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].level);
        const std::string& line = lines[2 + i];
        EXPECT_TRUE(IsTimeText(line.substr(0, 23))) << line;
        EXPECT_EQ(LineTail(cases[i].mark, "level " + std::to_string(cases[i].level)),
                  line.substr(23));
    }
    EXPECT_EQ(klhelper::Utf8ToWString(Primary()), m_logger->GetLogFilePath());
}

TEST_F(LoggerTest, BufferedEntriesBelowTheLevelInForceAreDroppedAtFlush)
{
    Write(70, L"verbose while starting");
    Write(200, L"warning while starting");
    ApplySettings(100);
    Write(100, L"running");
    Write(70, L"verbose while running");

    const std::vector<std::string> lines = PrimaryLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(LineTail("   ", "Logger started."), lines[0].substr(23));
    EXPECT_EQ(LineTail("!  ", "warning while starting"), lines[1].substr(23));
    EXPECT_EQ(LineTail("   ", "running"), lines[2].substr(23));
}

TEST_F(LoggerTest, ErrorNumberOfTheCallerIsAppendedFromLevel300)
{
    ApplySettings(0);
    Write(300, L"failed", ENOENT);
    Write(200, L"warned", ENOENT);
    Write(400, L"no error", 0);

    const std::vector<std::string> lines = PrimaryLines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(LineTail("!! ", "failed, Errorcode=2"), lines[1].substr(23));
    EXPECT_EQ(LineTail("!  ", "warned"), lines[2].substr(23));
    EXPECT_EQ(LineTail("!!!", "no error"), lines[3].substr(23));
}

TEST_F(LoggerTest, RawLineIsTheTextAlone)
{
    ApplySettings(0);
    errno = 0;
    m_logger->Write(100, L"raw header", true, std::wstring(), false);
    const std::vector<std::string> lines = PrimaryLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("raw header", lines[1]);
}

TEST_F(LoggerTest, MaximumFileSizeAcceptsOnlyNewValuesOfAtLeastOneMiB)
{
    struct Case
    {
        std::uint32_t requested;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0u << 20, 1048576}, {1048575, 1048576}, {2u << 20, 2097152}, {1u << 20, 1048576}};
    for (const Case& c : cases)
    {
        m_logger->SetMaxFileSize(c.requested);
        EXPECT_EQ(c.expected, m_logger->GetMaxFileSize()) << "requested " << c.requested;
    }
}

TEST_F(LoggerTest, SizeSlotFiresAfterAWriteBeyondTheMaximum)
{
    ApplySettings(0);
    int fired = 0;
    m_logger->SetSizeSlot([&fired] { ++fired; });
    Write(100, L"small");
    EXPECT_EQ(0, fired);
    Write(100, std::wstring(1100000, L'x'));
    EXPECT_EQ(1, fired);
    m_logger->ClearSizeSlot();
    Write(100, L"still big");
    EXPECT_EQ(1, fired);
}

TEST_F(LoggerTest, SecondaryFileIsUsedWhenThePrimaryCannotBeOpened)
{
    ASSERT_EQ(0, system(("mkdir -p '" + Primary() + "'").c_str()));
    ApplySettings(0);
    Write(100, L"to the second file");
    EXPECT_EQ(klhelper::Utf8ToWString(Secondary()), m_logger->GetLogFilePath());
    const std::vector<std::string> lines = ReadLines(Secondary());
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(LineTail("   ", "to the second file"), lines[1].substr(23));
}

TEST_F(LoggerTest, FileFailureDropsLinesAndRetriesAfterFiveMinutes)
{
    ASSERT_EQ(0, system(("mkdir -p '" + Primary() + "' '" + Secondary() + "'").c_str()));
    Write(100, L"buffered before the failure");
    ApplySettings(0);
    EXPECT_TRUE(m_logger->IsFileFailed());
    EXPECT_EQ(0u, m_logger->GetBufferedCount()) << "a failed file discards the buffer";

    ASSERT_EQ(0, system(("rmdir '" + Primary() + "' '" + Secondary() + "'").c_str()));
    m_ticks += 299999;
    Write(100, L"dropped");
    EXPECT_FALSE(Exists(Primary()));

    m_ticks += 1;
    Write(100, L"after recovery");
    EXPECT_FALSE(m_logger->IsFileFailed());
    const std::vector<std::string> lines = PrimaryLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(LineTail("!  ", "Couldn't access Log-File since startup"), lines[0].substr(23));
    EXPECT_EQ(LineTail("   ", "after recovery"), lines[1].substr(23));
}

TEST_F(LoggerTest, RetryCountsTheDistanceEitherWayRoundTheClock)
{
    ASSERT_EQ(0, system(("mkdir -p '" + Primary() + "' '" + Secondary() + "'").c_str()));
    ApplySettings(0);
    ASSERT_TRUE(m_logger->IsFileFailed());
    ASSERT_EQ(0, system(("rmdir '" + Primary() + "' '" + Secondary() + "'").c_str()));
    m_ticks -= 300000;  // a clock value 300,000 ms below the failed attempt
    Write(100, L"reopened");
    EXPECT_FALSE(m_logger->IsFileFailed());
}

TEST_F(LoggerTest, TurningLoggingOffDiscardsAndDropsAndTurningOnAppends)
{
    ApplySettings(0);
    Write(100, L"first run");
    m_logger->SetLoggingEnabled(false);
    Write(100, L"while off");
    EXPECT_EQ(0u, m_logger->GetBufferedCount());
    m_logger->SetLoggingEnabled(true);
    Write(100, L"on again");

    const std::vector<std::string> lines = PrimaryLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(LineTail("   ", "first run"), lines[1].substr(23));
    EXPECT_EQ(LineTail("   ", "on again"), lines[2].substr(23));
}

TEST_F(LoggerTest, PausedLinesAreKeptAndWrittenInOrderWhenResumed)
{
    ApplySettings(0);
    m_logger->SetPaused(true);
    Write(100, L"paused one");
    Write(200, L"paused two");
    EXPECT_TRUE(PrimaryLines().empty()) << "nothing is written while paused";
    m_logger->SetPaused(false);

    const std::vector<std::string> lines = PrimaryLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(LineTail("   ", "paused one"), lines[1].substr(23));
    EXPECT_EQ(LineTail("!  ", "paused two"), lines[2].substr(23));
}

TEST_F(LoggerTest, AFullBufferDropsTheOldestLinesAndSaysHowMany)
{
    constexpr std::size_t kLimit = klhelper::CLogging::kMaxBufferedLines;
    for (const bool paused : {false, true})
    {
        SCOPED_TRACE(paused ? "paused" : "starting");
        m_logger = std::make_unique<klhelper::CLogging>([this] { return m_ticks.load(); });
        // Starting, "Logger started." is the first line of the buffer.
        std::size_t firstLines = 1;
        if (paused)
        {
            ApplySettings(0);
            Write(100, L"running");
            m_logger->SetPaused(true);
            firstLines = 0;
        }
        for (std::size_t number = 0; number < kLimit + 5; ++number)
        {
            Write(100, L"line " + std::to_wstring(number));
        }
        EXPECT_EQ(kLimit, m_logger->GetBufferedCount());
        const std::size_t before = PrimaryLines().size();
        ApplySettings(0);
        Write(100, L"after");

        const std::vector<std::string> lines = PrimaryLines();
        ASSERT_EQ(before + 1 + kLimit + 1, lines.size());
        EXPECT_EQ(LineTail("!  ", "CLogging: the log buffer was full, " +
                                      std::to_string(firstLines + 5) + " older lines were dropped"),
                  lines[before].substr(23));
        EXPECT_EQ(lines[before].substr(0, 23), lines[before + 1].substr(0, 23))
            << "the count has the time of the oldest line kept";
        EXPECT_EQ(LineTail("   ", "line 5"), lines[before + 1].substr(23));
        EXPECT_EQ(LineTail("   ", "line " + std::to_string(kLimit + 4)),
                  lines[before + kLimit].substr(23));
        EXPECT_EQ(LineTail("   ", "after"), lines.back().substr(23));
        ::unlink(Primary().c_str());
    }
}

TEST_F(LoggerTest, PausingFromTheSizeSlotKeepsTheRemainingLines)
{
    ApplySettings(0);
    m_logger->SetPaused(true);
    Write(100, std::wstring(1100000, L'x'));
    Write(100, L"after the big one");
    m_logger->SetSizeSlot([this] { m_logger->SetPaused(true); });
    m_logger->SetPaused(false);
    EXPECT_TRUE(m_logger->IsPaused());
    EXPECT_EQ(1u, m_logger->GetBufferedCount()) << "the line behind the big one waits";

    m_logger->ClearSizeSlot();
    m_logger->SetPaused(false);
    const std::vector<std::string> lines = PrimaryLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(LineTail("   ", "after the big one"), lines[2].substr(23));
}

TEST(LoggerDirectoryTest, FallsBackToTmpWhenTheDirectoryCannotBeCreated)
{
    kltest::TempDir home;
    std::ofstream(home.File("plain-file")) << "x";
    const kltest::ScopedEnvironment homeVariable("KL_HOME", home.File("plain-file"));
    const bool existedBefore = Exists("/tmp/Kolmarinth10_Logfile.log");
    {
        klhelper::CLogging logger;
        logger.SetLoggingEnabled(true);
        EXPECT_EQ(L"/tmp/", logger.GetLogDirectory());
        if (!logger.IsFileFailed())
        {
            EXPECT_EQ(L"/tmp/Kolmarinth10_Logfile.log", logger.GetLogFilePath());
        }
        logger.SetLoggingEnabled(false);
    }
    if (!existedBefore)
    {
        unlink("/tmp/Kolmarinth10_Logfile.log");
    }
}

}  // namespace
