#include "settings/store/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <boost/signals2/connection.hpp>

#include "core/identity/ProductEdition.h"
#include "core/logging/CLogging.h"
#include "core/wire/BCommand.h"
#include "crypto/deployment/DeploymentDefaults.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/PropertyHandler.h"
#include "settings/store/SettingsDomainBase.h"
#include "settings/store/SettingsKeys.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/SettingsTestHome.h"

namespace klhelper
{
namespace
{

// A settings class as the real ones are built: the facade plus own keys.
class TestSettings : public Settings
{
public:
    explicit TestSettings(const PropertyFlags& kind) : Settings(kind, {})
    {
        RegisterProperty(L"Ordinary", 0, 0x20000012, ValueTypeInt);
        RegisterProperty(L"Text", L"default", 0x40000012, ValueTypeString);
        RegisterProperty(L"Customized", 0, 0x40000112, ValueTypeInt);
        RegisterProperty(L"WhenPresent", 0, 0x40002012, ValueTypeInt);
        RegisterProperty(L"NeverLoaded", 0, 0x40000152, ValueTypeInt);
        RegisterProperty(L"NeverWritten", 0, 0x40000132, ValueTypeInt);
        RegisterProperty(L"Excluded", 0, 0x40000092, ValueTypeInt);
        RegisterProperty(L"MachineOnly", 0, 0x40000101, ValueTypeInt);
        RegisterProperty(L"Group\\Nested", false, 0x40000012, ValueTypeBool);
        RegisterProperty(L"Password", L"", 0x40000112, 0x108);
        RegisterProperty(L"Numbers", std::vector<int>{1}, 0x40000012, ValueTypeIntVector);
        RegisterProperty(L"Ratio", 0.5, 0x40000012, ValueTypeDouble);
        RegisterProperty(L"Big", std::int64_t{0}, 0x40000012, ValueTypeInt64);
    }
};

std::shared_ptr<TestSettings> LoadedUserSettings()
{
    auto settings = std::make_shared<TestSettings>(kUserSettingsKind);
    settings->LoadFromStorage(CreateSettingsStorage(2, false), PropertyFlags());
    return settings;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class SettingsTest : public ::testing::Test
{
protected:
    kltest::SettingsTestHome m_home;
};

TEST_F(SettingsTest, BaseKeysHaveTheirDefaultsAndFeedTheCaches)
{
    TestSettings settings(kUserSettingsKind);
    EXPECT_EQ(settings.GetInt(L"IPC_Port_Service"), 5939);
    EXPECT_EQ(settings.GetInt(L"Proxy_Type"), 1);
    EXPECT_TRUE(settings.GetBool(L"Logging"));
    EXPECT_EQ(settings.GetInt(L"MaxLogFileSize"), 1);
    EXPECT_TRUE(settings.IsPropertyRegistered(L"AddOnChannels"));
    EXPECT_EQ(settings.GetInt(L"AddOnChannels"), 0);
    EXPECT_EQ(settings.GetString(L"Log_Directory"), CLogging::Instance().GetLogDirectory());
    for (const wchar_t* key :
         {BaseSettingsKeys::ClientIC, BaseSettingsKeys::SharedMemoryIPCFallback,
          BaseSettingsKeys::MIDForceUpdate})
    {
        EXPECT_TRUE(settings.IsPropertyRegistered(key)) << key;
    }
    EXPECT_EQ(settings.GetClientID(), 0);
    EXPECT_EQ(settings.GetVersion(), L"");
    settings.SetProperty(L"ClientID", 123456789, false, ChangedByUser);
    settings.SetProperty(L"Version", L"10.0.41404 PH", false, ChangedByUser);
    EXPECT_EQ(settings.GetClientID(), 123456789);
    EXPECT_EQ(settings.GetVersion(), L"10.0.41404 PH");
    settings.SetProperty(L"Ordinary", -1, false, ChangedByUser);
    EXPECT_EQ(settings.GetUInt(L"Ordinary"), 0xFFFFFFFFu);
    EXPECT_EQ(settings.GetInt(L"Text"), 0);
    EXPECT_FALSE(settings.GetBool(L"Ordinary"));
    EXPECT_EQ(settings.GetInt64(L"Ordinary"), 0);
    EXPECT_EQ(settings.GetSettingsTypeName(), L"UserSettings");
    EXPECT_EQ(TestSettings(kMachineSettingsKind).GetSettingsTypeName(), L"MachineSettings");
    EXPECT_EQ(TestSettings(PropertyFlags(4, 0)).GetSettingsTypeName(), L"UnknownSettings");
}

TEST_F(SettingsTest, ChangeHandlersRunSynchronouslyWithThePreviousValue)
{
    TestSettings settings(kUserSettingsKind);
    std::vector<std::wstring> calls;
    settings.ConnectIntChanged(L"Ordinary",
                               [&](const std::wstring& key, int previous)
                               {
                                   calls.push_back(key + L" int " + std::to_wstring(previous) +
                                                   L" now " +
                                                   std::to_wstring(settings.GetInt(key)));
                               });
    settings.ConnectValueChanged(
        L"Ordinary", [&](const std::wstring&, const PropertyValue& previous)
        { calls.push_back(L"value " + std::to_wstring(boost::get<int>(previous))); });
    // Only the first typed signal with slots counts: the bool slot never runs.
    settings.ConnectBoolChanged(L"Ordinary",
                                [&](const std::wstring&, bool) { calls.push_back(L"bool"); });
    settings.SetProperty(L"Ordinary", 5, false, ChangedByUser);
    settings.SetProperty(L"Ordinary", 5, false, ChangedByUser);
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"Ordinary int 0 now 5", L"value 0",
                                                L"Ordinary int 5 now 5", L"value 5"}));

    bool called = false;
    settings.ConnectIntChanged(L"Unregistered", [&](const std::wstring&, int) { called = true; });
    settings.RegisterProperty(L"Unregistered", 0, 0x40000012, ValueTypeInt);
    settings.SetProperty(L"Unregistered", 1, false, ChangedByUser);
    EXPECT_FALSE(called);

    settings.RegisterProperty(L"Ordinary", 7, 0x20000012, ValueTypeInt);
    calls.clear();
    settings.SetProperty(L"Ordinary", 8, false, ChangedByUser);
    EXPECT_TRUE(calls.empty());
}

TEST_F(SettingsTest, ModifySetFunctionsCorrectOrLetThroughTheValue)
{
    auto settings = LoadedUserSettings();
    int signals = 0;
    settings->ConnectIntChanged(L"Ordinary", [&](const std::wstring&, int) { ++signals; });
    auto correcting = settings->ConnectModifySetFunction(
        L"Ordinary",
        [](const std::wstring& key, const PropertyValue& value, const SetContinuation& set)
        {
            if (boost::get<int>(value) > 100)
            {
                set(key, 100);
                return false;
            }
            return true;
        });
    settings->SetProperty(L"Ordinary", 500, false, ChangedByUser);
    EXPECT_EQ(settings->GetInt(L"Ordinary"), 100);
    EXPECT_EQ(signals, 0);
    EXPECT_EQ(CreateSettingsStorage(2, false)->GetInt(L"Ordinary"), 100);
    settings->SetProperty(L"Ordinary", 42, false, ChangedByUser);
    EXPECT_EQ(settings->GetInt(L"Ordinary"), 42);
    EXPECT_EQ(signals, 1);
    correcting.disconnect();
}

TEST_F(SettingsTest, EnforcedKeysRefuseSets)
{
    TestSettings settings(kUserSettingsKind);
    auto enforced =
        std::make_shared<SettingsDomainBase>(Enforced, "Policy", 1, SettingsDomainUUID{});
    enforced->SetValue(L"Ordinary", 9);
    settings.GetPropertyHandler()->AddEnforcedDomain(enforced);
    EXPECT_TRUE(settings.HasEnforcedDomains());
    EXPECT_TRUE(settings.IsEnforced(L"Ordinary"));
    bool called = false;
    settings.ConnectIntChanged(L"Ordinary", [&](const std::wstring&, int) { called = true; });
    settings.SetProperty(L"Ordinary", 1, false, ChangedByUser);
    EXPECT_EQ(settings.GetInt(L"Ordinary"), 9);
    EXPECT_FALSE(called);
    EXPECT_FALSE(settings.IsEnforced(L"Text"));
}

TEST_F(SettingsTest, SettingsCommandApplies)
{
    TestSettings settings(kUserSettingsKind);
    BCommand command(3, 1, nullptr);
    command.AddParam(1, std::wstring(L"Text"));
    command.AddParamAny(2, PropertyValue(L"from another process"), 5);
    settings.SetPropertyFromCommand(command);
    EXPECT_EQ(settings.GetString(L"Text"), L"from another process");
    EXPECT_EQ(settings.GetPropertyHandler()->GetPersistentDomain()->GetChangedBy(L"Text"),
              ChangedByLogic);

    BCommand noKey(3, 1, nullptr);
    noKey.AddParam(1, std::wstring());
    noKey.AddParamAny(2, PropertyValue(L"ignored"), 5);
    settings.SetPropertyFromCommand(noKey);
    BCommand wrongKind(3, 1, nullptr);
    wrongKind.AddParam(1, std::wstring(L"Ordinary"));
    wrongKind.AddParamAny(2, PropertyValue(L"not a number"), 5);
    settings.LoadFromStorage(CreateSettingsStorage(2, false), PropertyFlags());
    EXPECT_NO_THROW(settings.SetPropertyFromCommand(wrongKind));
    EXPECT_EQ(settings.GetString(L"Text"), L"from another process");
    EXPECT_EQ(settings.GetInt(L"Ordinary"), 0);
}

TEST_F(SettingsTest, ForEachPropertyWalksInKeyOrder)
{
    TestSettings settings(kUserSettingsKind);
    std::vector<std::wstring> keys;
    settings.ForEachProperty([&](const std::wstring& key, const std::shared_ptr<PropertyEntry>&,
                                 const PropertyValue&) { keys.push_back(key); },
                             true);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.size(), 32u + 14u);
}

TEST_F(SettingsTest, EveryKindSavesAndLoadsAcrossARestart)
{
    for (const PropertyFlags kind : {kUserSettingsKind, kMachineSettingsKind})
    {
        SCOPED_TRACE(kind.attributes);
        const int storageKind = kind == kUserSettingsKind ? 2 : 1;
        const std::uint32_t kindBit = kind.attributes;
        {
            Settings settings(kind, {});
            settings.RegisterProperty(L"Number", 3, 0x40000000 | kindBit, ValueTypeInt);
            settings.RegisterProperty(L"Flags", std::vector<bool>{}, 0x40000000 | kindBit,
                                      ValueTypeBoolVector);
            settings.RegisterProperty(L"Section\\Name", L"x", 0x40000000 | kindBit,
                                      ValueTypeString);
            settings.RegisterProperty(L"Secret", L"", 0x40000000 | kindBit, 0x88);
            EXPECT_TRUE(settings.LoadFromStorage(CreateSettingsStorage(storageKind, false),
                                                 PropertyFlags()));
            EXPECT_EQ(settings.GetInt(L"Number"), 3);
            settings.SetProperty(L"Number", 4, false, ChangedByUser);
            settings.SetProperty(L"Flags", std::vector<bool>{true, false}, false, ChangedByUser);
            settings.SetProperty(L"Section\\Name", L"y", false, ChangedByUser);
            settings.SetProperty(L"Secret", L"hidden", false, ChangedByUser);
        }
        Settings restarted(kind, {});
        restarted.RegisterProperty(L"Number", 3, 0x40000000 | kindBit, ValueTypeInt);
        restarted.RegisterProperty(L"Flags", std::vector<bool>{}, 0x40000000 | kindBit,
                                   ValueTypeBoolVector);
        restarted.RegisterProperty(L"Section\\Name", L"x", 0x40000000 | kindBit, ValueTypeString);
        restarted.RegisterProperty(L"Secret", L"", 0x40000000 | kindBit, 0x88);
        restarted.LoadFromStorage(CreateSettingsStorage(storageKind, false), PropertyFlags());
        EXPECT_EQ(restarted.GetInt(L"Number"), 4);
        EXPECT_EQ(boost::get<std::vector<bool>>(restarted.GetPropertyValue(L"Flags")),
                  (std::vector<bool>{true, false}));
        EXPECT_EQ(restarted.GetString(L"Section\\Name"), L"y");
        EXPECT_EQ(restarted.GetString(L"Secret"), L"hidden");
    }
    EXPECT_EQ(FileText(m_home.UserPreferences("com.kolmarinth.kolmarinth10")).find("hidden"),
              std::string::npos);
}

TEST_F(SettingsTest, SupportEditionKeepsOrdinaryUserKeysAcrossARestart)
{
    {
        auto settings = LoadedUserSettings();
        settings->SetProperty(L"Ordinary", 11, false, ChangedByUser);
        settings->SetProperty(L"WhenPresent", 12, false, ChangedByUser);
        settings->SetProperty(L"Customized", 13, false, ChangedByUser);
    }
    auto restarted = LoadedUserSettings();
    EXPECT_EQ(restarted->GetInt(L"Ordinary"), 11);
    EXPECT_EQ(restarted->GetInt(L"WhenPresent"), 12);
    EXPECT_EQ(restarted->GetInt(L"Customized"), 13);
}

TEST_F(SettingsTest, CustomizedEditionStoresOnlyItsKeys)
{
    {
        auto settings = LoadedUserSettings();
        settings->SetProperty(L"Ordinary", 11, false, ChangedByUser);
    }
    SetEdition(3);
    auto settings = LoadedUserSettings();
    EXPECT_EQ(settings->GetInt(L"Ordinary"), 0);
    settings->SetProperty(L"Ordinary", 21, false, ChangedByUser);
    settings->SetProperty(L"Customized", 22, false, ChangedByUser);
    settings->SetProperty(L"WhenPresent", 23, false, ChangedByUser);
    const auto storage = CreateSettingsStorage(2, false);
    EXPECT_EQ(storage->GetInt(L"Ordinary"), 11);
    EXPECT_EQ(storage->GetInt(L"Customized"), 22);
    EXPECT_FALSE(storage->HasValue(L"WhenPresent"));
    storage->SetInt(L"WhenPresent", 1);
    settings->SetProperty(L"WhenPresent", 24, false, ChangedByUser);
    EXPECT_EQ(storage->GetInt(L"WhenPresent"), 24);
    SetEdition(2);
}

TEST_F(SettingsTest, LoadFiltersAndWriteRules)
{
    const auto storage = CreateSettingsStorage(2, false);
    for (const wchar_t* key : {L"NeverLoaded", L"Excluded", L"MachineOnly", L"Ordinary"})
    {
        storage->SetInt(key, 5);
    }
    storage->SetString(L"Ratio", L"not a double");
    auto settings = std::make_shared<TestSettings>(kUserSettingsKind);
    std::vector<std::wstring> signalled;
    settings->ConnectIntChanged(L"Ordinary",
                                [&](const std::wstring& key, int) { signalled.push_back(key); });
    settings->ConnectIntChanged(L"Excluded",
                                [&](const std::wstring& key, int) { signalled.push_back(key); });
    EXPECT_TRUE(settings->LoadFromStorage(storage, PropertyFlags(0x80, 0)));
    EXPECT_TRUE(settings->IsLoaded());
    EXPECT_EQ(signalled, (std::vector<std::wstring>{L"Excluded", L"Ordinary"}));
    EXPECT_EQ(settings->GetInt(L"Ordinary"), 5);
    EXPECT_EQ(settings->GetInt(L"NeverLoaded"), 0);
    EXPECT_EQ(settings->GetInt(L"Excluded"), 0);
    EXPECT_EQ(settings->GetInt(L"MachineOnly"), 0);
    EXPECT_DOUBLE_EQ(settings->GetDouble(L"Ratio"), 0.5);
    EXPECT_FALSE(settings->LoadFromStorage(nullptr, PropertyFlags()));

    auto loaded = LoadedUserSettings();
    loaded->SetProperty(L"Ordinary", 0, false, ChangedByUser);
    EXPECT_FALSE(storage->HasValue(L"Ordinary"));
    loaded->SetProperty(L"NeverWritten", 3, false, ChangedByUser);
    loaded->SetProperty(L"Text", L"memory only", true, ChangedByUser);
    EXPECT_FALSE(storage->HasValue(L"NeverWritten"));
    EXPECT_FALSE(storage->HasValue(L"Text"));
    EXPECT_EQ(loaded->GetInt(L"NeverWritten"), 3);
    EXPECT_EQ(loaded->GetString(L"Text"), L"memory only");
    EXPECT_THROW(loaded->SetProperty(L"Big", 1, false, ChangedByUser), boost::bad_get);
    EXPECT_EQ(loaded->GetInt64(L"Big"), 0);

    ProcessSituation::OverrideRoot(true);
    loaded->SetProperty(L"Numbers", std::vector<int>{4, 5}, false, ChangedByUser);
    EXPECT_FALSE(storage->HasValue(L"Numbers"));
    ProcessSituation::OverrideRoot(false);
}

TEST_F(SettingsTest, EnsureClientICAndIpcPort)
{
    auto settings = std::make_shared<TestSettings>(kMachineSettingsKind);
    settings->EnsureClientIC();
    const int clientIc = settings->GetInt(L"ClientIC");
    EXPECT_NE(clientIc, 0);
    settings->EnsureClientIC();
    EXPECT_EQ(settings->GetInt(L"ClientIC"), clientIc);

    EXPECT_EQ(Settings::LoadIPCPort(nullptr), 0);
    EXPECT_EQ(Settings::LoadIPCPort(settings), 5939);
    CreateSettingsStorage(1, false)->SetInt(L"IPC_Port_Service", 6000);
    EXPECT_EQ(Settings::LoadIPCPort(nullptr), 6000);
    EXPECT_FALSE(Settings::IsSharedMemoryIPCEnabled(settings));
}

TEST_F(SettingsTest, LoggerFollowsItsSettings)
{
    TestSettings settings(kUserSettingsKind);
    settings.ConnectLoggingSettings();
    settings.SetProperty(L"Log_Level", 200, false, ChangedByUser);
    EXPECT_EQ(CLogging::Instance().GetLevel(), 200);
    settings.SetProperty(L"MaxLogFileSize", 3, false, ChangedByUser);
    EXPECT_EQ(CLogging::Instance().GetMaxFileSize(), 3u << 20);
    settings.SetProperty(L"Logging_Is_Paused", true, false, ChangedByUser);
    EXPECT_TRUE(CLogging::Instance().IsPaused());
    settings.SetProperty(L"Log_Level", 100, false, ChangedByUser);
}

TEST_F(SettingsTest, BuiltInStorageKeyIsASettingWithTheDeploymentDefault)
{
    TestSettings settings(kUserSettingsKind);
    const ByteArrayTuple key = settings.GetByteArrayPtrTuple(L"BuiltInStorageKey");
    const BuiltInKeyMaterial material = DeploymentDefaults::BuiltInStorageKey();
    ASSERT_EQ(key.Length(), 48u);
    EXPECT_TRUE(std::equal(material.key.begin(), material.key.end(), key.Data()));
}

// The handshake constants come from the settings, so a deployment can set its
// own pair; a value of the wrong length falls back to the default rather than
// to a short key.
TEST_F(SettingsTest, IpcAuthenticationConstantsAreSettingsWithDeploymentDefaults)
{
    auto settings = std::make_shared<TestSettings>(kUserSettingsKind);
    const IpcAuthenticationConstants defaults = DeploymentDefaults::IpcAuthentication();
    EXPECT_NE(defaults.a, defaults.b);
    IpcAuthenticationConstants loaded = Settings::LoadIpcAuthentication(settings);
    EXPECT_EQ(loaded.a, defaults.a);
    EXPECT_EQ(loaded.b, defaults.b);
    EXPECT_EQ(Settings::LoadIpcAuthentication(nullptr).b, defaults.b);

    std::array<std::uint8_t, 16> own{};
    own.fill(0x5a);
    settings->SetProperty(L"IPCAuthenticationA", ByteArrayTuple::Copy(own.data(), 16), true,
                          ChangedByUser);
    settings->SetProperty(L"IPCAuthenticationB", ByteArrayTuple::Copy(own.data(), 15), true,
                          ChangedByUser);
    loaded = Settings::LoadIpcAuthentication(settings);
    EXPECT_EQ(loaded.a, own);
    EXPECT_EQ(loaded.b, defaults.b);
}

}  // namespace
}  // namespace klhelper
