#include "platform/application/services/LaunchJobsRecorder.h"

#include <gtest/gtest.h>

namespace klplatform
{
namespace
{
using Request = LaunchJobsRecorder::Request;

TEST(LaunchJobsRecorderTest, RequestsFailUnlessConfiguredAndAreAllRecorded)
{
    LaunchJobsRecorder recorder;
    HelperArgumentFlags arguments;
    arguments.loadDaemon = true;
    EXPECT_FALSE(recorder.LaunchPrivilegedHelper(arguments));
    EXPECT_FALSE(recorder.WriteLaunchDaemonPropertyLists(true, false));
    EXPECT_FALSE(recorder.RemoveAuthPluginMechanism());
    EXPECT_FALSE(recorder.UnloadServiceDaemon());

    recorder.SetAnswer(Request::LaunchPrivilegedHelper, true);
    EXPECT_TRUE(recorder.LaunchPrivilegedHelper(arguments));
    EXPECT_FALSE(recorder.UnloadServiceDaemon());

    const auto records = recorder.GetRecords();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].request, Request::LaunchPrivilegedHelper);
    EXPECT_TRUE(records[0].helperArguments.loadDaemon);
    EXPECT_FALSE(records[0].answer);
    EXPECT_TRUE(records[1].launchPropertyListValue);
    EXPECT_FALSE(records[1].isHost);
    EXPECT_TRUE(records[4].answer);
    recorder.ClearRecords();
    EXPECT_TRUE(recorder.GetRecords().empty());
}

TEST(LaunchJobsRecorderTest, ProcessWideDefaultIsAFailingRecorder)
{
    SetLaunchJobs(nullptr);
    EXPECT_FALSE(GetLaunchJobs()->LaunchPrivilegedHelper(HelperArgumentFlags()));
    auto configured = std::make_shared<LaunchJobsRecorder>();
    configured->SetAnswer(Request::UnloadServiceDaemon, true);
    SetLaunchJobs(configured);
    EXPECT_TRUE(GetLaunchJobs()->UnloadServiceDaemon());
    SetLaunchJobs(nullptr);
    EXPECT_FALSE(GetLaunchJobs()->UnloadServiceDaemon());
}

}  // namespace
}  // namespace klplatform
