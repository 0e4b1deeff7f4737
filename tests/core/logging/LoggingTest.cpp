#include "core/logging/Logging.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/system/error_code.hpp>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/logging/CLogging.h"
#include "core/text/TextConversion.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace
{

TEST(LoggingTest, LevelNamesCoverRanges)
{
    struct Case
    {
        int level;
        const wchar_t* name;
    };
    const Case cases[] = {{-5, L"LogAll"},    {0, L"LogAll"},
                          {1, L"Debug"},      {50, L"Debug"},
                          {51, L"Verbose"},   {70, L"Verbose"},
                          {71, L"Info"},      {100, L"Info"},
                          {150, L"Warning"},  {200, L"Warning"},
                          {300, L"Error"},    {301, L"Critical"},
                          {400, L"Critical"}, {401, L"Logging deactivated"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.name, klhelper::LogLevelToString(c.level)) << "level " << c.level;
    }
}

TEST(LoggingTest, DirectoriesLieUnderTheHomeRoot)
{
    kltest::TempDir home;
    const kltest::ScopedEnvironment homeVariable("KL_HOME", home.Path());
    const std::wstring root = klhelper::Utf8ToWString(home.Path());
    EXPECT_EQ(root + L"/.local/state/kolmarinth/", klhelper::GetUserLogDirectory());
    EXPECT_EQ(root + L"/var/log/kolmarinth/", klhelper::GetRootLogDirectory());
    EXPECT_EQ(1, klhelper::GetDefaultMaxLogFileSize());
}

// The free functions write through the process-wide logger; each test case
// runs in a process of its own, so pointing it at a temporary folder is
// safe.
class ProcessLoggerTest : public ::testing::Test
{
protected:
    ProcessLoggerTest()
    {
        klhelper::CLogging& logger = klhelper::CLogging::Instance();
        logger.SetProcessMarker(L'G');
        logger.SetLogLevel(klhelper::LogLevelInfo);
        logger.SetLoggingEnabled(true);
        m_path = klhelper::WStringToUtf8(logger.GetLogFilePath());
    }
    ~ProcessLoggerTest() override { klhelper::CLogging::Instance().SetLoggingEnabled(false); }

    std::string LastLine() const
    {
        std::ifstream file(m_path);
        std::string line;
        std::string last;
        while (std::getline(file, line))
        {
            last = line;
        }
        return last;
    }

    bool EndsWith(const std::string& text, const std::string& end) const
    {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    kltest::TempDir m_home;
    kltest::ScopedEnvironment m_homeVariable{"KL_HOME", m_home.Path()};
    std::string m_path;
};

TEST_F(ProcessLoggerTest, ErrorCodeLineHasMessageAndValueInBrackets)
{
    errno = 0;
    klhelper::LogErrorCode(
        L"X", boost::system::error_code(ECONNREFUSED, boost::system::system_category()));
    EXPECT_TRUE(EndsWith(
        LastLine(), "!! X errorcode: Connection refused(" + std::to_string(ECONNREFUSED) + ")"))
        << LastLine();

    errno = 0;
    klhelper::LogErrorCode(klhelper::LogFormat(L"connect %1%") % 7,
                           boost::system::error_code(ETIMEDOUT, boost::system::system_category()));
    EXPECT_TRUE(EndsWith(LastLine(), "!! connect 7 errorcode: Connection timed out(" +
                                         std::to_string(ETIMEDOUT) + ")"))
        << LastLine();

    errno = 0;
    klhelper::LogErrorCode(L"Y", std::error_code(ENOENT, std::generic_category()));
    EXPECT_TRUE(EndsWith(LastLine(), "!! Y errorcode: No such file or directory(2)")) << LastLine();
}

TEST_F(ProcessLoggerTest, ExceptionLineAndLevelTest)
{
    errno = 0;
    klhelper::LogException(L"Reading", std::runtime_error("bad \xc3\xa4"));
    EXPECT_TRUE(EndsWith(LastLine(), "!! Reading exception: bad \xc3\xa4")) << LastLine();

    klhelper::Log(L"too verbose", klhelper::LogLevelVerbose);
    klhelper::Log(klhelper::LogFormat(L"value %1%") % 42, klhelper::LogLevelInfo);
    EXPECT_TRUE(EndsWith(LastLine(), "G" + std::to_string(getuid()) + "   value 42")) << LastLine();
    EXPECT_EQ(100, klhelper::GetLogLevel());
}

}  // namespace
