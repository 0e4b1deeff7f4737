#include "settings/policy/SettingsConverter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/store/Settings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/SettingsTestHome.h"

namespace klhelper
{
namespace
{

class TestConverter : public SettingsConverterBase
{
public:
    TestConverter()
    {
        AddMapping("StartWithSystem", L"First");
        AddMapping("StartWithSystem", L"Second");
        AddMapping("EnableLogging", L"NotReached");
    }
};

TEST(SettingsConverterTest, BaseConverterMapsExactNamesOnly)
{
    SettingsConverter converter;
    const std::vector<ConvertedSetting> converted =
        converter.Convert(L"EnableLogging", false, true);
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].key, L"Logging");
    EXPECT_EQ(converted[0].value, PropertyValue(false));
    EXPECT_TRUE(converted[0].enforce);
    for (const wchar_t* name : {L"Logging", L"enablelogging", L"StartWithSystem", L""})
    {
        EXPECT_TRUE(converter.Convert(name, 1, false).empty()) << name;
    }
    EXPECT_EQ(TestConverter().Convert(L"StartWithSystem", 1, false).at(0).key, L"Second");
}

TEST(SettingsConverterTest, FacadeAsksItsConvertersInOrder)
{
    kltest::SettingsTestHome home;
    Settings settings(kUserSettingsKind, {std::make_shared<TestConverter>()});
    EXPECT_EQ(settings.Convert(L"EnableLogging", true, false).at(0).key, L"Logging");
    EXPECT_EQ(settings.Convert(L"StartWithSystem", true, false).at(0).key, L"Second");
    EXPECT_TRUE(settings.Convert(L"Scans", true, false).empty());
}

TEST(SettingsKeysTest, TablesHoldTheirNamesOnce)
{
    EXPECT_EQ(std::string(PolicyKeyTable::kAll.front()), "Active Directory Policy");
    EXPECT_EQ(std::string(PolicyKeyTable::kAll[8]), "StaySignedIn");
    EXPECT_EQ(std::string(PolicyKeyTable::kAll.back()), "DeactivateOnAccess");
    std::set<std::string> unique(PolicyKeyTable::kAll.begin(), PolicyKeyTable::kAll.end());
    EXPECT_EQ(unique.size(), PolicyKeyTable::kAll.size());
    EXPECT_EQ(std::wstring(BaseSettingsKeys::IPC_Port_Service), L"IPC_Port_Service");
    EXPECT_EQ(std::wstring(BaseSettingsKeys::SharedMemoryIPCFallback), L"SharedMemoryIPCFallback");
}

}  // namespace
}  // namespace klhelper
