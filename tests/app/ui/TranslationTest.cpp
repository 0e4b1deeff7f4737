#include "app/ui/Translation.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ButtonView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "app/ui/KLViewController.h"
#include "core/logging/Logging.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/TextFieldView.h"
#include "tests/app/support/ProcessSetup.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace klui
{
namespace
{

// Application tables in English and German; some identifiers are English
// only, and the texts number their placeholders in any order.
class TranslationTest : public ::testing::Test
{
protected:
    TranslationTest()
    {
        WriteTable("en",
                   "\"IDS_BOTH\" = \"both-en\";\n"
                   "\"IDS_EN_ONLY\" = \"english\";\n"
                   "\"IDS_SAME_IN_DE\" = \"same-en\";\n"
                   "\"IDS_SWAPPED\" = \"%2% of %1%\";\n"
                   "\"IDS_TITLE\" = \"Connect\";\n");
        WriteTable("de",
                   "\"IDS_BOTH\" = \"both-de\";\n"
                   "\"IDS_DE_ONLY\" = \"deutsch\";\n"
                   "\"IDS_SAME_IN_DE\" = \"IDS_SAME_IN_DE\";\n"
                   "\"IDS_SWAPPED\" = \"%2% von %1%\";\n");
        kltest::ProcessSetup::SetVariable("KL_RESOURCES_DIR", m_root.Path());
        m_setup.ClearLanguages();
        ResetTranslationStateForTesting();
    }
    ~TranslationTest() override { ResetTranslationStateForTesting(); }

    void WriteTable(const std::string& language, const std::string& content)
    {
        const std::string folder = m_root.Path() + "/" + language + ".lproj";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Localizable.strings") << content;
    }

    kltest::ProcessSetup m_setup;
    kltest::TempDir m_root;
};

TEST_F(TranslationTest, LooksUpTheUsersLanguageThenEnglishThenTheTextItself)
{
    kltest::LogFileCapture capture(klhelper::LogLevelDebug);
    m_setup.SetArguments({"-AppleLanguages", "(de-DE, en)"});
    struct Case
    {
        const wchar_t* text;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"IDS_BOTH", L"both-de"},
        {L"IDS_DE_ONLY", L"deutsch"},
        {L"IDS_EN_ONLY", L"english"},
        // A German entry that only repeats the identifier counts as missing.
        {L"IDS_SAME_IN_DE", L"same-en"},
        {L"IDS_NOWHERE", L"IDS_NOWHERE"},
        {L"Already translated", L"Already translated"},
        {L"", L""},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::wstring(each.text).size());
        EXPECT_EQ(TLN(each.text), each.expected);
        EXPECT_EQ(TLC(each.text), each.expected);
    }
    EXPECT_EQ(TLC(nullptr), L"");
    EXPECT_EQ(0u, capture.CountContaining("No translation")) << "the lookup logs nothing";
}

TEST_F(TranslationTest, PlaceholdersBecomePositionalSpecifiersOnlyWhileTheirIndicesRunOn)
{
    struct Case
    {
        std::wstring text;
        std::wstring expected;
    };
    std::wstring nine;
    std::wstring nineConverted;
    for (int index = 1; index <= 9; ++index)
    {
        nine += L"%" + std::to_wstring(index) + L"%";
        nineConverted += L"%" + std::to_wstring(index) + L"$@";
    }
    const std::vector<Case> cases = {
        {L"%2% of %1%", L"%2$@ of %1$@"},
        {L"%1% and %1% again", L"%1$@ and %1$@ again"},
        {L"only %2%", L"only %2%"},
        {L"%1% then %3%", L"%1$@ then %3%"},
        {L"%10% alone with %1%", L"%10% alone with %1$@"},
        {L"%10%" + nine, L"%10$@" + nineConverted},
        {L"%10%" + nine.substr(0, nine.size() - 3),
         L"%10%" + nineConverted.substr(0, nineConverted.size() - 4)},
        // Placeholders that share a percent sign: the first one takes it, and
        // the conversion goes on only while the converted text holds the next.
        {L"%1%2%3%", L"%1$@2%3%"},
        {L"%1%%2%3% %4%", L"%1$@%2$@3% %4%"},
        {L"100% sure", L"100% sure"},
        {L"%%1%", L"%%1$@"},
        {L"", L""},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::string(each.text.begin(), each.text.end()));
        EXPECT_EQ(StringByReplacingWFormatPlaceholders(each.text), each.expected);
    }
}

TEST_F(TranslationTest, FormatIdPutsEachArgumentAtItsOwnPlaceholder)
{
    m_setup.SetArguments({"-AppleLanguages", "(de)"});
    EXPECT_EQ(StringByReplacingWFormatPlaceholdersInStringWithId(L"IDS_SWAPPED"), L"%2$@ von %1$@");
    EXPECT_EQ(StringWithFormatId(L"IDS_SWAPPED", {L"A", L"B"}), L"B von A");
    EXPECT_EQ(StringWithFormatId(L"IDS_SWAPPED", {L"A"}), L"%2$@ von A")
        << "a placeholder without an argument shows the gap";
    EXPECT_EQ(StringWithFormatId(L"IDS_NOWHERE", {L"A"}), L"IDS_NOWHERE");

    struct Case
    {
        const wchar_t* format;
        std::vector<std::wstring> arguments;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"%1$@%2$@%1$@", {L"x", L"y"}, L"xyx"},
        {L"50%% of %1$@", {L"it"}, L"50% of it"},
        {L"%0$@ %3$@ %1$", {L"a"}, L"%0$@ %3$@ %1$"},
        {L"%99999999999999$@ %", {L"a"}, L"%99999999999999$@ %"},
        {L"%1$@", {L"%2$@"}, L"%2$@"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::wstring(each.format).size());
        EXPECT_EQ(FormatWithArguments(each.format, each.arguments), each.expected);
    }
}

TEST_F(TranslationTest, LanguageStringIsTheShortCodeOfTheFirstPreferredLanguage)
{
    struct Case
    {
        const wchar_t* preferred;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"zh-Hant_TW", L"zhTW"}, {L"zh-Hant", L"zhTW"}, {L"zh-Hans", L"zhCN"},  {L"en", L"en"},
        {L"de-AT", L"de"},        {L"pt-BR", L"pt"},     {L"zh-Hant-HK", L"zh"}, {L"", L""},
    };
    for (const Case& each : cases)
    {
        EXPECT_EQ(LanguageStringOf(each.preferred), each.expected)
            << std::wstring(each.preferred).size();
    }
    m_setup.SetArguments({"-AppleLanguages", "(zh-Hans, de)"});
    EXPECT_EQ(LanguageString(), L"zhCN");
    m_setup.SetArguments({"-AppleLanguages", "(fr-CA)"});
    EXPECT_EQ(LanguageString(), L"fr");
}

TEST_F(TranslationTest, AWindowIsTranslatedOnceWithItsViewsAllTheWayDown)
{
    m_setup.SetArguments({"-AppleLanguages", "(de)"});
    const auto window = klplatform::HeadlessWindow::Create("IDS_TITLE");
    const auto box = std::make_shared<klplatform::HeadlessView>();
    const auto button = std::make_shared<klplatform::ButtonView>();
    button->SetTitle("IDS_DE_ONLY");
    button->SetToolTip("typed by the user");
    box->AddSubview(button);
    window->GetContentView()->AddSubview(box);

    TranslateWindowStrings(*window);
    EXPECT_EQ(window->GetTitle(), "Connect") << "English, since German lacks it";
    EXPECT_EQ(button->GetTitle(), "deutsch") << "a nested view's title";
    EXPECT_EQ(button->GetToolTip(), "typed by the user") << "no identifier: left as it is";

    TranslateWindowStrings(*window);
    EXPECT_EQ(window->GetTitle(), "Connect") << "a second translation changes nothing";
    EXPECT_EQ(button->GetTitle(), "deutsch");
}

// A view controller translates its view once the view has loaded.
TEST_F(TranslationTest, AViewControllerTranslatesItsViewWhenItHasLoaded)
{
    auto view = std::make_shared<klplatform::HeadlessView>();
    auto button = std::make_shared<klplatform::ButtonView>("IDS_TITLE");
    auto label = std::make_shared<klplatform::TextFieldView>("Not an identifier");
    button->SetToolTip("IDS_EN_ONLY");
    view->AddSubview(button);
    button->AddSubview(label);
    KLViewController controller(view);
    controller.AwakeFromNib();
    EXPECT_EQ(button->GetTitle(), "Connect");
    EXPECT_EQ(button->GetToolTip(), "english");
    EXPECT_EQ(label->GetText(), "Not an identifier");
    KLViewController bare;
    EXPECT_NO_THROW(bare.AwakeFromNib());
}

}  // namespace
}  // namespace klui
