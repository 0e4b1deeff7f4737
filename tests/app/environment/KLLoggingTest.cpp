#include "app/environment/KLLogging.h"

#include <gtest/gtest.h>

#include "core/logging/Logging.h"
#include "tests/support/LogFileCapture.h"

namespace
{

TEST(KLLoggingTest, EachMethodWritesOnlyWhenTheLevelAdmitsIt)
{
    kltest::LogFileCapture capture(klhelper::LogLevelWarning);
    const auto logging = KLLogging::SharedInstance();
    logging->LogWithFormat("info line %d", 1);
    logging->LogWarningWithFormat("warning line %s", "two");
    logging->LogErrorWithFormat("error line %.1f", 3.5);
    logging->LogDebugWithFormat("debug line %d", 4);
    EXPECT_EQ(0u, capture.CountContaining("info line 1"));
    EXPECT_EQ(1u, capture.CountContaining("warning line two"));
    EXPECT_EQ(1u, capture.CountContaining("error line 3.5"));
    EXPECT_EQ(0u, capture.CountContaining("debug line"));
}

TEST(KLLoggingTest, DebugMessagesAreNeverWritten)
{
    kltest::LogFileCapture capture(klhelper::LogLevelDebug);
    KLLogging::SharedInstance()->LogDebugWithFormat("debug line %d", 4);
    KLLogging::SharedInstance()->LogWithFormat("info line \xC3\xA4");
    EXPECT_EQ(0u, capture.CountContaining("debug line"));
    EXPECT_EQ(1u, capture.CountContaining("info line \xC3\xA4"));
}

TEST(KLLoggingTest, TheLogDirectories)
{
    kltest::LogFileCapture capture;  // a temporary home
    const auto logging = KLLogging::SharedInstance();
    const std::wstring home = logging->HomeLogDirectory();
    const std::wstring suffix = L"/.local/state/kolmarinth/";
    ASSERT_GT(home.size(), suffix.size());
    EXPECT_EQ(suffix, home.substr(home.size() - suffix.size()));
    const std::wstring root = logging->RootLogDirectoy();
    const std::wstring rootSuffix = L"/var/log/kolmarinth/";
    ASSERT_GT(root.size(), rootSuffix.size());
    EXPECT_EQ(rootSuffix, root.substr(root.size() - rootSuffix.size()));
    EXPECT_FALSE(logging->LogDirectory().empty());
}

}  // namespace
