#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/text/TextConversion.h"
#include "gui/edition/customization/CustomConfigurationFolders.h"
#include "gui/edition/customization/CustomConfigurationJson.h"
#include "platform/files/ExtendedAttributes.h"
#include "tests/gui/edition/customization/ConfigurationTestFiles.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace
{

namespace fs = std::filesystem;
using klcustomizable::CustomConfigurationJson;

// A bundle folder with the given entries in its "Contents/Library".
std::string MakeBundle(const kltest::TempDir& root, const std::vector<std::string>& entries)
{
    const std::string bundle = root.File("Fixture.app");
    fs::create_directories(bundle + "/Contents/Library");
    for (const auto& entry : entries)
    {
        kltest::WriteWholeFile(bundle + "/Contents/Library/" + entry, "");
    }
    return bundle;
}

TEST(CustomConfigurationStorageTest, IdAndSessionCodeComeFromTheBundleEntriesThenTheAttribute)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> entries;
        std::optional<std::string> id;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"nothing", {"Kolmarinth.json"}, std::nullopt, std::nullopt},
        {"prefix alone", {"idc", "ids"}, std::nullopt, std::nullopt},
        {"one character", {"idcx", "ids1"}, "x", "1"},
        {"last entry wins", {"idcbeta", "idcalpha", "ids12345678"}, "beta", "12345678"},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        kltest::TempDir root;
        const std::string bundle = MakeBundle(root, testCase.entries);
        EXPECT_EQ(testCase.id, klcustomizable::CustomConfigurationId(bundle));
        EXPECT_EQ(testCase.code, klcustomizable::SupportSessionCode(bundle));
    }

    kltest::TempDir root;
    const std::string bundle = MakeBundle(root, {});
    if (klplatform::SetExtendedAttribute(bundle, klcustomizable::kConfigurationIdAttribute,
                                         "idcfromattribute") != 0)
    {
        GTEST_SKIP() << "the file system keeps no user attributes";
    }
    EXPECT_EQ("fromattribute", klcustomizable::CustomConfigurationId(bundle));
    EXPECT_EQ(std::nullopt, klcustomizable::SupportSessionCode(bundle));
    kltest::WriteWholeFile(bundle + "/Contents/Library/idcentry", "");
    EXPECT_EQ("entry", klcustomizable::CustomConfigurationId(bundle));
    fs::remove(bundle + "/Contents/Library/idcentry");
    klplatform::SetExtendedAttribute(bundle, klcustomizable::kConfigurationIdAttribute, "noprefix");
    EXPECT_EQ(std::nullopt, klcustomizable::CustomConfigurationId(bundle));
}

TEST(CustomConfigurationStorageTest, FoldersAreTheBundleLibraryThenTheCreatedPerUserFolder)
{
    kltest::LogFileCapture home;  // sets KL_HOME to a temporary folder
    kltest::TempDir root;
    const std::string bundle = MakeBundle(root, {});
    const auto folders = klcustomizable::CustomConfigurationPaths("abc", bundle + "/", false);
    ASSERT_EQ(2U, folders.size());
    EXPECT_EQ(bundle + "/Contents/Library", folders[0]);
    EXPECT_EQ("Custom Configurations/abc", fs::path(folders[1]).parent_path().filename().string() +
                                               "/" + fs::path(folders[1]).filename().string());
    EXPECT_TRUE(fs::is_directory(folders[1]));
    EXPECT_EQ(std::vector<std::string>{folders[1]},
              klcustomizable::CustomConfigurationPaths("abc", bundle, true));

    // An id that is not one plain path component names no per-user folder.
    for (const char* id : {"a/b", "..", ".", "a\\b", "../../x"})
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(klcustomizable::IsUsableConfigurationId(id));
        EXPECT_TRUE(klcustomizable::CustomConfigurationPaths(id, bundle, true).empty());
    }
    EXPECT_FALSE(klcustomizable::IsUsableConfigurationId(std::string("a\0b", 3)));
    EXPECT_TRUE(klcustomizable::IsUsableConfigurationId("a.b-c_d e"));
}

class ConfigurationFilesTest : public ::testing::Test
{
protected:
    // A configuration in `source` with the given files (the JSON file always).
    std::shared_ptr<CustomConfigurationJson> Make(const std::vector<std::string>& extraFiles)
    {
        kltest::WriteWholeFile(m_source.File("Kolmarinth.json"),
                               R"({"module": "Pockethelp", "id": "abc"})");
        for (const auto& name : extraFiles)
        {
            kltest::WriteWholeFile(m_source.File(name), "new " + name);
        }
        auto configuration =
            std::make_shared<CustomConfigurationJson>(klhelper::Utf8ToWString(m_source.Path()));
        EXPECT_TRUE(configuration->Load(klcustomizable::AcceptedModules(), true));
        configuration->SetPauseForTests([this](std::chrono::milliseconds pause)
                                        { m_pauses.push_back(pause); });
        return configuration;
    }

    kltest::LogFileCapture m_log{klhelper::LogLevelVerbose};
    kltest::TempDir m_source;
    kltest::TempDir m_target;
    std::vector<std::chrono::milliseconds> m_pauses;
};

TEST_F(ConfigurationFilesTest, CopyReplacesTheFourFilesAndRemovesWhatTheConfigurationLacks)
{
    const auto configuration = Make({"disclaimer.txt", "Kolmarinth.sig"});
    kltest::WriteWholeFile(m_source.File("other.txt"), "not part of it");
    kltest::WriteWholeFile(m_target.File("logo.png"), "older logo");
    kltest::WriteWholeFile(m_target.File("disclaimer.txt"), "older disclaimer");
    kltest::WriteWholeFile(m_target.File("unrelated"), "stays");

    ASSERT_TRUE(configuration->Update(klhelper::Utf8ToWString(m_target.Path())));
    EXPECT_EQ(kltest::ReadWholeFile(m_source.File("Kolmarinth.json")),
              kltest::ReadWholeFile(m_target.File("Kolmarinth.json")));
    EXPECT_EQ("new disclaimer.txt", kltest::ReadWholeFile(m_target.File("disclaimer.txt")));
    EXPECT_FALSE(fs::exists(m_target.File("logo.png")));
    EXPECT_FALSE(fs::exists(m_target.File("other.txt")));
    EXPECT_EQ("stays", kltest::ReadWholeFile(m_target.File("unrelated")));
    EXPECT_TRUE(m_pauses.empty());
    EXPECT_TRUE(m_log.Contains("CustomConfigurationBase::Update: copy configuration abc to " +
                               m_target.Path() + " ok"))
        << m_log.Text();
}

TEST_F(ConfigurationFilesTest, DeleteRemovesOnlyTheFourFilesAndSucceedsWhenTheyAreGone)
{
    const auto configuration = Make({"logo.png"});
    kltest::WriteWholeFile(m_source.File("other.txt"), "stays");
    ASSERT_TRUE(configuration->Delete());
    EXPECT_FALSE(fs::exists(m_source.File("Kolmarinth.json")));
    EXPECT_FALSE(fs::exists(m_source.File("logo.png")));
    EXPECT_TRUE(fs::exists(m_source.File("other.txt")));
    EXPECT_TRUE(fs::is_directory(m_source.Path()));
    // Already gone: still a success.
    ASSERT_TRUE(configuration->Delete());
    EXPECT_EQ(2U,
              m_log.CountContaining("CustomConfigurationBase::Delete: delete configuration abc ok"))
        << m_log.Text();
    EXPECT_TRUE(m_pauses.empty());
}

TEST_F(ConfigurationFilesTest, AFailingFileIsRetriedThreeTimesFromTheFirstFileWithAPauseAfterEach)
{
    const auto configuration = Make({});
    // A folder with content where "disclaimer.txt" (the second name) lies
    // cannot be removed, nor replaced by a file.
    fs::create_directories(m_source.File("disclaimer.txt/inside"));
    EXPECT_FALSE(configuration->Delete());
    EXPECT_EQ(3U, m_log.CountContaining("CustomConfigurationBase::Delete. Couldn't delete files."));
    EXPECT_TRUE(m_log.Contains("CustomConfigurationBase::Delete: delete configuration abc failed"));
    EXPECT_EQ(std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(500)), m_pauses);

    // The first file went in the first attempt; the copy starts again with
    // it each time.
    m_pauses.clear();
    const auto again = Make({});
    fs::remove_all(m_source.File("disclaimer.txt"));
    kltest::WriteWholeFile(m_source.File("disclaimer.txt"), "text");
    fs::create_directories(m_target.File("disclaimer.txt/inside"));
    EXPECT_FALSE(again->Update(klhelper::Utf8ToWString(m_target.Path())));
    EXPECT_EQ(3U,
              m_log.CountContaining("CustomConfigurationBase::Update. Couldn't replace files."));
    EXPECT_TRUE(fs::exists(m_target.File("Kolmarinth.json")));
    EXPECT_EQ(3U, m_pauses.size());
}

}  // namespace
