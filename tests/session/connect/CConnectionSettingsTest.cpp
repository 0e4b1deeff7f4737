#include "session/connect/CConnectionSettings.h"

#include <gtest/gtest.h>

#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{

TEST(CConnectionSettingsTest, OnlyValidWindowAndScalingSettingsAreTaken)
{
    struct Case
    {
        int window;
        int scaling;
        int percent;
        std::int32_t windowMode;
        std::int32_t scalingMode;
        std::int32_t scalingPercent;
    };
    const Case cases[] = {
        {-1, -1, 0, 0, 0, 100}, {1, 4, 50, 0, 0, 100}, {2, 2, 50, 2, 2, 100},
        {0, 3, 0, 0, 3, 100},   {2, 3, 75, 2, 3, 75},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.window << " " << c.scaling << " " << c.percent);
        kltest::SettingsTestHome home;
        kltest::TestUserSettings settings;
        for (const auto& [key, value] : {std::make_pair(L"ClientWindow_Mode", c.window),
                                         std::make_pair(L"ClientScaling_Mode", c.scaling),
                                         std::make_pair(L"ClientScaling_Percent", c.percent)})
        {
            settings.SetProperty(key, klhelper::PropertyValue(value), true,
                                 klhelper::ChangedByLogic);
        }
        const CConnectionSettings connection(&settings);
        EXPECT_EQ(connection.GetWindowMode(), c.windowMode);
        EXPECT_EQ(connection.GetScalingMode(), c.scalingMode);
        EXPECT_EQ(connection.GetScalingPercent(), c.scalingPercent);
    }
}

TEST(CConnectionSettingsTest, TheQualityChoiceMapsToAModeOrToNone)
{
    CConnectionSettings connection(nullptr);
    EXPECT_EQ(connection.GetDisplayValue52(), 1);
    EXPECT_EQ(connection.GetDisplayValue53(), 0);
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 0}, {2, 2}, {3, 1},
                                                             {4, 3}, {5, 4}, {0, 4}};
    for (const auto& [choice, mode] : cases)
    {
        connection.SetQualityChoice(choice);
        EXPECT_EQ(connection.MappedQualityChoice(), mode) << choice;
    }
}

}  // namespace
}  // namespace klshared
