/*
 * Checks how KLUserDefaults finds a key when two resolvers are installed, one for the user
 * settings and one for machine settings that may not exist yet. The resolvers are asked in the
 * order they were added, and the first one that knows the key serves both reads and writes. The
 * machine settings are handed out through m_machineNow, which stays null until a test fills it.
 */
#include "gui/preferences/KLUserDefaultsMachineSettingsResolver.h"

#include <gtest/gtest.h>

#include "settings/store/Settings.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

std::shared_ptr<klhelper::Settings> NewResolverSettings()
{
    return std::make_shared<klhelper::Settings>(
        klhelper::kUserSettingsKind, std::vector<std::shared_ptr<klhelper::ISettingsConverter>>());
}

class MachineSettingsResolverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same key with a different value in each store shows by the value alone which store
        // answered.
        m_user->RegisterProperty(L"Shared", L"user", 0x40000012, 0x08);
        m_machine->RegisterProperty(L"Shared", L"machine", 0x40000012, 0x08);
        m_machine->RegisterProperty(L"MachineOnly", 5, 0x40000012, 0x02);
        m_machine->RegisterProperty(L"Later", L"machine", 0x40000012, 0x08);
        // The user settings' resolver first, as the mirror installs it.
        m_mirror.AddSettingsResolver(std::make_shared<KLUserDefaultsMachineSettingsResolver>(
            [this]() -> std::shared_ptr<klhelper::ISettings> { return m_user; }));
        m_mirror.AddSettingsResolver(m_resolver);
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<klhelper::Settings> m_user = NewResolverSettings();
    std::shared_ptr<klhelper::Settings> m_machine = NewResolverSettings();
    std::shared_ptr<klhelper::Settings> m_machineNow;  // what the network side holds
    // The function reads m_machineNow at each call, so the resolver can be installed before the
    // machine settings exist and finds them once they are assigned.
    std::shared_ptr<KLUserDefaultsMachineSettingsResolver> m_resolver =
        std::make_shared<KLUserDefaultsMachineSettingsResolver>(
            [this]() -> std::shared_ptr<klhelper::ISettings> { return m_machineNow; });
    KLUserDefaults m_mirror;
};

TEST_F(MachineSettingsResolverTest, MachineOnlyKeysAreServedAfterTheUserSettings)
{
    // Before the network side made its settings, nothing resolves.
    EXPECT_TRUE(m_resolver->KnownProperies().empty());
    // A marker: a lookup that finds nothing must leave the caller's type as it was.
    std::uint64_t type = 77;
    EXPECT_EQ(nullptr, m_resolver->SettingsForProperty(L"MachineOnly", &type));
    EXPECT_EQ(77U, type);

    m_machineNow = m_machine;
    EXPECT_EQ(klhelper::PropertyValue(5), m_mirror.ObjectForKey(L"MachineOnly"));
    EXPECT_EQ(klhelper::PropertyValue(L"user"), m_mirror.ObjectForKey(L"Shared"));
    EXPECT_EQ(klhelper::PropertyValue(L"machine"), m_mirror.ObjectForKey(L"Later"));
    // "Later" came from the machine settings a moment ago. Once the user settings register it they
    // win, so the earlier answer was not kept.
    m_user->RegisterProperty(L"Later", L"user", 0x40000012, 0x08);
    EXPECT_EQ(klhelper::PropertyValue(L"user"), m_mirror.ObjectForKey(L"Later"));

    // The write has to reach the store that serves the key, not just the mirror.
    m_mirror.SetInteger(9, L"MachineOnly");
    EXPECT_EQ(9, m_machine->GetInt(L"MachineOnly"));

    EXPECT_EQ(m_machine, m_resolver->SettingsForProperty(L"MachineOnly", &type));
    EXPECT_EQ(m_machine->GetPropertyFlags(L"MachineOnly").ToUInt64(), type);
    // The type is optional; a null pointer only leaves it out.
    EXPECT_EQ(m_machine, m_resolver->SettingsForProperty(L"MachineOnly", nullptr));
    type = 77;
    EXPECT_EQ(nullptr, m_resolver->SettingsForProperty(L"Unknown", &type));
    EXPECT_EQ(77U, type);
    const auto known = m_resolver->KnownProperies();
    for (const wchar_t* key : {L"Later", L"MachineOnly", L"Shared"})
    {
        EXPECT_EQ(1U, known.count(key)) << key;
    }
    // The mirror's own list of keys includes those that come from the machine resolver.
    EXPECT_EQ(1U, m_mirror.KnownProperties().count(L"MachineOnly"));
}

TEST(MachineSettingsResolverDefaultTest, WithoutTheNetworkSideNothingResolves)
{
    // Made without a function to fetch settings, the resolver answers like one whose settings do
    // not exist yet.
    KLUserDefaultsMachineSettingsResolver resolver;
    EXPECT_EQ(nullptr, resolver.SettingsForProperty(L"Always_Online", nullptr));
    EXPECT_TRUE(resolver.KnownProperies().empty());
}

}  // namespace
