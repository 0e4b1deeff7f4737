#include "settings/network/MasterServer.h"

#include <gtest/gtest.h>

#include "core/master/MasterServerList.h"
#include "settings/store/Settings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

namespace K = klhelper::BaseSettingsKeys;

std::shared_ptr<klhelper::Settings> MakeSettings()
{
    return std::make_shared<klhelper::Settings>(
        klhelper::kMachineSettingsKind,
        std::vector<std::shared_ptr<klhelper::ISettingsConverter>>{});
}

TEST(MasterServerTest, BuiltInHostsAreSettingsWithTheirDefaults)
{
    kltest::SettingsTestHome home;
    const auto settings = MakeSettings();
    EXPECT_EQ(klhelper::PropertyValue(klhelper::DefaultBuiltInMasterServer()),
              settings->GetDefaultValue(K::BuiltInMasterServer));
    EXPECT_EQ(klhelper::PropertyValue(klhelper::DefaultBuiltInMasterServerEarlier()),
              settings->GetDefaultValue(K::BuiltInMasterServerEarlier));
    EXPECT_NE(klhelper::DefaultBuiltInMasterServer(),
              klhelper::DefaultBuiltInMasterServerEarlier());
    // The default can be numbered: three labels.
    const auto names =
        klhelper::MasterServerList::BuildHostNames(klhelper::DefaultBuiltInMasterServer());
    EXPECT_NE(names[0], klhelper::DefaultBuiltInMasterServer());
}

// The process-wide list is built once; this is the only test of the binary
// that builds it.
TEST(MasterServerTest, TheProcessListComesFromTheSettingAndKeepsItsChoice)
{
    kltest::SettingsTestHome home;
    const auto settings = MakeSettings();
    settings->SetProperty(K::BuiltInMasterServer, std::wstring(L"hub.example.test"), false,
                          klhelper::ChangedByUser);

    EXPECT_EQ(L"custom.example.test",
              klhelper::GetMasterServer(*settings, 5, L"custom.example.test", false));
    EXPECT_EQ(L"hub6.example.test", klhelper::GetMasterServer(*settings, 5, L"", false));
    EXPECT_EQ(L"hub6.example.test", klhelper::GetMasterServer(*settings, 9, L"", false));
    EXPECT_EQ(L"hub6.example.test", klhelper::GetMasterServer(0, L"custom.example.test", true));
}

}  // namespace
