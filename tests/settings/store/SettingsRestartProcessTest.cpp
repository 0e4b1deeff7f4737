// Values set in one process are read back by the next: the peer program
// writes the user and machine domains under this test's KL_HOME, and a second
// run of it loads them afresh.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings/storage/StoragePlistOSX.h"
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

std::vector<std::string> Joined(std::vector<std::string> prefix,
                                const std::vector<std::string>& command)
{
    prefix.insert(prefix.end(), command.begin(), command.end());
    return prefix;
}

// A machine-wide settings file that this user may not read (one that a root
// run left with mode 0600) is said once, with the file and the reason, and
// its layer is empty: the settings read as they do without the file. As
// root the peer runs as "nobody", for whom root's file is unreadable.
TEST(SettingsRestartProcessTest, AnUnreadableMachineWideFileIsReportedOnceAndTakenAsEmpty)
{
    kltest::SettingsTestHome home;
    std::vector<std::string> runAs;
    if (geteuid() == 0)
    {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || kltest::RunProcess({"setpriv", "--version"}).exitStatus != 0)
        {
            GTEST_SKIP() << "no account \"nobody\" or no setpriv to run the peer as";
        }
        runAs = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                 "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
        ASSERT_EQ(kltest::RunProcess(
                      {"chown", "-R",
                       std::to_string(nobody->pw_uid) + ":" + std::to_string(nobody->pw_gid),
                       home.Path()})
                      .exitStatus,
                  0);
        if (kltest::RunProcess(Joined(runAs, {"test", "-x", KL_SETTINGS_PEER_PATH})).exitStatus !=
            0)
        {
            GTEST_SKIP() << "\"nobody\" cannot run " << KL_SETTINGS_PEER_PATH;
        }
    }
    const kltest::ProcessResult without =
        kltest::RunProcess(Joined(runAs, {KL_SETTINGS_PEER_PATH, "read"}));
    ASSERT_EQ(without.exitStatus, 0);

    const std::string machineWide =
        home.MachinePreferences(klhelper::StoragePlistOSX::kApplicationId);
    ASSERT_EQ(kltest::RunProcess({"mkdir", "-p", home.Path() + "/etc/kolmarinth"}).exitStatus, 0);
    std::ofstream(machineWide)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>LastSelectedTab</key><integer>9</integer>"
           "<key>UsageEnvironment</key><integer>5</integer></dict></plist>\n";
    ASSERT_EQ(chown(machineWide.c_str(), geteuid(), getegid()), 0);
    ASSERT_EQ(chmod(machineWide.c_str(), geteuid() == 0 ? 0600 : 0), 0);

    const kltest::ProcessResult with =
        kltest::RunProcess(Joined(runAs, {KL_SETTINGS_PEER_PATH, "read-logged"}));
    ASSERT_EQ(with.exitStatus, 0);
    EXPECT_EQ(with.output, without.output);

    std::ifstream logFile(home.Path() + "/.local/state/kolmarinth/Kolmarinth10_Logfile.log");
    std::stringstream log;
    log << logFile.rdbuf();
    std::size_t reports = 0;
    std::string line;
    while (std::getline(log, line))
    {
        if (line.find(machineWide) != std::string::npos)
        {
            ++reports;
            EXPECT_NE(line.find("cannot read " + machineWide +
                                ": Permission denied; its "
                                "settings are taken as empty"),
                      std::string::npos)
                << line;
        }
    }
    EXPECT_EQ(reports, 1u) << log.str();
}

}  // namespace
