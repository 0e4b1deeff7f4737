#include "app/environment/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "app/environment/AppBundle.h"
#include "app/environment/ApplicationSupportPath.h"
#include "app/environment/KolmarinthID.h"
#include "core/logging/Logging.h"
#include "tests/app/support/ProcessSetup.h"
#include "tests/support/LogFileCapture.h"

namespace
{

TEST(ProcessIdentityTest, OEMIdentifiersHaveSixOrThirtySixCharacters)
{
    kltest::LogFileCapture capture(klhelper::LogLevelVerbose);
    struct Case
    {
        std::wstring id;
        bool valid;
    } cases[] = {
        {std::wstring(36, L'a'), true},
        {std::wstring(35, L'a'), false},
        {L"abcdef", true},
        {L"abcde", false},
        {L"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id.size());
        EXPECT_EQ(c.valid, IsValidOEMID(c.id));
    }
    EXPECT_EQ(1u, capture.CountContaining("IsValidOEMID: oemid:\"abcdef\" length:\"6\""));
    EXPECT_FALSE(HasValidOEMID());
}

TEST(ProcessIdentityTest, UserIds)
{
    EXPECT_EQ(static_cast<int>(getuid()), GetCurrentUserId());
    EXPECT_GE(GetConsoleUserId(), -1);
    EXPECT_EQ(klhelper::IsRootUser(), getuid() == 0);
}

TEST(ProcessIdentityTest, PartnerIdsInTexts)
{
    struct Case
    {
        const char* text;
        int value;
        const char* shown;
    } cases[] = {
        {"Office PC (123 456 789)", 123456789, "123456789"},
        {"123\xC2\xA0"
         "456\xC2\xA0"
         "789",
         123456789, "123456789"},
        {"", -1, "-1"},
        {"letters", -1, "-1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, KolmarinthID::KolmarinthIDValueWithString(c.text));
        EXPECT_EQ(c.shown, KolmarinthID::KolmarinthIDStringWithString(c.text));
        EXPECT_EQ(c.value != -1, KolmarinthID::IsKolmarinthIDValid(c.text));
    }
    EXPECT_EQ(-1, KolmarinthID::UndefinedKolmarinthID());
}

TEST(ProcessIdentityTest, TheApplicationFolderIsTheNearestAppAbove)
{
    struct Case
    {
        const char* path;
        const char* bundle;
    } cases[] = {
        {"/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS",
         "/Applications/Outer.app/Contents/Helpers/Inner.app"},
        {"/Applications/Kolmarinth.app", "/Applications/Kolmarinth.app"},
        {"/Applications/Kolmarinth.app/", "/Applications/Kolmarinth.app"},
        {"/usr/local/bin", "/"},
        {"/", "/"},
        {"relative/folder", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.bundle, AppBundle::AppBundlePathFrom(c.path));
    }
}

TEST(ProcessIdentityTest, ApplicationSupportFolder)
{
    kltest::ProcessSetup setup;
    kltest::TempDir home;
    kltest::ProcessSetup::SetVariable("KL_HOME", home.Path());
    setup.SetArguments({});
    // The product's folder already names the product; other bundles get a
    // folder of their own inside it.
    const std::string support = home.Path() + "/.local/share/kolmarinth";
    EXPECT_EQ(support, ApplicationSupportPath::ApplicationSupportPathForApp());
    EXPECT_EQ(support, ApplicationSupportPath::ApplicationSupportPathWithBundle("/x/Kolmarinth.app",
                                                                                std::nullopt));
    EXPECT_EQ(support + "/Helper", ApplicationSupportPath::ApplicationSupportPathWithBundle(
                                       "/x/Helper.app", std::nullopt));

    if (getuid() == 0)
    {
        // The desktop process of a root session keeps its files in the
        // temporary directory.
        kltest::ProcessSetup::SetArgumentList({"/opt/kolmarinth/Kolmarinth_Desktop"});
        const std::string folder = ApplicationSupportPath::UserApplicationSupportFolder();
        EXPECT_EQ(std::string::npos, folder.find(home.Path())) << folder;
        EXPECT_EQ(folder + "/Kolmarinth", ApplicationSupportPath::ApplicationSupportPathForApp());
    }
}

}  // namespace
