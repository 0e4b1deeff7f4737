#include <gtest/gtest.h>

#include <map>

#include "codec/recording/AutoRecordingSettings.h"
#include "core/identity/ProductEdition.h"
#include "fuzz/FuzzMemoryStorage.h"
#include "settings/storage/ProcessSituation.h"
#include "settings/storage/StoragePlistOSX.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{

// Numbers and texts in memory; everything else as the fuzz storage.
class RecordingStorage : public klfuzz::MemoryStorage
{
public:
    std::int32_t GetInt(const std::wstring& key) override
    {
        const auto found = ints.find(key);
        if (found == ints.end())
        {
            throw klhelper::CEntryNotFoundException(key);
        }
        return found->second;
    }
    std::wstring GetString(const std::wstring& key) override
    {
        const auto found = texts.find(key);
        if (found == texts.end())
        {
            throw klhelper::CEntryNotFoundException(key);
        }
        return found->second;
    }

    std::map<std::wstring, std::int32_t> ints;
    std::map<std::wstring, std::wstring> texts;
};

class AutoRecordingSettingsTest : public ::testing::Test
{
protected:
    void TearDown() override { klhelper::SetEdition(m_edition); }

    std::uint32_t m_edition = klhelper::GetEdition();
};

TEST_F(AutoRecordingSettingsTest, IncomingRemoteControlRecordingFollowsTheMachineStorage)
{
    klhelper::SetEdition(1);
    struct Case
    {
        const char* name;
        std::map<std::wstring, std::int32_t> ints;
        std::map<std::wstring, std::wstring> texts;
        bool enabled;
        bool confirm;
        std::wstring path;
        const char* logged;  // null: nothing said about being enabled
    };
    const Case cases[] = {
        {"all set",
         {{L"AutoRecord_IncomingRemoteControl_Enabled", 1},
          {L"AutoRecord_IncomingRemoteControl_Confirm", 1}},
         {{L"AutoRecord_IncomingRemoteControl_StoragePath", L"/rec"}},
         true,
         true,
         L"/rec",
         "... and confirmation is required"},
        {"confirm key missing",
         {{L"AutoRecord_IncomingRemoteControl_Enabled", 1}},
         {{L"AutoRecord_IncomingRemoteControl_StoragePath", L"/rec"}},
         true,
         false,
         L"/rec",
         "Storage-Key for auto recording is not set"},
        {"path missing",
         {{L"AutoRecord_IncomingRemoteControl_Enabled", 1}},
         {},
         true,
         false,
         L"",
         "Auto recording is enabled"},
        {"nothing stored", {}, {}, false, false, L"", "is not set"},
        {"disabled",
         {{L"AutoRecord_IncomingRemoteControl_Enabled", 0},
          {L"AutoRecord_IncomingRemoteControl_Confirm", 1}},
         {{L"AutoRecord_IncomingRemoteControl_StoragePath", L"/rec"}},
         false,
         true,
         L"/rec",
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelVerbose);
        auto storage = std::make_shared<RecordingStorage>();
        storage->ints = c.ints;
        storage->texts = c.texts;
        bool confirm = true;
        std::wstring path = L"old";
        EXPECT_EQ(AutoRecordingSettings::RemoteControl::IsEnabledForIncoming(
                      confirm, path, [storage] { return storage; }),
                  c.enabled);
        EXPECT_EQ(confirm, c.confirm);
        EXPECT_EQ(path, c.path);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        else
        {
            EXPECT_FALSE(log.Contains("Auto recording is enabled"));
        }
    }
    kltest::LogFileCapture log;
    bool confirm = true;
    std::wstring path = L"old";
    EXPECT_FALSE(AutoRecordingSettings::RemoteControl::IsEnabledForIncoming(
        confirm, path, [] { return std::shared_ptr<klhelper::StorageInterface>(); }));
    EXPECT_TRUE(log.Contains("CreateSystemWideStorageInterface returned no StorageInterface"));
    EXPECT_TRUE(path.empty());
}

TEST_F(AutoRecordingSettingsTest, TheSupportEditionAnswersFalseWithoutTouchingStorage)
{
    for (const std::uint32_t module : {2u, 3u, 5u, 6u, 10u, 11u})
    {
        klhelper::SetEdition(module);
        bool touched = false;
        bool confirm = true;
        std::wstring path = L"old";
        EXPECT_FALSE(AutoRecordingSettings::RemoteControl::IsEnabledForIncoming(
            confirm, path,
            [&touched]
            {
                touched = true;
                return std::make_shared<RecordingStorage>();
            }));
        EXPECT_FALSE(touched) << module;
        EXPECT_FALSE(confirm);
        EXPECT_TRUE(path.empty());
    }
}

TEST_F(AutoRecordingSettingsTest, PresentationsAreRecordedOnlyWhenTheSettingSaysSo)
{
    std::wstring directory = L"old";
    AutoRecordingSettings::Presentation::Settings settings{[] { return false; },
                                                           [] { return L"/talks"; }};
    EXPECT_FALSE(AutoRecordingSettings::Presentation::IsEnabled(directory, settings));
    EXPECT_TRUE(directory.empty());
    settings.autorecordPresentation = [] { return true; };
    EXPECT_TRUE(AutoRecordingSettings::Presentation::IsEnabled(directory, settings));
    EXPECT_EQ(directory, L"/talks");
}

TEST_F(AutoRecordingSettingsTest, IncomingRecordingReadsTheServicesMachineSettings)
{
    kltest::SettingsTestHome home;
    klhelper::ProcessSituation::OverrideRoot(true);
    const auto service = klhelper::StoragePlistOSX::CreateStorage(1);
    service->SetInt(L"AutoRecord_IncomingRemoteControl_Enabled", 1);
    service->SetString(L"AutoRecord_IncomingRemoteControl_StoragePath", L"/srv/recordings");
    service->SetInt(L"AutoRecord_IncomingRemoteControl_Confirm", 1);
    ASSERT_TRUE(service->Synchronize());
    klhelper::ProcessSituation::OverrideRoot(false);

    klhelper::SetEdition(1);
    bool confirm = false;
    std::wstring path;
    EXPECT_TRUE(AutoRecordingSettings::RemoteControl::IsEnabledForIncoming(confirm, path));
    EXPECT_TRUE(confirm);
    EXPECT_EQ(path, L"/srv/recordings");
    // The support edition never looks.
    klhelper::SetEdition(2);
    EXPECT_FALSE(AutoRecordingSettings::RemoteControl::IsEnabledForIncoming(confirm, path));
    EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace klshared
