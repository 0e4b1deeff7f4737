#include "ipc/launch/PrivilegedHelper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "ipc/launch/LaunchAgents.h"
#include "ipc/launch/LaunchJobFiles.h"
#include "platform/application/services/LaunchJobsRecorder.h"
#include "platform/application/services/PrivilegedHelperChannel.h"
#include "platform/files/AtomicFile.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klinterprocessbase
{
namespace
{

using klplatform::HelperArgumentFlags;

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The ten options that every command line has, all NO.
const std::vector<std::string> kAllNo = {"-DeleteOverrides",
                                         "NO",
                                         "-LoadDaemon",
                                         "NO",
                                         "-StartApp",
                                         "NO",
                                         "-Wait",
                                         "NO",
                                         "-Uninstall",
                                         "NO",
                                         "-DeletePreferences",
                                         "NO",
                                         "-IsHost",
                                         "NO",
                                         "-AddAuthPluginMechanism",
                                         "NO",
                                         "-RemoveAuthPluginMechanism",
                                         "NO",
                                         "-DeleteAuthPlugin",
                                         "NO"};

TEST(HelperArgumentsTest, CommandLineListsTheOptionsInTheirFixedOrder)
{
    ASSERT_EQ(kAllNo.size(), 20u);
    EXPECT_EQ(HelperArguments().ArgumentsAsArray(), kAllNo);

    // Each fixed option answers to its own flag.
    const struct
    {
        bool HelperArgumentFlags::*flag;
        std::size_t yesAt;
    } options[] = {{&HelperArgumentFlags::deleteOverrides, 1},
                   {&HelperArgumentFlags::loadDaemon, 3},
                   {&HelperArgumentFlags::startAppAsProcess, 5},
                   {&HelperArgumentFlags::waitForServiceTermination, 7},
                   {&HelperArgumentFlags::uninstall, 9},
                   {&HelperArgumentFlags::deletePreferences, 11},
                   {&HelperArgumentFlags::host, 13},
                   {&HelperArgumentFlags::addAuthPluginMechanism, 15},
                   {&HelperArgumentFlags::removeAuthPluginMechanism, 17},
                   {&HelperArgumentFlags::deleteAuthPlugin, 19}};
    for (const auto& option : options)
    {
        SCOPED_TRACE(kAllNo[option.yesAt - 1]);
        HelperArgumentFlags flags;
        flags.*option.flag = true;
        std::vector<std::string> expected = kAllNo;
        expected[option.yesAt] = "YES";
        EXPECT_EQ(MakeHelperArguments(flags).ArgumentsAsArray(), expected);
    }

    // The "Disabled" value alone adds nothing; with the rewrite it follows
    // the bundle path.
    HelperArgumentFlags flags;
    flags.launchPropertyListValue = true;
    EXPECT_EQ(MakeHelperArguments(flags).ArgumentsAsArray(), kAllNo);
    HelperArguments arguments(flags);
    arguments.MutableFlags().updateLaunchPropertyLists = true;
    arguments.SetBundlePath("/Applications/Kolmarinth.app");
    EXPECT_EQ(arguments.ArgumentsAsArray(),
              Joined({kAllNo,
                      {"-BundlePath", "/Applications/Kolmarinth.app", "-SetPropertyList", "YES"}}));
    arguments.MutableFlags().launchPropertyListValue = false;
    EXPECT_EQ(arguments.ArgumentsAsArray().back(), "NO");
}

// Every flag distinct from its neighbours, and a path with characters that
// XML escapes.
HelperArguments PatternArguments()
{
    HelperArgumentFlags flags;
    flags.deleteOverrides = true;
    flags.launchPropertyListValue = true;
    flags.startAppAsProcess = true;
    flags.uninstall = true;
    flags.host = true;
    flags.removeAuthPluginMechanism = true;
    HelperArguments arguments(flags);
    arguments.SetBundlePath("/Applications/K & <L>.app");
    return arguments;
}

std::string RunPlistlib(const std::string& script, const std::string& path)
{
    std::optional<std::string> output = kltest::RunPython(script, {path});
    return output ? *output : std::string("(python failed)");
}

TEST(HelperArgumentsTest, KeyedArchiveRoundTripsThroughPythonsPlistlib)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    kltest::TempDir folder;
    const std::vector<std::uint8_t> archive = PatternArguments().EncodeWithCoder();
    std::ofstream(folder.File("ours.plist"), std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()),
               static_cast<std::streamsize>(archive.size()));

    // Python reads ours and writes it back changed: every flag inverted, the
    // path replaced.
    const std::string script = R"(
import json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    archive = plistlib.load(f)
print(json.dumps(archive, sort_keys=True))
changed = {key: (not value) if isinstance(value, bool) else "/opt/other.app"
           for key, value in archive.items()}
with open(sys.argv[1] + ".back", 'wb') as f:
    plistlib.dump(changed, f)
)";
    EXPECT_EQ(RunPlistlib(script, folder.File("ours.plist")),
              R"({"addAuthPluginMechanism": false, "bundlePath": "/Applications/K & <L>.app", )"
              R"("deleteAuthPlugin": false, "deleteOverrides": true, "deletePreferences": false, )"
              R"("isHost": true, "launchPropertyListValue": true, "loadDaemon": false, )"
              R"("removeAuthPluginMechanism": true, "startAppAsProcess": true, )"
              R"("uninstall": true, "updateLaunchPropertyLists": false, )"
              R"("waitForServiceTermination": false})"
              "\n");

    std::ifstream back(folder.File("ours.plist.back"), std::ios::binary);
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(back)),
                                            std::istreambuf_iterator<char>());
    const std::optional<HelperArguments> decoded = HelperArguments::InitWithCoder(written);
    ASSERT_TRUE(decoded);
    const HelperArgumentFlags& flags = decoded->Flags();
    EXPECT_FALSE(flags.deleteOverrides);
    EXPECT_TRUE(flags.updateLaunchPropertyLists);
    EXPECT_FALSE(flags.launchPropertyListValue);
    EXPECT_TRUE(flags.loadDaemon);
    EXPECT_FALSE(flags.startAppAsProcess);
    EXPECT_TRUE(flags.waitForServiceTermination);
    EXPECT_FALSE(flags.uninstall);
    EXPECT_TRUE(flags.deletePreferences);
    EXPECT_FALSE(flags.host);
    EXPECT_TRUE(flags.addAuthPluginMechanism);
    EXPECT_FALSE(flags.removeAuthPluginMechanism);
    EXPECT_TRUE(flags.deleteAuthPlugin);
    EXPECT_EQ(decoded->GetBundlePath(), "/opt/other.app");

    // Our own reader gives back what we wrote.
    EXPECT_EQ(HelperArguments::InitWithCoder(archive), PatternArguments());
}

TEST(HelperArgumentsTest, ArchivesOfTheWrongShapeAreRefused)
{
    const auto bytes = [](const std::string& text)
    { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    for (const std::string& text :
         {std::string(), std::string("not xml"), head + "<array/></plist>",
          head + "<dict><key>isHost</key><string>YES</string></dict></plist>",
          head + "<dict><key>bundlePath</key><true/></dict></plist>",
          head + "<dict><key>loadDaemon</key><true/>"})
    {
        SCOPED_TRACE(text);
        EXPECT_FALSE(HelperArguments::InitWithCoder(bytes(text)));
    }
    // Missing keys read as NO and an empty path.
    const auto empty = HelperArguments::InitWithCoder(bytes(head + "<dict/></plist>"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, HelperArguments());
}

// A helper mechanism whose state each test sets; it writes down every call.
class FakeHelperChannel : public klplatform::PrivilegedHelperChannel
{
public:
    class Connection : public klplatform::PrivilegedHelperConnection
    {
    public:
        explicit Connection(FakeHelperChannel& owner) : m_owner(owner) {}
        std::string Version() override
        {
            m_owner.calls.push_back("version");
            return m_owner.installedVersion;
        }
        bool NeedsUpdate(const std::vector<std::uint8_t>& archive) override
        {
            m_owner.calls.push_back("needsUpdate");
            m_owner.bundleUrlArchive.assign(archive.begin(), archive.end());
            return m_owner.needsUpdate;
        }
        bool RunWithArguments(const std::vector<std::uint8_t>& archive) override
        {
            m_owner.calls.push_back("run");
            m_owner.runArchive = archive;
            return m_owner.runSucceeds;
        }
        void Terminate() override { m_owner.calls.push_back("terminate"); }

    private:
        FakeHelperChannel& m_owner;
    };

    std::shared_ptr<klplatform::PrivilegedHelperConnection> Connect(
        const std::string& label) override
    {
        calls.push_back("connect " + label);
        return installed ? std::make_shared<Connection>(*this) : nullptr;
    }
    int AcquireInstallRight() override
    {
        calls.push_back("acquire");
        return rightStatus;
    }
    bool RemoveJob(const std::string& label, std::string& error) override
    {
        calls.push_back("remove " + label);
        error = "no such job";
        return removeSucceeds;
    }
    bool InstallJob(const std::string& label, std::string& error) override
    {
        calls.push_back("install " + label);
        if (!installSucceeds)
        {
            error = "signature mismatch";
            return false;
        }
        installed = true;
        installedVersion = "10.0.1";
        needsUpdate = false;
        return true;
    }
    void ReleaseInstallRight() override { calls.push_back("release"); }

    bool installed = true;
    std::string installedVersion = "10.0.1";
    bool needsUpdate = false;
    int rightStatus = 0;
    bool removeSucceeds = true;
    bool installSucceeds = true;
    bool runSucceeds = true;
    std::vector<std::string> calls;
    std::string bundleUrlArchive;
    std::vector<std::uint8_t> runArchive;
};

class BlessedHelperTest : public ::testing::Test
{
protected:
    bool Run(const HelperArguments& arguments)
    {
        BlessedHelper helper(m_channel, OwnBundle{"/Applications/Kolmarinth.app", "10.0.1"});
        return helper.RunBlessedHelperWithArguments(arguments, [this] { ++m_successes; });
    }

    std::shared_ptr<FakeHelperChannel> m_channel = std::make_shared<FakeHelperChannel>();
    int m_successes = 0;
};

const std::vector<std::string> kReinstall = {"acquire", "remove com.kolmarinth.Helper",
                                             "install com.kolmarinth.Helper", "release",
                                             "connect com.kolmarinth.Helper"};

TEST_F(BlessedHelperTest, AnInstalledHelperOfThisVersionRunsWithTheOwnBundlePath)
{
    HelperArguments arguments = PatternArguments();
    ASSERT_TRUE(Run(arguments));
    EXPECT_EQ(m_successes, 1);
    EXPECT_EQ(m_channel->calls,
              (std::vector<std::string>{"connect com.kolmarinth.Helper", "version", "needsUpdate",
                                        "run", "terminate"}));
    EXPECT_NE(m_channel->bundleUrlArchive.find("file:///Applications/Kolmarinth.app/"),
              std::string::npos);
    const auto sent = HelperArguments::InitWithCoder(m_channel->runArchive);
    ASSERT_TRUE(sent);
    arguments.SetBundlePath("/Applications/Kolmarinth.app");
    EXPECT_EQ(*sent, arguments);
}

TEST_F(BlessedHelperTest, HelperIsInstalledAgainWhenMissingOfAnotherVersionOrAskingForAnUpdate)
{
    const struct
    {
        const char* name;
        bool installed;
        const char* version;
        bool needsUpdate;
        std::vector<std::string> lookUp;
    } cases[] = {
        {"missing", false, "", false, {"connect com.kolmarinth.Helper"}},
        {"older", true, "9.0.0", false, {"connect com.kolmarinth.Helper", "version"}},
        {"same version asking for an update",
         true,
         "10.0.1",
         true,
         {"connect com.kolmarinth.Helper", "version", "needsUpdate"}},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        m_channel = std::make_shared<FakeHelperChannel>();
        m_channel->installed = entry.installed;
        m_channel->installedVersion = entry.version;
        m_channel->needsUpdate = entry.needsUpdate;
        EXPECT_TRUE(Run(HelperArguments()));
        EXPECT_EQ(m_channel->calls, Joined({entry.lookUp, kReinstall, {"run", "terminate"}}));
    }
}

TEST_F(BlessedHelperTest, OnlyAYesIsSuccessAndEveryFailureIsLogged)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);

    m_channel->runSucceeds = false;
    EXPECT_FALSE(Run(HelperArguments()));
    EXPECT_EQ(m_channel->calls.back(), "terminate");
    EXPECT_EQ(m_successes, 0);

    // No right: nothing is removed or installed, nothing runs.
    m_channel = std::make_shared<FakeHelperChannel>();
    m_channel->installed = false;
    m_channel->rightStatus = -60006;
    EXPECT_FALSE(Run(HelperArguments()));
    EXPECT_EQ(m_channel->calls,
              (std::vector<std::string>{"connect com.kolmarinth.Helper", "acquire"}));
    EXPECT_TRUE(log.Contains("BlessedHelper: unable to create authorization -60006"));
    EXPECT_TRUE(log.Contains("Installed helper version: (null); own bundle version: 10.0.1"));

    // A failed removal goes on; a failed installation leaves no helper.
    m_channel = std::make_shared<FakeHelperChannel>();
    m_channel->installed = false;
    m_channel->removeSucceeds = false;
    m_channel->installSucceeds = false;
    EXPECT_FALSE(Run(HelperArguments()));
    EXPECT_EQ(m_channel->calls, Joined({{"connect com.kolmarinth.Helper"}, kReinstall}));
    EXPECT_TRUE(log.Contains("BlessedHelper: unable to remove old helper: no such job"));
    EXPECT_TRUE(log.Contains("BlessedHelper: unable to bless helper: signature mismatch"));
    EXPECT_EQ(m_successes, 0);
}

TEST(PrivilegedHelperTest, ThisPlatformHasNoHelperSoPrivilegedRunsFailLoudly)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    klplatform::SetPrivilegedHelperChannel(nullptr);
    HelperArgumentFlags flags;
    flags.loadDaemon = true;
    bool succeeded = false;
    EXPECT_FALSE(
        LaunchPrivilegedHelperWithArguments(MakeHelperArguments(flags), [&] { succeeded = true; }));
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(log.Contains("BlessedHelper: unable to create authorization -60008"));
}

// The settings-driven run loads both launch agents after the helper
// succeeded; the start-up's run and a failed one load nothing.
TEST(PrivilegedHelperTest, LaunchAgentsAreLoadedOnlyAfterASuccessThatAsksForThem)
{
    using Recorder = klplatform::LaunchJobsRecorder;
    const auto jobs = std::make_shared<Recorder>();
    jobs->SetAnswer(Recorder::Request::LoadLaunchAgent, true);
    klplatform::SetLaunchJobs(jobs);
    const auto channel = std::make_shared<FakeHelperChannel>();
    channel->installedVersion = OwnBundle::OfThisProcess().shortVersion;
    klplatform::SetPrivilegedHelperChannel(channel);

    const struct
    {
        bool helperSucceeds;
        bool loadAgents;
        std::size_t loads;
    } cases[] = {{true, true, 2}, {true, false, 0}, {false, true, 0}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.helperSucceeds << entry.loadAgents);
        jobs->ClearRecords();
        channel->runSucceeds = entry.helperSucceeds;
        EXPECT_EQ(LaunchPrivilegedHelper(HelperArguments(), entry.loadAgents),
                  entry.helperSucceeds);
        const auto records = jobs->GetRecords();
        ASSERT_EQ(records.size(), entry.loads);
        if (entry.loads == 2)
        {
            EXPECT_EQ(records[0].propertyListPath, kDesktopLaunchAgentPath);
            EXPECT_EQ(records[1].propertyListPath, kGuiLaunchAgentPath);
        }
    }
    klplatform::SetPrivilegedHelperChannel(nullptr);
    klplatform::SetLaunchJobs(nullptr);
}

class UnprivilegedHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(klplatform::CreateDirectories(m_programs.File("Helpers"), 0755), 0);
        SetInstallLayout(InstallLayout{m_programs.Path(), m_programs.Path()});
    }
    void TearDown() override { SetInstallLayout(std::nullopt); }

    kltest::TempDir m_programs;
};

TEST_F(UnprivilegedHelperTest, StartsTheHelperOfTheInstallLayoutWithTheCommandLine)
{
    const std::string helper = m_programs.File("Helpers/Helper");
    ASSERT_EQ(::symlink(KL_ARGV_WRITER_PATH, helper.c_str()), 0);
    HelperArgumentFlags flags;
    flags.startAppAsProcess = true;
    flags.waitForServiceTermination = true;
    ASSERT_TRUE(LaunchHelperWithArguments(MakeHelperArguments(flags)));

    const std::string written = m_programs.File("Helpers/argv.txt");
    ASSERT_TRUE(kltest::WaitUntil([&] { return ::access(written.c_str(), F_OK) == 0; }));
    std::ifstream file(written);
    std::vector<std::string> argv;
    for (std::string line; std::getline(file, line);)
    {
        argv.push_back(line);
    }
    std::vector<std::string> expected = Joined({{helper}, kAllNo});
    expected[6] = "YES";  // -StartApp
    expected[8] = "YES";  // -Wait
    EXPECT_EQ(argv, expected);
}

TEST_F(UnprivilegedHelperTest, AMissingHelperIsLoggedAndNothingStarts)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    EXPECT_FALSE(LaunchHelperWithArguments(HelperArguments()));
    EXPECT_TRUE(log.Contains("Helper not found on Path: " + m_programs.File("Helpers/Helper")));
}

}  // namespace
}  // namespace klinterprocessbase
