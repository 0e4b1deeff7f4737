/*
 * Compares the user's login name, full name and home directory with what python reads from the
 * password database for the same user id.
 */
#include "platform/user/UserInfo.h"

#include <gtest/gtest.h>

#include "tests/support/ProcessRunner.h"

namespace
{

// The account database as python's pwd module reads it for this process.
TEST(UserInfoTest, TheNamesAndHomeAreThoseOfThePasswordDatabase)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is needed";
    }
    // The full name is the part of the gecos field before its first comma.
    const auto expected = kltest::RunPython(
        "import os, pwd, sys\n"
        "entry = pwd.getpwuid(os.getuid())\n"
        "sys.stdout.write('\\n'.join([entry.pw_name, entry.pw_gecos.split(',')[0], "
        "entry.pw_dir]))\n");
    ASSERT_TRUE(expected.has_value());
    const auto user = klplatform::UserInfo::Create();
    EXPECT_EQ(*expected,
              user->UserName() + "\n" + user->FullUserName() + "\n" + user->HomeDirectory());
}

}  // namespace
