#include "gui/mainwindow/colors/KLColor.h"

#include <gtest/gtest.h>

#include "gui/mainwindow/colors/CommonDesignProperties.h"

namespace klgui
{
namespace
{

TEST(KLColorTest, EveryExportedNameHasAColourAndOthersNone)
{
    for (const char* name :
         {KLColorStausOKColor, KLColorStausTryColor, KLColorStausFailedColor,
          KLColorBuddyListMouseOverFillColor, KLColorBuddyListMouseOverBorderColor,
          KLColorBuddyListArrowBorderColor, KLColorApplicationSelectionBackgroundColor,
          KLColorApplicationSelectionColor})
    {
        SCOPED_TRACE(name);
        const auto color = KLColor::ColorWithName(name);
        ASSERT_TRUE(color);
        EXPECT_EQ(color->name, name);
    }
    EXPECT_EQ(KLColor::ColorWithName("KLColorStatusOKColor"), std::nullopt);
}

TEST(KLColorTest, TheStatusColoursAreTheFrameworksAndDiffer)
{
    const CommonDesignProperties properties;
    EXPECT_EQ(properties.StatusOKColor(), KLColor::ColorWithName(KLColorStausOKColor));
    EXPECT_EQ(properties.StatusTryColor(), KLColor::ColorWithName(KLColorStausTryColor));
    EXPECT_EQ(properties.StatusFailedColor(), KLColor::ColorWithName(KLColorStausFailedColor));
    EXPECT_NE(properties.StatusOKColor(), properties.StatusFailedColor());
}

TEST(KLColoredViewTest, AnUnboundViewKeepsWhatItWasGiven)
{
    KLColoredView view;
    EXPECT_FALSE(view.IsBound());
    view.SetColor(KLColor::ColorWithName(KLColorStausTryColor));
    view.Bind();
    EXPECT_TRUE(view.IsBound());
    EXPECT_EQ(view.GetColor(), KLColor::ColorWithName(KLColorStausTryColor));
}

}  // namespace
}  // namespace klgui
