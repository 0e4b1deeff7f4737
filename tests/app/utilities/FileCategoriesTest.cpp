#include "app/utilities/FileCategories.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/utilities/system/GUIEnvironment.h"
#include "app/utilities/system/PlatformFunctions.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/PrivateFolders.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"

namespace
{

TEST(FileCategoriesTest, AFreeNameCountsOnFromTwo)
{
    kltest::TempDir folder;
    EXPECT_EQ(folder.File("report.txt"), AvailableFilePathWithName("report", "txt", folder.Path()));
    std::ofstream(folder.File("report.txt")).put('1');
    std::ofstream(folder.File("report 2.txt")).put('2');
    EXPECT_EQ(folder.File("report 3.txt"),
              AvailableFilePathWithName("report", "txt", folder.Path()));
    // Without an extension no candidate gets one; a link counts as taken.
    ASSERT_EQ(0, symlink("/nonexistent", folder.File("notes").c_str()));
    EXPECT_EQ(folder.File("notes 2"), AvailableFilePathWithName("notes", "", folder.Path()));
    EXPECT_EQ(folder.File("report 2"), AvailableFilePathWithName("report 2", "", folder.Path()));
}

TEST(FileCategoriesTest, TheProgressMarkIsKeptUntilTheFileIsComplete)
{
    kltest::TempDir folder;
    const std::string file = folder.File("incoming.bin");
    std::ofstream(file).put('x');
    if (klplatform::SetExtendedAttribute(file, "user.probe", "1") != 0)
    {
        GTEST_SKIP() << "the file system keeps no user attributes";
    }
    ShowProgress(0.5f, file);
    EXPECT_EQ(std::optional<std::string>("0.500000"),
              klplatform::ExtendedAttribute(file, kProgressAttribute));
    ShowProgress(0.0f, file);
    EXPECT_EQ(std::optional<std::string>("0.000000"),
              klplatform::ExtendedAttribute(file, kProgressAttribute));
    ShowProgress(1.0f, file);
    EXPECT_EQ(std::nullopt, klplatform::ExtendedAttribute(file, kProgressAttribute));
    // A missing file is no error.
    ShowProgress(0.25f, folder.File("missing"));
}

TEST(FileCategoriesTest, FoldersOfTheUser)
{
    kltest::TempDir home;
    kltest::ScopedEnvironment klHome("KL_HOME", home.Path());
    EXPECT_EQ(home.Path() + "/Downloads", DownloadPath());
    EXPECT_EQ(DownloadPath(), GetDownloadPathUTF8());
    if (getuid() != 0)
    {
        EXPECT_EQ(home.Path() + "/.cache/kolmarinth", CachesPath());
    }
    int error = 0;
    const std::wstring temporary = GetTemporaryDirectory();
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(L'/', temporary.back());
    EXPECT_EQ(klhelper::Utf8ToWString(klplatform::PerUserTemporaryFolder(error)) + L"/", temporary);
    EXPECT_EQ(2149580800ULL, GetSystemMemorySize());
}

TEST(PlatformFunctionsTest, LockingWithoutTheSessionToolFailsAndThereIsNoPlugIn)
{
    kltest::TempDir bin;
    kltest::ScopedEnvironment path("PATH", bin.Path());
    EXPECT_FALSE(LockWorkstation());
    kltest::LogFileCapture log;
    RemoveAuthorizationPluginMechanism();
    EXPECT_TRUE(log.Contains(
        "RemoveAuthorizationPluginMechanism: this platform has no login-window plug-in"));
}

TEST(GUIEnvironmentTest, EditionAndVersionAnswers)
{
    kltest::SettingsTestHome home;
    const auto settings = klgui::CreateUserSettingsGUI().first;
    klshared::SetUserSettings(settings);
    KLUserDefaults::SetUserSettingsResolverFactory(
        [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
    KLUserDefaults::ResetKLUserDefaults();

    klhelper::SetEdition(3);
    EXPECT_TRUE(GUIEnvironment::IsPockethelp());
    EXPECT_TRUE(GUIEnvironment::HasCustomDesign());
    EXPECT_TRUE(GUIEnvironment::IsNoInstallation());
    EXPECT_FALSE(GUIEnvironment::IsPortable() || GUIEnvironment::IsFullVersion() ||
                 GUIEnvironment::IsHostModule() || GUIEnvironment::IsPocketmeet());
    klhelper::SetEdition(2);
    EXPECT_FALSE(GUIEnvironment::HasCustomDesign());
    EXPECT_EQ(L"10.0.41404", GUIEnvironment::BundleVersion());

    const struct
    {
        std::wstring version;
        std::wstring trimmed;
        bool beta;
        std::uint32_t major, minor, build;
    } cases[] = {
        {L"10.0.41404 PH", L"10.0.41404 PH", false, 10, 0, 41404},
        {L"  11.2.3 Beta  \n", L"11.2.3 Beta", true, 11, 2, 3},
        {L"Beta 12", L"Beta 12", false, 12, 0, 0},
        {L"", L"", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.version));
        settings->SetProperty(L"Version", c.version, true, klhelper::ChangedByLogic);
        EXPECT_EQ(c.trimmed, GUIEnvironment::KLVersion());
        EXPECT_EQ(c.beta, GUIEnvironment::IsBeta());
        EXPECT_EQ(c.major, GUIEnvironment::MajorVersion());
        EXPECT_EQ(c.minor, GUIEnvironment::MinorVersion());
        EXPECT_EQ(c.build, GUIEnvironment::BuildNumber());
    }
    KLUserDefaults::ResetKLUserDefaults();
    KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    klshared::SetUserSettings(nullptr);
}

}  // namespace
