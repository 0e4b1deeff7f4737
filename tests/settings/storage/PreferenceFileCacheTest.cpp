#include "settings/storage/PreferenceFileCache.h"

#include <gtest/gtest.h>

#include <chrono>

#include "settings/classes/MachineSettings.h"
#include "settings/storage/PreferenceDomain.h"
#include "settings/storage/StoragePlistBase.h"
#include "settings/storage/StoragePlistOSX.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klhelper
{
namespace
{

// A clock an hour ahead: every file counts as settled, as it does once its
// last change is a few seconds old.
std::int64_t AnHourFromNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           3600;
}

// Writes the dictionary given as a python expression to the file as another
// process would; "replace" renames a new file over it, "rewrite" writes the
// same file in place.
bool WriteAsAnotherProcess(const std::string& path, const std::string& dictionary,
                           const char* how = "replace")
{
    const auto result = kltest::RunPython(R"(
import plistlib, sys, os
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
data = plistlib.dumps(eval(sys.argv[2]))
if sys.argv[3] == 'replace':
    with open(sys.argv[1] + '.new', 'wb') as f:
        f.write(data)
    os.replace(sys.argv[1] + '.new', sys.argv[1])
else:
    with open(sys.argv[1], 'r+b') as f:
        f.write(data)
        f.truncate()
print('ok')
)",
                                          {path, dictionary, how});
    return result.value_or("") == "ok\n";
}

class PreferenceFileCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!kltest::PythonAvailable())
        {
            GTEST_SKIP() << "python3 is not available";
        }
    }
    void TearDown() override { PreferenceFileCache::SetClock(nullptr); }

    kltest::SettingsTestHome m_home;
};

TEST_F(PreferenceFileCacheTest, LoadingTheSettingsParsesEachPreferenceFileOnce)
{
    const std::string user = m_home.UserPreferences(StoragePlistOSX::kApplicationId);
    const std::string machine = m_home.UserPreferences(StoragePlistOSX::kMachineApplicationId);
    ASSERT_TRUE(WriteAsAnotherProcess(user, "{'LastSelectedTab': 4, 'Other': 'x'}"));
    ASSERT_TRUE(WriteAsAnotherProcess(machine, "{'UsageEnvironment': 7, 'Other': 'y'}"));
    PreferenceFileCache::SetClock(&AnHourFromNow);

    kltest::TestUserSettings userSettings;
    ASSERT_TRUE(userSettings.LoadUserSettings());
    klnetwork::MachineSettings machineSettings;
    ASSERT_TRUE(machineSettings.LoadMachineSettings(0, 0));

    EXPECT_EQ(userSettings.GetInt(L"LastSelectedTab"), 4);
    EXPECT_EQ(machineSettings.GetInt(L"UsageEnvironment"), 7);
    // Loading writes a few values to the machine domain; what this process
    // wrote it does not parse again.
    EXPECT_EQ(PreferenceFileCache::CountsFor(user).parses, 1u);
    EXPECT_EQ(PreferenceFileCache::CountsFor(user).reads, 1u);
    EXPECT_EQ(PreferenceFileCache::CountsFor(machine).parses, 1u);
}

TEST_F(PreferenceFileCacheTest, ChangesByAnotherProcessAreSeenAtTheNextRead)
{
    PreferenceFileCache::SetClock(&AnHourFromNow);
    StoragePlistBase storage("com.example.cache", PreferenceUserScope::CurrentUser,
                             PreferenceHostScope::AnyHost);
    const std::string path = storage.GetDomain().GetFilePath();
    ASSERT_TRUE(WriteAsAnotherProcess(path, "{'A': 1}"));
    EXPECT_EQ(storage.GetInt(L"A"), 1);
    EXPECT_EQ(storage.GetInt(L"A"), 1);

    // The same size, written in place: the times tell.
    ASSERT_TRUE(WriteAsAnotherProcess(path, "{'A': 2}", "rewrite"));
    EXPECT_EQ(storage.GetInt(L"A"), 2);
    ASSERT_TRUE(WriteAsAnotherProcess(path, "{'A': 3}"));
    EXPECT_EQ(storage.GetInt(L"A"), 3);
    EXPECT_EQ(PreferenceFileCache::CountsFor(path).parses, 3u);

    // A write of this process starts from what the other one wrote last.
    ASSERT_TRUE(WriteAsAnotherProcess(path, "{'A': 3, 'C': 5}"));
    storage.SetInt(L"B", 4);
    EXPECT_EQ(storage.GetInt(L"C"), 5);
    EXPECT_EQ(PreferenceDomain("com.example.cache", PreferenceUserScope::CurrentUser,
                               PreferenceHostScope::AnyHost)
                  .CopyKeyList(),
              (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(PreferenceFileCache::CountsFor(path).parses, 4u) << "own writes are not parsed";
}

// A change in the same tick of the file system's clock keeps the times, so a
// recently changed file is read again on every lookup and parsed only when
// its bytes changed.
TEST_F(PreferenceFileCacheTest, RecentlyChangedFileIsComparedByItsBytes)
{
    StoragePlistBase storage("com.example.recent", PreferenceUserScope::CurrentUser,
                             PreferenceHostScope::AnyHost);
    const std::string path = storage.GetDomain().GetFilePath();
    ASSERT_TRUE(WriteAsAnotherProcess(path, "{'A': 1}"));
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(storage.GetInt(L"A"), 1);
    }
    ASSERT_TRUE(WriteAsAnotherProcess(path, "{'A': 2}", "rewrite"));
    EXPECT_EQ(storage.GetInt(L"A"), 2);
    const PreferenceFileCache::Counts counts = PreferenceFileCache::CountsFor(path);
    EXPECT_EQ(counts.reads, 6u);
    EXPECT_EQ(counts.parses, 2u);
}

}  // namespace
}  // namespace klhelper
