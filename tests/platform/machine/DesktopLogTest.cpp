#include "platform/machine/DesktopLog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace klplatform
{
namespace
{

TEST(DesktopLogTest, LinesBeforeTheSinkReachItWhenItIsInstalled)
{
    using Line = std::pair<DesktopLogLevel, std::string>;
    // Lines that other tests of the process wrote before (the audio devices
    // in use, a sound server gone) go to a sink of their own first.
    SetDesktopLogSink([](DesktopLogLevel, const std::string&) {});
    SetDesktopLogSink(nullptr);
    testing::internal::CaptureStderr();
    WriteDesktopLog(DesktopLogLevel::Info, "no tray");
    WriteDesktopLog(DesktopLogLevel::Warning, "no paste");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no tray\nno paste\n");

    std::vector<Line> logged;
    SetDesktopLogSink([&logged](DesktopLogLevel level, const std::string& message)
                      { logged.emplace_back(level, message); });
    WriteDesktopLog(DesktopLogLevel::Info, "later");
    SetDesktopLogSink(nullptr);
    EXPECT_EQ(logged, (std::vector<Line>{{DesktopLogLevel::Info, "no tray"},
                                         {DesktopLogLevel::Warning, "no paste"},
                                         {DesktopLogLevel::Info, "later"}}));
    // Each line once: a sink installed again gets nothing twice.
    std::vector<Line> again;
    SetDesktopLogSink([&again](DesktopLogLevel level, const std::string& message)
                      { again.emplace_back(level, message); });
    SetDesktopLogSink(nullptr);
    EXPECT_TRUE(again.empty());
}

}  // namespace
}  // namespace klplatform
