#include "settings/classes/UserSettingsResolver.h"

#include <gtest/gtest.h>

#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{

class UserSettingsResolverTest : public ::testing::Test
{
protected:
    kltest::SettingsTestHome m_home;
    kltest::ScopedIpcEndpoint m_cleanup{nullptr};
    KLUserDefaultsUserSettingsResolver m_resolver;
};

TEST_F(UserSettingsResolverTest, WithoutUserSettingsNothingResolves)
{
    std::uint64_t type = 77;
    EXPECT_EQ(m_resolver.SettingsForProperty(L"LastSelectedTab", &type), nullptr);
    EXPECT_EQ(type, 77u);
    EXPECT_TRUE(m_resolver.KnownProperies().empty());
}

TEST_F(UserSettingsResolverTest, RegisteredNamesResolveWithTheirPackedFlags)
{
    auto settings = std::make_shared<kltest::TestUserSettings>();
    settings->RegisterProperty(L"Security_Adminrights", false, 0x20000009, 0x10);
    SetUserSettings(settings);

    std::uint64_t type = 0;
    EXPECT_EQ(m_resolver.SettingsForProperty(L"LastSelectedTab", &type), settings);
    EXPECT_EQ(type, 0x0000000240000002u);
    EXPECT_EQ(m_resolver.SettingsForProperty(L"Security_Adminrights", &type), settings);
    EXPECT_EQ(type, 0x0000001020000009u);
    EXPECT_EQ(m_resolver.SettingsForProperty(L"MRU", nullptr), settings);

    type = 5;
    EXPECT_EQ(m_resolver.SettingsForProperty(L"NoSuchSetting", &type), nullptr);
    EXPECT_EQ(type, 5u);

    const std::set<std::wstring> known = m_resolver.KnownProperies();
    EXPECT_EQ(known.count(L"LastSelectedTab"), 1u);
    EXPECT_EQ(known.count(L"Security_Adminrights"), 1u);
    EXPECT_EQ(known.count(L"AccessControl\\AC_Client_AccessControlType"), 1u);
    EXPECT_EQ(known.count(L"NoSuchSetting"), 0u);
}

}  // namespace
}  // namespace klshared
