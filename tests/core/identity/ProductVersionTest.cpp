#include "core/identity/ProductVersion.h"

#include <gtest/gtest.h>

#include "core/identity/ProductEdition.h"
#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{

TEST(ProductVersionTest, VersionTextEndsInTheModuleCode)
{
    EXPECT_EQ(GetModuleCode(), L"Unknown");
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

}  // namespace
}  // namespace klhelper
