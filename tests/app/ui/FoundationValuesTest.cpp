// The sound names, the values that stand in collections, the dispatch of
// observation notices by key path and the locale's country.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "app/ui/KeyPathDispatch.h"
#include "app/ui/LocaleCountry.h"
#include "app/ui/Sounds.h"
#include "app/ui/ValueStandIns.h"
#include "platform/application/desktop/DesktopRecorders.h"
#include "tests/app/support/ProcessSetup.h"
#include "tests/support/TempDir.h"

namespace klui
{
namespace
{

TEST(SoundsTest, BothNumberingsNameTheFourSoundsAndOtherTypesPlayNothing)
{
    struct Case
    {
        int type;
        std::optional<std::string> byType;
        std::optional<std::string> byProductType;
    };
    const Case cases[] = {
        {1, "Kolmarinth_IncomingInstantMessage", "Kolmarinth_IncomingInstantMessage"},
        {2, "Kolmarinth_Call", std::nullopt},
        {3, "Kolmarinth_JoinMeetingRequest", std::nullopt},
        {4, "Kolmarinth_RemoteControlRequest", std::nullopt},
        {8, std::nullopt, "Kolmarinth_JoinMeetingRequest"},
        {9, std::nullopt, "Kolmarinth_RemoteControlRequest"},
        {11, std::nullopt, "Kolmarinth_Call"},
        {0, std::nullopt, std::nullopt},
        {-1, std::nullopt, std::nullopt},
    };
    klplatform::SoundRecorder& recorder = klplatform::SoundRecorder::Instance();
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.type);
        EXPECT_EQ(SoundNameFromSoundType(each.type), each.byType);
        EXPECT_EQ(SoundNameFromKLSoundType(each.type), each.byProductType);
        recorder.Clear();
        PlaySoundWithType(each.type);
        PlaySoundWithKLSoundType(each.type);
        std::vector<std::string> expected;
        for (const auto& name : {each.byType, each.byProductType})
        {
            if (name)
            {
                expected.push_back(*name);
            }
        }
        EXPECT_EQ(recorder.Played(), expected);
    }
    recorder.Clear();
    PlaySoundNamed(std::nullopt);
    PlaySoundNamed(std::string());
    EXPECT_TRUE(recorder.Played().empty());
}

TEST(ValueStandInsTest, NullAnswersZeroValuesAndParticipantNumbersRoundTrip)
{
    const SaneNull null;
    EXPECT_EQ(null.SizeValue().width, 0);
    EXPECT_EQ(null.SizeValue().height, 0);
    EXPECT_EQ(null.FloatValue(), 0.0f);
    EXPECT_FALSE(null.BoolValue());

    for (const std::int64_t value : {std::int64_t{0}, std::int64_t{-1}, INT64_MIN, INT64_MAX,
                                     std::int64_t{0x0A000001'00000007}})
    {
        const klhelper::ParticipantIdentifier id(value);
        EXPECT_EQ(NumberWithParticipantIdentifier(id), value);
        EXPECT_EQ(ParticipantIdentifierValue(value), id);
    }
}

struct Notice
{
    int value = 0;
};

TEST(KeyPathDispatchTest, NoticesGoToTheirKeyPathsHandlerElseToTheGeneralOne)
{
    std::vector<std::wstring> calls;
    KeyPathDispatchTable<Notice> table(
        [&calls](const std::wstring& keyPath, const Notice& notice)
        { calls.push_back(L"general " + keyPath + L" " + std::to_wstring(notice.value)); });
    table.On(L"frame", [&calls](const std::wstring& keyPath, const Notice& notice)
             { calls.push_back(L"frame " + keyPath + L" " + std::to_wstring(notice.value)); });
    table.Dispatch(L"frame", {1});
    table.Dispatch(L"Frame", {2});
    table.Dispatch(L"hidden", {3});
    table.Dispatch(L"", {4});
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"frame frame 1", L"frame Frame 2",
                                                L"general hidden 3", L"general  4"}));

    EXPECT_EQ(KeyPathDispatchTable<Notice>::ObserverMethodName(L"isEnabled"),
              L"observeIsEnabledOfObject:change:context:");
    EXPECT_EQ(KeyPathDispatchTable<Notice>::ObserverMethodName(L""),
              L"observeOfObject:change:context:");

    KeyPathDispatchTable<Notice> withoutGeneral(nullptr);
    withoutGeneral.Dispatch(L"anything", {5});
}

// The country of the locale: its name from the strings tables and its
// calling code.
TEST(LocaleCountryTest, ListedRegionsHaveNameAndCodeOthersTheOtherName)
{
    kltest::ProcessSetup setup;
    kltest::TempDir resources;
    std::filesystem::create_directories(resources.Path() + "/en.lproj");
    std::ofstream(resources.Path() + "/en.lproj/Localizable.strings")
        << "\"IDS_COUNTRY_NAME_SWEDEN_CODE46\" = \"Sweden\";\n"
           "\"IDS_COUNTRY_NAME_US_CODE1\" = \"United States\";\n"
           "\"IDS_COUNTRY_NAME_OTHER_CODE_OTHER\" = \"Other countries\";\n";
    kltest::ProcessSetup::SetVariable("KL_RESOURCES_DIR", resources.Path());
    setup.ClearLanguages();
    struct Case
    {
        const char* locale;
        const wchar_t* name;
        const wchar_t* code;
    };
    const Case cases[] = {
        {"sv_SE.UTF-8", L"Sweden", L"46"},
        {"en_US.UTF-8", L"United States", L"1"},
        {"pt_BR.UTF-8", L"Other countries", L""},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.locale);
        ResetTranslationStateForTesting();
        kltest::ProcessSetup::SetVariable("LC_ALL", std::string(each.locale));
        EXPECT_EQ(GetLocaleCountryName(), each.name);
        EXPECT_EQ(GetLocaleCountryCallingCode(), each.code);
    }
    ResetTranslationStateForTesting();
}

}  // namespace
}  // namespace klui
