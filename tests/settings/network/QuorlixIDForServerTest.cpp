#include "settings/network/QuorlixIDForServer.h"

#include <gtest/gtest.h>

#include "settings/store/Settings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{
namespace K = klhelper::BaseSettingsKeys;

class QuorlixIDTableTest : public ::testing::Test
{
protected:
    void Configure(bool customServers, const std::wstring& gateway)
    {
        settings.SetProperty(K::Uses_CustomServer, klhelper::PropertyValue(customServers), true,
                             klhelper::ChangedByLogic);
        settings.SetProperty(K::Gatewayname, klhelper::PropertyValue(gateway), true,
                             klhelper::ChangedByLogic);
        settings.SetProperty(K::ClientID, klhelper::PropertyValue(5), true,
                             klhelper::ChangedByLogic);
    }

    kltest::SettingsTestHome home;
    klhelper::Settings settings{klhelper::kMachineSettingsKind,
                                std::vector<std::shared_ptr<klhelper::ISettingsConverter>>{}};
    QuorlixIDTable table;
};

TEST_F(QuorlixIDTableTest, WithoutCustomServersEveryStoreIsTheDefault)
{
    Configure(false, L"gw.example");
    // Nothing stored yet: the configured ID.
    EXPECT_EQ(table.Get(settings, L""), 5u);
    table.Set(settings, 111, L"a.example:5938");
    table.Set(settings, 222, L"b.example");
    for (const wchar_t* address : {L"", L"a.example", L"a.example:80", L"unknown"})
    {
        EXPECT_EQ(table.Get(settings, address), 222u) << address;
    }
}

TEST_F(QuorlixIDTableTest, WithCustomServersEachHostKeepsItsID)
{
    Configure(true, L"gw.example");
    table.Set(settings, 111, L"a.example:5938");
    EXPECT_EQ(table.Get(settings, L""), 5u);  // a.example is no gateway
    table.Set(settings, 222, L"gw.example");
    const struct
    {
        const wchar_t* address;
        std::uint32_t id;
    } cases[] = {{L"a.example", 111},
                 {L"a.example:5938", 111},
                 {L"a.example:1", 111},
                 {L"gw.example", 222},
                 {L"GW.example", 0},
                 {L"unknown", 0},
                 {L"", 222}};
    for (const auto& entry : cases)
    {
        EXPECT_EQ(table.Get(settings, entry.address), entry.id) << entry.address;
    }
}

}  // namespace
}  // namespace klshared
