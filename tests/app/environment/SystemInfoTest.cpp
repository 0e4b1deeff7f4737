#include "app/environment/SystemInfo.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/app/support/ProcessSetup.h"

namespace
{

TEST(SystemInfoTest, AMachineValueIsReadAgainOnlyWhileItIsZero)
{
    std::vector<std::uint32_t> readings = {0, 0, 2600, 1};
    std::size_t reads = 0;
    klclientbase::CachedMachineValue value([&] { return readings.at(reads++); });
    EXPECT_EQ(0u, value.Get());
    EXPECT_EQ(0u, value.Get());
    EXPECT_EQ(2600u, value.Get());
    EXPECT_EQ(2600u, value.Get());
    EXPECT_EQ(3u, reads);
}

TEST(SystemInfoTest, TheMachineAnswersStayTheSame)
{
    const std::uint32_t cores = klclientbase::GetPhysicalCPUCount();
    EXPECT_GT(cores, 0u);
    EXPECT_EQ(cores, klclientbase::GetPhysicalCPUCount());
    EXPECT_EQ(klclientbase::GetMaxCPUFrequencyMHz(), klclientbase::GetMaxCPUFrequencyMHz());
}

TEST(SystemInfoTest, TheInterfaceLanguageIsTheFirstPreferredInLowerCase)
{
    kltest::ProcessSetup setup;
    setup.ClearLanguages();
    struct Case
    {
        std::vector<std::string> arguments;
        const wchar_t* expected;
    } cases[] = {
        {{"-AppleLanguages", "(en-US, de)"}, L"en-us"},
        {{"-AppleLanguages", "(\"zh-Hans\")"}, L"zh-hans"},
        {{"-AppleLanguages", "()"}, L"en"},
        {{}, L"en"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        setup.SetArguments(c.arguments);
        EXPECT_EQ(c.expected, klclientbase::GetUILanguage());
    }

    // Without the argument the system's list counts.
    setup.SetArguments({});
    kltest::ProcessSetup::SetVariable("LANGUAGE", "pt_BR:en");
    EXPECT_EQ(L"pt-br", klclientbase::GetUILanguage());
}

}  // namespace
