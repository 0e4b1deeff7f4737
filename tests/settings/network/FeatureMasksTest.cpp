#include "settings/network/FeatureMasks.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/identity/EditionFeatureFlags.h"
#include "settings/store/PropertyFlags.h"
#include "settings/store/Settings.h"

namespace
{

std::shared_ptr<klhelper::Settings> FeatureSettings(bool hideOnlineState, bool chat, bool managed)
{
    auto settings = std::make_shared<klhelper::Settings>(
        klhelper::kMachineSettingsKind,
        std::vector<std::shared_ptr<klhelper::ISettingsConverter>>{});
    settings->RegisterProperty(L"HideOnlineStateOfKL", false, 0x20000009, klhelper::ValueTypeBool);
    settings->RegisterProperty(L"ChatToThisMachine", true, 0x20001109, klhelper::ValueTypeBool);
    settings->RegisterProperty(L"IsManagedDevice", false, 0x40000008, klhelper::ValueTypeBool);
    const auto set = [&](const wchar_t* key, bool value)
    { settings->SetProperty(key, value, true, klhelper::ChangedByLogic); };
    set(L"HideOnlineStateOfKL", hideOnlineState);
    set(L"ChatToThisMachine", chat);
    set(L"IsManagedDevice", managed);
    return settings;
}

TEST(FeatureMasksTest, BaseMasksOfTheEditions)
{
    struct Case
    {
        std::uint32_t module;
        std::uint32_t features;
        std::uint32_t features2;
    } cases[] = {
        {0, 0x03EF7BDD, 0x1A18},   // no module: neither reduced nor a full client
        {1, 0x27EF7BDD, 0x1E18},   // full client
        {2, 0x20EF7BDD, 0x0008},   // single-purpose support
        {3, 0x20EF7BDD, 0x0008},   // its customised form
        {4, 0x23EF7BDD, 0x1A18},   // unattended host
        {10, 0x00EF7B9C, 0x0008},  // meeting join
        {20, 0x00EF7B9C, 0x0008},  // meeting join
        {23, 0x07EF7BDD, 0x1E18},  // full client without the 0x20000000 feature
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        EXPECT_EQ(c.features, klhelper::EditionFeatureFlagsOfModule(c.module));
        EXPECT_EQ(c.features2, klhelper::EditionFeatureFlags2OfModule(c.module));
        EXPECT_EQ(0u, klhelper::EditionFeatureFlags2OfModule(c.module) & 0x187u)
            << "bits 0x1, 0x2, 0x4, 0x80 and 0x100 are never set";
    }
}

TEST(FeatureMasksTest, SettingsAdjustTheFirstMask)
{
    const std::uint32_t support = klhelper::EditionFeatureFlagsOfModule(2);
    const std::uint32_t full = klhelper::EditionFeatureFlagsOfModule(1);
    struct Case
    {
        const char* name;
        std::uint32_t base;
        bool hide;
        bool chat;
        bool managed;
        std::uint32_t expected;
    } cases[] = {
        {"defaults", support, false, true, false, support},
        {"hidden, no chat", support, true, false, false, (support | 0x00100000) & ~0x40u},
        {"managed without the capability", support, false, true, true, support},
        {"managed with the capability", full, false, true, true, full | 0x08000000},
        {"everything", full, true, false, true, ((full | 0x00100000) & ~0x40u) | 0x08000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto settings = FeatureSettings(c.hide, c.chat, c.managed);
        EXPECT_EQ(c.expected, klclientbase::AdjustSupportedFeatures(c.base, *settings));
    }
}

TEST(FeatureMasksTest, TheMasksOfThisEditionAndPlatform)
{
    const auto settings = FeatureSettings(true, false, false);
    EXPECT_EQ(klclientbase::AdjustSupportedFeatures(klhelper::GetEditionFeatureFlags(), *settings),
              klclientbase::GetSupportedFeatures(settings));
    // The settings are read at every call.
    settings->SetProperty(L"HideOnlineStateOfKL", false, true, klhelper::ChangedByLogic);
    EXPECT_EQ(0u, klclientbase::GetSupportedFeatures(settings) & 0x00100000);
    EXPECT_EQ(klhelper::GetEditionFeatureFlags(), klclientbase::GetSupportedFeatures(nullptr));

    EXPECT_EQ(0x7Fu, klclientbase::AdjustSupportedFeatures2(0xFF));
    EXPECT_EQ(klhelper::GetEditionFeatureFlags2() & ~0x80u,
              klclientbase::GetSupportedFeatures2(settings));
    EXPECT_FALSE(klclientbase::IsRightToLeftLayout());
    EXPECT_TRUE(klclientbase::HasExtendedParticipantRights());
    EXPECT_EQ(2u, klclientbase::GetPlatformCode());
}

}  // namespace
