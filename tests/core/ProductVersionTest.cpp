#include "core/ProductVersion.h"

#include <gtest/gtest.h>

#include "core/PreferredLanguage.h"
#include "core/ProductEdition.h"
#include "core/TextConversion.h"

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

TEST(ProductVersionTest, LanguageCodeOfLocaleNames)
{
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"de_DE.UTF-8", L"de"}, {"fr", L"fr"}, {"EN_us", L"en"}, {"sr_RS@latin", L"sr"}, {"C", L""},
        {"POSIX", L""},         {"", L""},     {"C.UTF-8", L""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(LanguageOfLocale(c.first), c.second) << c.first;
    }
}

}  // namespace
}  // namespace klhelper
