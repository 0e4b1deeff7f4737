#include "core/identity/ProductVersion.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/identity/EditionFeatureFlags.h"
#include "core/identity/ProductEdition.h"
#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{

// Every test starts with the module number unset: the test binaries put
// back after each test the number it left (tests/support/ProcessStateRestorer.h).
TEST(ProductVersionTest, VersionTextEndsInTheModuleCode)
{
    EXPECT_EQ(GetModuleCode(), L"Unknown");
    for (bool (*predicate)() :
         {IsEditionFullClient, IsEditionUnattended, IsEditionPockethelp, IsEditionPocketmeet,
          IsEditionModule23, IsEditionCustomized, IsEditionModule5, IsEditionWithoutInstallation,
          IsEditionModule20_21_23_25, IsEditionModule21, IsEditionModule25, IsEditionModule26,
          IsEditionFullUnattendedOrPockethelp, IsEditionUnattendedOrPockethelp})
    {
        EXPECT_FALSE(predicate());
    }
    EXPECT_TRUE(IsEditionFullFeatured());
    SetEdition(2);
    EXPECT_EQ(GetVersionString(), L"10.0.41404 PH");
    SetEdition(3);
    EXPECT_EQ(GetVersionString(), L"10.0.41404 PHC");
    SetEdition(7);
    EXPECT_EQ(GetVersionString(), L"10.0.41404 ");
    EXPECT_FALSE(IsEditionModule5());
    SetEdition(5);
    EXPECT_TRUE(IsEditionModule5());
}

// The module number is process-wide: each test puts back the number it
// found, 0 included.
class ProductEditionTest : public ::testing::Test
{
protected:
    void TearDown() override { RestoreEdition(m_before); }

private:
    std::uint32_t m_before = GetEdition();
};

TEST_F(ProductEditionTest, ALaterZeroKeepsTheStoredModule)
{
    SetEdition(3);
    SetEdition(0);
    EXPECT_EQ(3u, GetEdition());
    EXPECT_EQ(GetVersionString(), L"10.0.41404 PHC");
    SetEdition(2);
    EXPECT_EQ(2u, GetEdition());
    EXPECT_EQ(GetVersionString(), L"10.0.41404 PH");
}

TEST_F(ProductEditionTest, PredicatesOfTheModules)
{
    struct Case
    {
        const char* name;
        bool (*predicate)();
        std::vector<std::uint32_t> modules;
    };
    const Case cases[] = {
        {"FullClient", IsEditionFullClient, {1, 5, 6, 24}},
        {"Unattended", IsEditionUnattended, {4, 12}},
        {"Pockethelp", IsEditionPockethelp, {2, 3}},
        {"Pocketmeet", IsEditionPocketmeet, {10, 11, 20}},
        {"Customized", IsEditionCustomized, {3, 11, 12, 24}},
        {"WithoutInstallation", IsEditionWithoutInstallation, {2, 3, 5, 6, 10, 11}},
        {"Module20_21_23_25", IsEditionModule20_21_23_25, {20, 21, 23, 25}},
        {"Module25", IsEditionModule25, {25}},
        {"FullUnattendedOrPockethelp",
         IsEditionFullUnattendedOrPockethelp,
         {1, 2, 3, 4, 5, 6, 12, 24}},
        {"UnattendedOrPockethelp", IsEditionUnattendedOrPockethelp, {2, 3, 4, 12}},
        {"Gate1", EditionGate1, {}},  // every module but 23: checked below
        {"Gate6", EditionGate6, {10, 11, 20}},
        {"Gate8", EditionGate8, {1, 5, 6, 23, 24}},
        {"Gate14", EditionGate14, {1, 5, 6, 23, 24}},
        {"Gate17", EditionGate17, {1, 5, 6, 23, 24}},
        {"Gate10", EditionGate10, {}},
        {"Gate18", EditionGate18, {}},
    };
    for (std::uint32_t module = 1; module <= 30; ++module)
    {
        SetEdition(module);
        SCOPED_TRACE(module);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            bool listed = false;
            for (const std::uint32_t m : c.modules)
            {
                listed = listed || m == module;
            }
            if (c.predicate == EditionGate1)
            {
                listed = module != 23;
            }
            EXPECT_EQ(listed, c.predicate());
        }
        EXPECT_EQ(IsEditionFullFeatured(), EditionGate3());
        EXPECT_EQ(!IsEditionPocketmeet() && !IsEditionPockethelp(), IsEditionFullFeatured());
        EXPECT_TRUE(EditionGate5() && EditionGate19() && EditionGate20());
    }
}

// The masks the network side announces, built from the gates as the edition
// rules state them, agree bit for bit with the module tables, for every module.
TEST_F(ProductEditionTest, FeatureFlagsAreTheGatesBitForBit)
{
    const auto bit = [](bool on, int n) { return on ? (1u << n) : 0u; };
    for (std::uint32_t module = 1; module <= 40; ++module)
    {
        SetEdition(module);
        SCOPED_TRACE(module);
        const std::uint32_t flags = (IsEditionPocketmeet() ? 0xEF7B9Cu : 0xEF7BDDu) |
                                    bit(EditionGate3(), 24) | bit(EditionGate9(), 25) |
                                    bit(EditionGate14(), 26) |
                                    bit(IsEditionFullUnattendedOrPockethelp(), 29);
        const std::uint32_t flags2 =
            bit(EditionGate12(), 0) | bit(EditionGate11(), 1) | bit(EditionGate16(), 2) |
            bit(EditionGate5(), 3) | bit(EditionGate9(), 4) | bit(EditionGate10(), 7) |
            bit(EditionGate15(), 8) | bit(EditionGate13(), 9) | bit(EditionGate17(), 10) |
            bit(EditionGate4(), 11) | bit(EditionGate9(), 12);
        EXPECT_EQ(flags, EditionFeatureFlagsOfModule(module));
        EXPECT_EQ(flags2, EditionFeatureFlags2OfModule(module));
    }
    EXPECT_EQ(0x20EF7BDDu, EditionFeatureFlagsOfModule(2));
    EXPECT_EQ(0x20EF7BDDu, EditionFeatureFlagsOfModule(3));
    EXPECT_EQ(0x8u, EditionFeatureFlags2OfModule(2));
    EXPECT_EQ(0x8u, EditionFeatureFlags2OfModule(3));
}

TEST(MeetingVersionTest, FlagsOfTwoParticipants)
{
    struct Case
    {
        std::uint32_t first;
        std::uint32_t second;
        bool compatible;
    };
    const Case cases[] = {
        {25, 0, true},  {25, 1, true},  {25, 2, true},  {25, 16, true}, {25, 31, true},
        {8, 0, true},   {8, 1, true},   {8, 8, true},   {8, 16, false}, {8, 24, false},
        {8, 4, true},   {1, 0, true},   {1, 1, true},   {1, 9, false},  {1, 2, true},
        {0, 0, true},   {0, 4, true},   {0, 2, true},   {0, 25, false}, {0, 1, false},
        {1, 25, false}, {9, 25, false}, {16, 25, true}, {2, 8, false},  {4, 6, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " with " << c.second);
        EXPECT_EQ(c.compatible, AreMeetingVersionsCompatible(c.first, c.second));
    }
    EXPECT_TRUE(IsMeetingVersionCompatible(25, 25));
    EXPECT_TRUE(IsMeetingVersionCompatible(25, 2));
    EXPECT_TRUE(IsMeetingVersionCompatible(1, 4));
    EXPECT_FALSE(IsMeetingVersionCompatible(25, 16));
    EXPECT_FALSE(IsMeetingVersionCompatible(0, 1));
}

}  // namespace
}  // namespace klhelper
