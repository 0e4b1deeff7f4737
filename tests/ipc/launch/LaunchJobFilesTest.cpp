#include "ipc/launch/LaunchJobFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ipc/launch/LaunchAgents.h"
#include "platform/files/AtomicFile.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace klinterprocessbase
{
namespace
{

// The three job files as python's plistlib reads them, one JSON object per
// line in the order daemon, desktop, interface.
std::string ReadWithPlistlib(const std::vector<std::string>& files)
{
    std::vector<std::string> argv{"python3", "-c",
                                  "import json, plistlib, sys\n"
                                  "for path in sys.argv[1:]:\n"
                                  "    with open(path, 'rb') as f:\n"
                                  "        print(json.dumps(plistlib.load(f), sort_keys=True))\n"};
    argv.insert(argv.end(), files.begin(), files.end());
    std::string output;
    int status = -1;
    int error = 0;
    EXPECT_TRUE(klplatform::RunAndCaptureOutput(argv, output, status, error));
    EXPECT_EQ(status, 0) << output;
    return output;
}

class LaunchJobFilesTest : public ::testing::Test
{
protected:
    static void MakeJobFolders(const std::string& root)
    {
        for (const char* folder : {"/Library/LaunchDaemons", "/Library/LaunchAgents"})
        {
            ASSERT_EQ(klplatform::CreateDirectories(root + folder, 0755), 0);
        }
    }

    void SetUp() override
    {
        MakeJobFolders(m_root.Path());
        ASSERT_EQ(klplatform::CreateDirectories(m_programs.File("Helpers"), 0755), 0);
        for (const char* program : {kServiceProgram, kDesktopProgram, kGuiProgram, kHostGuiProgram})
        {
            std::ofstream(m_programs.File(program)) << "#!/bin/sh\n";
        }
        SetInstallLayout(InstallLayout{m_root.Path(), m_programs.Path()});
    }
    void TearDown() override { SetInstallLayout(std::nullopt); }

    std::vector<std::string> JobFiles() const { return JobFilesUnder(m_root.Path()); }
    static std::vector<std::string> JobFilesUnder(const std::string& root)
    {
        return {root + kServiceDaemonPath, root + kDesktopLaunchAgentPath,
                root + kGuiLaunchAgentPath};
    }

    std::string Expected(bool disabled, bool isHost) const
    {
        const std::string folder = m_programs.Path();
        const std::string off = disabled ? "true" : "false";
        const std::string module = isHost ? "Host" : "Full";
        const std::string gui = isHost ? kHostGuiProgram : kGuiProgram;
        const std::string common = "\"Disabled\": " + off + ", \"KeepAlive\": true, ";
        return "{" + common + "\"Label\": \"com.kolmarinth.service\", \"ProgramArguments\": [\"" +
               folder + "/Kolmarinth_Service\", \"-Module\", \"" + module +
               "\"], \"RunAtLoad\": true, \"WorkingDirectory\": \"" + folder + "\"}\n" + "{" +
               common +
               "\"Label\": \"com.kolmarinth.desktop\", \"LimitLoadToSessionType\": "
               "[\"LoginWindow\", \"Aqua\"], \"ProgramArguments\": [\"" +
               folder + "/Helpers/Kolmarinth_Desktop\", \"-RunAsAgent\", \"YES\", \"-Module\", \"" +
               module + "\"], \"RunAtLoad\": true, \"WorkingDirectory\": \"" + folder +
               "/Helpers\"}\n" + "{" + common +
               "\"Label\": \"com.kolmarinth.kolmarinth\", \"LimitLoadToSessionType\": [\"Aqua\"], "
               "\"ProgramArguments\": [\"" +
               folder + "/" + gui + "\", \"-RunAsAgent\", \"YES\"], \"RunAtLoad\": true, " +
               "\"WorkingDirectory\": \"" + folder + "\"}\n";
    }

    kltest::TempDir m_root;
    kltest::TempDir m_programs;
};

TEST_F(LaunchJobFilesTest, TheThreeJobsReadBackWithPlistlib)
{
    // Each combination of the flags into a root of its own, read back in one
    // run of python.
    const std::pair<bool, bool> variants[] = {
        {false, false}, {true, false}, {false, true}, {true, true}};
    std::vector<std::unique_ptr<kltest::TempDir>> roots;
    std::vector<std::string> files;
    std::string expected;
    for (const auto& [disabled, isHost] : variants)
    {
        roots.push_back(std::make_unique<kltest::TempDir>());
        MakeJobFolders(roots.back()->Path());
        SetInstallLayout(InstallLayout{roots.back()->Path(), m_programs.Path()});
        EXPECT_TRUE(WriteLaunchDaemonPropertyLists(disabled, isHost));
        const auto written = JobFilesUnder(roots.back()->Path());
        files.insert(files.end(), written.begin(), written.end());
        expected += Expected(disabled, isHost);
    }
    EXPECT_EQ(ReadWithPlistlib(files), expected);
}

TEST_F(LaunchJobFilesTest, JobFilesAreWellFormedXmlOwnedByRoot)
{
    ASSERT_TRUE(WriteLaunchDaemonPropertyLists(false, false));
    std::vector<std::string> argv{"xmllint", "--noout"};
    const auto files = JobFiles();
    argv.insert(argv.end(), files.begin(), files.end());
    std::string output;
    int status = -1;
    int error = 0;
    ASSERT_TRUE(klplatform::RunAndCaptureOutput(argv, output, status, error,
                                                klplatform::ChildErrorOutput::Capture));
    EXPECT_EQ(status, 0) << output;
    for (const std::string& file : files)
    {
        struct stat info
        {
        };
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u) << file;
        if (::getuid() == 0)
        {
            EXPECT_EQ(info.st_uid, 0u);
            EXPECT_EQ(info.st_gid, 0u);
        }
    }
}

TEST_F(LaunchJobFilesTest, AMissingProgramKeepsTheOldFileAndReportsFailure)
{
    ASSERT_TRUE(WriteLaunchDaemonPropertyLists(false, false));
    const std::string desktop = m_root.Path() + kDesktopLaunchAgentPath;
    std::string before;
    ASSERT_EQ(klplatform::ReadWholeFile(desktop, before), 0);
    ASSERT_EQ(klplatform::RemoveFile(m_programs.File(kDesktopProgram)), 0);

    kltest::LogFileCapture log(klhelper::LogLevelError);
    EXPECT_FALSE(WriteLaunchDaemonPropertyLists(true, false));
    EXPECT_TRUE(
        log.Contains("-[NSBundle(LaunchDaemon) desktopLaunchdPropertyList:isHost:]: "
                     "desktopPath not found"));
    std::string after;
    ASSERT_EQ(klplatform::ReadWholeFile(desktop, after), 0);
    EXPECT_EQ(after, before);
    // The others were rewritten with the new flag.
    EXPECT_NE(ReadWithPlistlib({m_root.Path() + kGuiLaunchAgentPath}).find("\"Disabled\": true"),
              std::string::npos);
}

TEST_F(LaunchJobFilesTest, WithoutItsFolderAJobFileIsNotWritten)
{
    SetInstallLayout(InstallLayout{m_root.File("nowhere"), m_programs.Path()});
    EXPECT_FALSE(WriteLaunchDaemonPropertyLists(false, false));
}

}  // namespace
}  // namespace klinterprocessbase
