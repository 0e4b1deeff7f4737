#include "settings/store/ArgumentSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/PropertyHandler.h"
#include "settings/store/Settings.h"
#include "settings/store/SettingsDomainBase.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/SettingsTestHome.h"

namespace klhelper
{
namespace
{

class ArgumentTestSettings : public Settings
{
public:
    ArgumentTestSettings() : Settings(kUserSettingsKind, {})
    {
        RegisterProperty(L"Flag", false, 0x40000012, ValueTypeBool);
        RegisterProperty(L"Number", 5, 0x40000012, ValueTypeInt);
        RegisterProperty(L"Big", std::int64_t{0}, 0x40000012, ValueTypeInt64);
        RegisterProperty(L"Text", L"default", 0x40000012, ValueTypeString);
        RegisterProperty(L"Secret", L"", 0x40000012, ValueTypeString | ValueTypePerKeyEncrypted);
        RegisterProperty(L"Numbers", std::vector<int>{1}, 0x40000012, ValueTypeIntVector);
        RegisterProperty(L"Ratio", 0.5, 0x40000012, ValueTypeDouble);
    }
};

std::shared_ptr<ArgumentTestSettings> LoadedSettings()
{
    auto settings = std::make_shared<ArgumentTestSettings>();
    settings->LoadFromStorage(CreateSettingsStorage(2, false), PropertyFlags());
    return settings;
}

std::vector<std::string> CommandLine(std::vector<std::string> pairs)
{
    pairs.insert(pairs.begin(), "kolmarinth");
    return pairs;
}

class ArgumentSettingsTest : public ::testing::Test
{
protected:
    kltest::SettingsTestHome m_home;
};

TEST_F(ArgumentSettingsTest, ValuesAreReadStrictlyByTheKeysType)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        const wchar_t* key;
        PropertyValue expected;
        std::vector<std::string> refusals;
    };
    const Case cases[] = {
        {"YES", {"-Flag", "YES"}, L"Flag", true, {}},
        {"true in any case", {"-Flag", "tRuE"}, L"Flag", true, {}},
        {"1", {"-Flag", "1"}, L"Flag", true, {}},
        {"a later pair wins", {"-Flag", "YES", "-Flag", "NO"}, L"Flag", false, {}},
        {"no boolean",
         {"-Flag", "yes please"},
         L"Flag",
         false,
         {"Command line: -Flag takes YES or NO; ignored"}},
        {"a number", {"-Number", "-42"}, L"Number", -42, {}},
        {"no number",
         {"-Number", "4x"},
         L"Number",
         5,
         {"Command line: -Number takes a whole number; ignored"}},
        {"no digits",
         {"-Number", "-"},
         L"Number",
         5,
         {"Command line: -Number takes a whole number; ignored"}},
        {"past the 32 bits",
         {"-Number", "2147483648"},
         L"Number",
         5,
         {"Command line: -Number takes a whole number; ignored"}},
        {"a 64-bit number",
         {"-Big", "-9223372036854775808"},
         L"Big",
         std::int64_t{-9223372036854775807LL - 1},
         {}},
        {"past the 64 bits",
         {"-Big", "9223372036854775808"},
         L"Big",
         std::int64_t{0},
         {"Command line: -Big takes a whole number; ignored"}},
        {"a text, kept as given",
         {"-Text", "$(rm -rf /); `x`"},
         L"Text",
         std::wstring(L"$(rm -rf /); `x`"),
         {}},
        {"no UTF-8",
         {"-Text", "\xff\xfe"},
         L"Text",
         std::wstring(L"default"),
         {"Command line: -Text takes UTF-8 text; ignored"}},
        {"an enciphered text",
         {"-Secret", "x"},
         L"Secret",
         std::wstring(),
         {"Command line: -Secret cannot be set on the command line; ignored"}},
        {"a list",
         {"-Numbers", "(1, 2)"},
         L"Numbers",
         std::vector<int>{1},
         {"Command line: -Numbers cannot be set on the command line; ignored"}},
        {"a double",
         {"-Ratio", "1.5"},
         L"Ratio",
         0.5,
         {"Command line: -Ratio cannot be set on the command line; ignored"}},
        {"no value", {"-Number"}, L"Number", 5, {"Command line: -Number has no value; ignored"}},
        {"an unknown key",
         {"-Unknown", "1", "-Number", "7"},
         L"Number",
         7,
         {"Command line: -Unknown is no setting; ignored"}},
        {"no setting name, not echoed",
         {"-a\x1b[2Jb", "1"},
         L"Number",
         5,
         {"Command line: an argument is no setting name; ignored"}},
        {"a URL is no pair", {"kolmarinth:program", "-Number", "8"}, L"Number", 8, {}},
        {"shell keys are left to the shell",
         {"-RunAsAgent", "YES", "-Number", "9"},
         L"Number",
         9,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArgumentTestSettings settings;
        ArgumentSettings arguments(CommandLine(c.arguments), {"RunAsAgent"});
        arguments.ApplyTo(settings);
        EXPECT_EQ(settings.GetPropertyValue(c.key), c.expected);
        EXPECT_EQ(arguments.Refusals(), c.refusals);
    }
}

TEST_F(ArgumentSettingsTest, ValuesHoldForTheRunAndAreNeverStored)
{
    {
        const auto settings = LoadedSettings();
        settings->SetProperty(L"Number", 11, false, ChangedByUser);
        int signalled = 0;
        settings->ConnectBoolChanged(L"Flag", [&](const std::wstring&, bool) { ++signalled; });
        ArgumentSettings arguments(CommandLine({"-Flag", "YES", "-Number", "12"}), {});
        arguments.ApplyTo(*settings);
        EXPECT_TRUE(settings->GetBool(L"Flag"));
        EXPECT_EQ(settings->GetInt(L"Number"), 12);
        EXPECT_EQ(signalled, 1);
        EXPECT_EQ(arguments.AppliedKeys(), (std::vector<std::string>{"Flag", "Number"}));
    }
    // The next run without the arguments finds what was stored before.
    const auto next = LoadedSettings();
    EXPECT_FALSE(next->GetBool(L"Flag"));
    EXPECT_EQ(next->GetInt(L"Number"), 11);
}

TEST_F(ArgumentSettingsTest, AKeyOfAnySettingsObjectIsKnownAndPolicyWins)
{
    ArgumentTestSettings first;
    Settings second(kMachineSettingsKind, {});
    second.RegisterProperty(L"MachineOnly", 0, 0x40000011, ValueTypeInt);
    auto enforced =
        std::make_shared<SettingsDomainBase>(Enforced, "Policy", 1, SettingsDomainUUID{});
    enforced->SetValue(L"Number", 3);
    first.GetPropertyHandler()->AddEnforcedDomain(enforced);

    ArgumentSettings arguments(CommandLine({"-MachineOnly", "4", "-Number", "6"}), {});
    arguments.ApplyTo(first);
    std::vector<std::wstring> setThrough;
    arguments.ApplyTo(second,
                      [&](const std::wstring& key, const PropertyValue& value)
                      {
                          setThrough.push_back(key);
                          second.SetProperty(key, value, true, ChangedByUser);
                      });
    EXPECT_EQ(second.GetInt(L"MachineOnly"), 4);
    EXPECT_EQ(setThrough, std::vector<std::wstring>{L"MachineOnly"});
    EXPECT_EQ(first.GetInt(L"Number"), 3);
    EXPECT_EQ(arguments.Refusals(),
              std::vector<std::string>{"Command line: -Number is set by policy; ignored"});
}

}  // namespace
}  // namespace klhelper
