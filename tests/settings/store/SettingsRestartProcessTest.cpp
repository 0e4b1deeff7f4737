// Values set in one process are read back by the next: the peer program
// writes the user and machine domains under this test's KL_HOME, and a second
// run of it loads them afresh.

#include <gtest/gtest.h>

#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

TEST(SettingsRestartProcessTest, UserAndMachineValuesSurviveIntoASecondProcess)
{
    kltest::SettingsTestHome home;
    const kltest::ProcessResult written =
        kltest::RunProcess({KL_SETTINGS_PEER_PATH, "write"}, kltest::ErrorOutput::Capture);
    ASSERT_EQ(written.exitStatus, 0) << written.output;

    const kltest::ProcessResult read = kltest::RunProcess({KL_SETTINGS_PEER_PATH, "read"});
    ASSERT_EQ(read.exitStatus, 0);
    EXPECT_EQ(read.output, "4\n8000\nmeeting secret\n7\n0a1b2c3d4e5f\n");
}

}  // namespace
