#include "settings/classes/UserSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/bytes/ValueSerialization.h"
#include "core/identity/ProductVersion.h"
#include "settings/storage/PreferenceDomain.h"
#include "settings/storage/ProcessSituation.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/SettingsCommand.h"
#include "settings/store/SettingsKeys.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{
using klhelper::BCommand;
using klhelper::PropertyValue;
namespace k = UserSettingsKeys;

constexpr std::uint32_t kService = 1;
constexpr std::uint32_t kInterface = 2;
constexpr std::uint32_t kDesktop = 4;

// The user settings with a few keys of the attribute bits that decide where
// a change goes.
class RoutingUserSettings : public kltest::TestUserSettings
{
public:
    RoutingUserSettings()
    {
        RegisterProperty(L"ToService", 0, 0x20000009, klhelper::ValueTypeInt);
        RegisterProperty(L"NotTakenOver", 0, 0x20000006, klhelper::ValueTypeInt);
        RegisterProperty(L"NotSent", 0, 0x20000012, klhelper::ValueTypeInt);
        RegisterProperty(L"MachineWide", 0, 0x20000009, klhelper::ValueTypeInt);
    }
};

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::wstring KeyOf(const BCommand& command)
{
    return command.GetParamString(klhelper::SettingsCommandFormat::kKeyParameter).second;
}

class UserSettingsTest : public ::testing::Test
{
protected:
    std::shared_ptr<kltest::RecordingIpcEndpoint> Connect(std::uint32_t ownType,
                                                          std::uint32_t peers)
    {
        auto endpoint = std::make_shared<kltest::RecordingIpcEndpoint>(ownType, peers);
        m_endpoint = std::make_unique<kltest::ScopedIpcEndpoint>(endpoint);
        return endpoint;
    }

    kltest::SettingsTestHome m_home;
    std::unique_ptr<kltest::ScopedIpcEndpoint> m_endpoint;
};

TEST_F(UserSettingsTest, AChangeSendsTheSettingsCommandWithTheOldValueToThePeers)
{
    const auto endpoint = Connect(kInterface, kService | kDesktop);
    kltest::TestUserSettings settings;
    settings.SetProperty(k::LastSelectedTab, 3, false, klhelper::ChangedByUser);
    settings.SetProperty(k::LastSelectedTab, 3, false, klhelper::ChangedByUser);

    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    const int previousValues[] = {1, 3};
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        SCOPED_TRACE(i);
        const BCommand& command = sent[i].command;
        EXPECT_EQ(sent[i].mask, kDesktop);
        EXPECT_EQ(command.GetCommandType(), 3);
        EXPECT_EQ(command.GetParamUChar(BCommand::kParamCommandClass).second, 1);
        EXPECT_TRUE(command.GetParam(BCommand::kParamRequestId).Empty());
        EXPECT_EQ(KeyOf(command), L"LastSelectedTab");
        EXPECT_EQ(command
                      .GetParamAny(klhelper::SettingsCommandFormat::kValueParameter,
                                   klhelper::SettingsCommandFormat::kValueDescriptorParameter)
                      .second,
                  PropertyValue(3));
        EXPECT_EQ(command
                      .GetParamAny(klhelper::SettingsCommandFormat::kPreviousValueParameter,
                                   klhelper::SettingsCommandFormat::kPreviousDescriptorParameter)
                      .second,
                  PropertyValue(previousValues[i]));
    }
    EXPECT_EQ(settings.GetInt(k::LastSelectedTab), 3);
}

TEST_F(UserSettingsTest, AttributeBitsDecideWhereAChangeGoes)
{
    struct Case
    {
        const wchar_t* key;
        std::vector<std::uint32_t> masks;
    } const cases[] = {
        {L"LastSelectedTab", {kDesktop}},
        {L"ToService", {kService}},
        {L"NotTakenOver", {}},
        {L"NotSent", {}},
    };
    const auto endpoint = Connect(kInterface, kService | kDesktop);
    RoutingUserSettings settings;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.key));
        settings.SetProperty(c.key, 7, false, klhelper::ChangedByUser);
        EXPECT_EQ(settings.GetInt(c.key), 7);
        std::vector<std::uint32_t> masks;
        for (const auto& sent : endpoint->TakeSent())
        {
            EXPECT_EQ(KeyOf(sent.command), c.key);
            masks.push_back(sent.mask);
        }
        EXPECT_EQ(masks, c.masks);
    }
}

TEST_F(UserSettingsTest, NothingIsSentWithoutEndpointOrPeers)
{
    kltest::TestUserSettings settings;
    settings.SetProperty(k::LastSelectedTab, 2, false, klhelper::ChangedByUser);
    EXPECT_EQ(settings.GetInt(k::LastSelectedTab), 2);

    // Only the service is connected: a per-user change has nobody to go to.
    const auto endpoint = Connect(kInterface, kService);
    settings.SetProperty(k::LastSelectedTab, 4, false, klhelper::ChangedByUser);
    EXPECT_TRUE(endpoint->TakeSent().empty());
    EXPECT_EQ(settings.GetInt(k::LastSelectedTab), 4);
}

TEST_F(UserSettingsTest, MachineWideKeysOfTheFurtherProcessGoToTheMachineStorage)
{
    const auto endpoint = Connect(8, kService);
    RoutingUserSettings settings;
    ASSERT_TRUE(settings.LoadUserSettings());
    endpoint->TakeSent();
    settings.SetProperty(L"MachineWide", 42, false, klhelper::ChangedByUser);
    EXPECT_EQ(settings.GetInt(L"MachineWide"), 42);
    const std::string machineFile =
        m_home.MachinePreferences(klhelper::StoragePlistOSX::kApplicationId);
    EXPECT_NE(FileText(machineFile).find("MachineWide"), std::string::npos);
    EXPECT_EQ(FileText(m_home.UserPreferences(klhelper::StoragePlistOSX::kApplicationId))
                  .find("MachineWide"),
              std::string::npos);
    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, kService);
}

TEST_F(UserSettingsTest, SendAllSendsEveryKeyThatTravelsWithoutThePreviousValue)
{
    const auto endpoint = Connect(kInterface, kService | kDesktop);
    RoutingUserSettings settings;
    settings.SetProperty(k::Pres_Colors, 16, false, klhelper::ChangedByUser);
    endpoint->TakeSent();

    settings.SendAllUserSettings();
    std::map<std::wstring, PropertyValue> sentValues;
    for (const auto& sent : endpoint->TakeSent())
    {
        EXPECT_EQ(sent.mask, kDesktop);
        EXPECT_EQ(sent.command.GetCommandType(), 3);
        EXPECT_TRUE(sent.command.GetParam(4).Empty());
        EXPECT_TRUE(sent.command.GetParam(6).Empty());
        EXPECT_TRUE(sentValues
                        .emplace(KeyOf(sent.command),
                                 sent.command
                                     .GetParamAny(
                                         klhelper::SettingsCommandFormat::kValueParameter,
                                         klhelper::SettingsCommandFormat::kValueDescriptorParameter)
                                     .second)
                        .second);
    }
    EXPECT_EQ(sentValues.at(k::Pres_Colors), PropertyValue(16));
    EXPECT_EQ(sentValues.at(k::LastSelectedTab), PropertyValue(1));
    EXPECT_EQ(sentValues.at(L"NotTakenOver"), PropertyValue(0));
    EXPECT_EQ(sentValues.count(L"ToService"), 0u);
    EXPECT_EQ(sentValues.count(L"NotSent"), 0u);
    EXPECT_EQ(sentValues.count(L"MachineWide"), 0u);
    EXPECT_GE(sentValues.size(), 253u);
}

TEST_F(UserSettingsTest, ClientTabsChangesReachTheServiceAsInformationValue)
{
    const auto endpoint = Connect(kInterface, kService | kDesktop);
    kltest::TestUserSettings settings;
    settings.SetProperty(k::ClientTabs, false, false, klhelper::ChangedByUser);

    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    const BCommand& info = sent[0].command;
    EXPECT_EQ(sent[0].mask, kService);
    EXPECT_EQ(info.GetCommandType(), 23);
    EXPECT_EQ(info.GetParamUChar(BCommand::kParamCommandClass).second, 1);
    const klhelper::ByteArrayTuple number = info.GetParam(1);
    ASSERT_EQ(number.Length(), 4u);
    EXPECT_EQ(klhelper::ReadLE32(number.Data()), 119u);
    const klhelper::ByteArrayTuple value = info.GetParam(2);
    ASSERT_EQ(value.Length(), 8u);
    EXPECT_EQ(klhelper::ReadLE64(value.Data()), 0u);
    EXPECT_EQ(KeyOf(sent[1].command), L"ClientTabs");
}

TEST_F(UserSettingsTest, UserValuesSurviveARestartAsNestedPlistDictionaries)
{
    {
        kltest::TestUserSettings settings;
        ASSERT_TRUE(settings.LoadUserSettings());
        settings.SetProperty(k::LastSelectedTab, 3, false, klhelper::ChangedByUser);
        settings.SetProperty(k::MultiMedia_AudioAGCTarget, 9000, false, klhelper::ChangedByUser);
        settings.SetProperty(k::AccessControl_AC_Client_AccessControlType, 3, false,
                             klhelper::ChangedByUser);
        settings.SetProperty(k::MRU, std::vector<std::wstring>{L"123 456 789", L"s12-345"}, false,
                             klhelper::ChangedByUser);
        settings.SetProperty(k::PresentationPassword, L"meeting secret", false,
                             klhelper::ChangedByUser);
    }
    {
        kltest::TestUserSettings settings;
        ASSERT_TRUE(settings.LoadUserSettings());
        EXPECT_EQ(settings.GetInt(k::LastSelectedTab), 3);
        EXPECT_EQ(settings.GetInt(k::MultiMedia_AudioAGCTarget), 9000);
        EXPECT_EQ(settings.GetInt(k::AccessControl_AC_Client_AccessControlType), 3);
        EXPECT_EQ(settings.GetPropertyValue(k::MRU),
                  PropertyValue(std::vector<std::wstring>{L"123 456 789", L"s12-345"}));
        EXPECT_EQ(settings.GetString(k::PresentationPassword), L"meeting secret");
        EXPECT_EQ(settings.GetString(klhelper::BaseSettingsKeys::Version),
                  klhelper::GetVersionString());
    }
    const std::string file = m_home.UserPreferences(klhelper::StoragePlistOSX::kApplicationId);
    EXPECT_EQ(FileText(file).find("meeting secret"), std::string::npos);

    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const char* const script = R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    d = plistlib.load(f)
print(d['LastSelectedTab'], d['MultiMedia']['AudioAGCTarget'],
      d['AccessControl']['AC_Client_AccessControlType'], '|'.join(d['MRU']),
      type(d['PresentationPassword']).__name__)
)";
    const auto printed = kltest::RunPython(script, {file});
    ASSERT_TRUE(printed.has_value());
    EXPECT_EQ(*printed, "3 9000 3 123 456 789|s12-345 bytes\n");
}

TEST_F(UserSettingsTest, LoadTakesMachineWideValuesButNotTheExcludedKeys)
{
    {
        klhelper::StoragePlistOSX machine(klhelper::StoragePlistOSX::kApplicationId,
                                          klhelper::PreferenceUserScope::AnyUser,
                                          klhelper::PreferenceHostScope::AnyHost);
        machine.SetInt(k::PreferredMode, 2);
        machine.SetStringVector(k::MRU, {L"from the machine"});
        ASSERT_TRUE(machine.Synchronize());
    }
    {
        kltest::TestUserSettings settings;
        ASSERT_TRUE(settings.LoadUserSettings());
        settings.SetProperty(k::LastSelectedTab, 5, false, klhelper::ChangedByUser);
        EXPECT_EQ(settings.GetInt(k::PreferredMode), 2);
        EXPECT_EQ(settings.GetPropertyValue(k::MRU), PropertyValue(std::vector<std::wstring>()));
    }

    // As root only the machine-wide storage is loaded; "Version" is still stamped.
    klhelper::ProcessSituation::OverrideRoot(true);
    kltest::TestUserSettings root;
    root.LoadUserSettings();
    klhelper::ProcessSituation::OverrideRoot(false);
    EXPECT_EQ(root.GetInt(k::PreferredMode), 2);
    EXPECT_EQ(root.GetInt(k::LastSelectedTab), 1);
    EXPECT_EQ(root.GetString(klhelper::BaseSettingsKeys::Version), klhelper::GetVersionString());
}

// python's plistlib writes the threshold of the noise gate into the user's
// preference file; loading takes it only where the options window would
// take it typed (0 to 1, stored 0 to 100), else the default with a log line.
// 2147483647 is what the window once showed as "2.14748e+07".
TEST_F(UserSettingsTest, StoredNoiseGateThresholdsPassTheCheckOfTypedOnes)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 writes the preference files of the test";
    }
    constexpr int kDefault = 12;
    const std::string key = "MultiMedia\\NoiseGateThresholdV3";
    const std::string notOfItsType = "the stored value of " + key + " is not of its type";
    const auto outOfRange = [&key](const char* value)
    {
        return std::string("the stored value ") + value + " of " + key +
               " is out of its range; the default 12 is used";
    };
    const struct
    {
        const char* stored;
        int used;
        // The log line's text; empty for none.
        std::string logged;
    } cases[] = {
        {"50", 50, ""},
        {"0", 0, ""},
        {"100", 100, ""},
        {"37.0", 37, ""},
        {"101", kDefault, outOfRange("101")},
        {"-1", kDefault, outOfRange("-1")},
        {"2147483647", kDefault, outOfRange("2147483647")},
        {"2.14748e+07", kDefault, outOfRange("21474800")},
        {"37.5", kDefault, notOfItsType},
        {"'30'", kDefault, notOfItsType},
        {"2**40", kDefault, notOfItsType},
        {"[30]", kDefault, notOfItsType},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        kltest::SettingsTestHome home;
        const std::string file = home.UserPreferences(klhelper::StoragePlistOSX::kApplicationId);
        const auto written = kltest::RunPython(
            "import os, plistlib, sys\n"
            "os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)\n"
            "with open(sys.argv[1], 'wb') as f:\n"
            "    plistlib.dump({'MultiMedia': {'NoiseGateThresholdV3': eval(sys.argv[2])}}, f)\n"
            "print('ok')\n",
            {file, c.stored});
        ASSERT_EQ(written.value_or("python failed"), "ok\n");
        kltest::TestUserSettings settings;
        ASSERT_TRUE(settings.LoadUserSettings());
        EXPECT_EQ(settings.GetInt(k::MultiMedia_NoiseGateThresholdV3), c.used);
        if (c.logged.empty())
        {
            EXPECT_FALSE(log.Contains(key)) << log.Text();
        }
        else
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
    }
}

TEST_F(UserSettingsTest, LanguageSettingNeedsTheUserSettings)
{
    kltest::ScopedIpcEndpoint cleanup(nullptr);
    EXPECT_EQ(GetLanguageSetting(), L"");
    SetUserSettings(std::make_shared<kltest::TestUserSettings>());
    EXPECT_FALSE(GetLanguageSetting().empty());
}

}  // namespace
}  // namespace klshared
