#include "app/text/TranslateStringID.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/text/StringsTable.h"
#include "core/logging/Logging.h"
#include "tests/app/support/ProcessSetup.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace
{

// An application folder "App" with English and German tables, and a German
// table in the folder that holds the application.
class TranslateStringIDTest : public ::testing::Test
{
protected:
    TranslateStringIDTest()
    {
        WriteTable(m_root.Path() + "/App/Resources/en.lproj",
                   "\"IDS_BOTH\" = \"both-en\";\n\"IDS_EN_ONLY\" = \"english\";\n");
        WriteTable(m_root.Path() + "/App/Resources/de.lproj",
                   "\"IDS_BOTH\" = \"both-de\";\n\"IDS_DE_ONLY\" = \"deutsch\";\n");
        WriteTable(m_root.Path() + "/de.lproj", "\"IDS_BOTH\" = \"outside\";\n");
        kltest::ProcessSetup::SetVariable("KL_RESOURCES_DIR", m_root.Path() + "/App/Resources");
        m_setup.ClearLanguages();
        Restart();
    }
    ~TranslateStringIDTest() override { Restart(); }

    static void WriteTable(const std::string& folder, const std::string& content)
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Localizable.strings") << content;
    }
    // As after a new start of the process.
    static void Restart()
    {
        SetAppDelegateInitialized(false);
        ResetTranslationStateForTesting();
    }

    kltest::ProcessSetup m_setup;
    kltest::TempDir m_root;
};

TEST_F(TranslateStringIDTest, DelegateModeFallsBackToEnglishWithAWarning)
{
    kltest::LogFileCapture capture(klhelper::LogLevelWarning);
    m_setup.SetArguments({"-AppleLanguages", "(de-DE, en)"});
    SetAppDelegateInitialized(true);
    EXPECT_EQ(L"both-de", TranslateStringID(L"IDS_BOTH"));
    EXPECT_EQ(L"deutsch", TranslateStringID(L"IDS_DE_ONLY"));
    EXPECT_EQ(L"english", TranslateStringID(L"IDS_EN_ONLY"));
    EXPECT_EQ(L"english", TranslateStringID(L"IDS_EN_ONLY"));
    EXPECT_EQ(L"IDS_NOWHERE", TranslateStringID(L"IDS_NOWHERE"));
    EXPECT_EQ(2u, capture.CountContaining("No translation for stringID: IDS_EN_ONLY"));
    EXPECT_EQ(1u, capture.CountContaining("No translation for stringID: IDS_NOWHERE"));
    EXPECT_EQ(0u, capture.CountContaining("IDS_BOTH"));
}

TEST_F(TranslateStringIDTest, StandaloneModePrefersTheTableNextToTheApplication)
{
    kltest::LogFileCapture capture(klhelper::LogLevelWarning);
    m_setup.SetArguments({"-AppleLanguages", "(de)"});
    EXPECT_EQ(L"outside", TranslateStringID(L"IDS_BOTH"));
    EXPECT_EQ(L"deutsch", TranslateStringID(L"IDS_DE_ONLY"))
        << "a text the outside table lacks stays the application's own";
    EXPECT_EQ(L"IDS_EN_ONLY", TranslateStringID(L"IDS_EN_ONLY"));
    EXPECT_EQ(0u, capture.CountContaining("No translation"));
}

TEST_F(TranslateStringIDTest, WithoutPreferredLanguagesTheLanguageIsEnglish)
{
    EXPECT_EQ(L"both-en", TranslateStringID(L"IDS_BOTH"));
    EXPECT_EQ(L"IDS_DE_ONLY", TranslateStringID(L"IDS_DE_ONLY"));

    Restart();
    m_setup.SetArguments({"-AppleLanguages", "()"});
    SetAppDelegateInitialized(true);
    EXPECT_EQ(L"english", TranslateStringID(L"IDS_EN_ONLY"));
}

TEST_F(TranslateStringIDTest, TheLanguageIsChosenOncePerProcess)
{
    m_setup.SetArguments({"-AppleLanguages", "(de)"});
    EXPECT_EQ(L"outside", TranslateStringID(L"IDS_BOTH"));
    m_setup.SetArguments({"-AppleLanguages", "(en)"});
    SetAppDelegateInitialized(true);
    // Still German: the application's German text, and the table opened
    // before stays the fallback.
    EXPECT_EQ(L"both-de", TranslateStringID(L"IDS_BOTH"));
    EXPECT_EQ(L"IDS_EN_ONLY", TranslateStringID(L"IDS_EN_ONLY"));
}

TEST_F(TranslateStringIDTest, MissingIdentifiersAndFolders)
{
    kltest::LogFileCapture capture(klhelper::LogLevelWarning);
    EXPECT_EQ(L"", TranslateStringID(nullptr));
    EXPECT_EQ(1u, capture.CountContaining("Invalid string id"));

    // A language name that would leave the resource folder is not used.
    m_setup.SetArguments({"-AppleLanguages", "(../de)"});
    EXPECT_EQ(L"both-en", TranslateStringID(L"IDS_BOTH"));

    Restart();
    kltest::ProcessSetup::SetVariable("KL_RESOURCES_DIR", m_root.Path() + "/nothing");
    SetAppDelegateInitialized(true);
    EXPECT_EQ(L"IDS_BOTH", TranslateStringID(L"IDS_BOTH"));
}

TEST_F(TranslateStringIDTest, ConcurrentFirstLookupsAgree)
{
    m_setup.SetArguments({"-AppleLanguages", "(de)"});
    SetAppDelegateInitialized(true);
    std::vector<std::wstring> results(4);
    std::vector<std::thread> threads;
    for (std::wstring& result : results)
    {
        threads.emplace_back(
            [&result]
            {
                for (int i = 0; i < 50; ++i)
                {
                    result += TranslateStringID(i % 2 ? L"IDS_BOTH" : L"IDS_EN_ONLY");
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (const std::wstring& result : results)
    {
        EXPECT_EQ(results.front(), result);
    }
    EXPECT_EQ(0u, results.front().find(L"englishboth-de"));
}

// The source tree's resources; CTest names the source tree in the environment,
// a direct run uses the tree the tests were built from.
std::string SourceResources()
{
    const char* sourceDir = std::getenv("KL_TEST_SOURCE_DIR");
    return std::string(sourceDir ? sourceDir : KL_SOURCE_DIR) + "/app/resources";
}

TEST_F(TranslateStringIDTest, TheApplicationsTables)
{
    std::vector<std::size_t> bad;
    std::set<std::wstring> english;
    for (const char* language : {"en", "de"})
    {
        SCOPED_TRACE(language);
        const std::string path = SourceResources() + "/" + language + ".lproj/Localizable.strings";
        std::ifstream file(path);
        ASSERT_TRUE(file) << path;
        const std::string content((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
        const StringsTable table = StringsTable::Parse(content, &bad);
        EXPECT_TRUE(bad.empty());
        EXPECT_GT(table.Size(), 30u);
    }

    kltest::ProcessSetup::SetVariable("KL_RESOURCES_DIR", SourceResources());
    m_setup.SetArguments({"-AppleLanguages", "(de)"});
    SetAppDelegateInitialized(true);
    EXPECT_EQ(L"de", TranslateStringID(L"IDS_LNG"));
    EXPECT_EQ(L"OK", TranslateStringID(L"IDS_OK"));
    Restart();
    m_setup.SetArguments({"-AppleLanguages", "(fr)"});
    SetAppDelegateInitialized(true);
    EXPECT_EQ(L"en", TranslateStringID(L"IDS_LNG")) << "a language without a folder";
}

}  // namespace
