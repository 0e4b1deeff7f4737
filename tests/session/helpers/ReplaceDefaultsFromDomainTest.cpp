#include "session/helpers/ReplaceDefaultsFromDomain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/files/AtomicFile.h"
#include "settings/plist/PlistXml.h"
#include "settings/storage/PreferenceDomain.h"
#include "settings/userdefaults/UserDefaultsMigration.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{

std::string MigrationFile(const std::string& name)
{
    return klhelper::UserDefaultsMigration::ApplicationSupportPath() + "/" + name;
}

TEST(ReplaceDefaultsFromDomainTest, TheSourceIsTheFileNameOrTheFolderJoinedWithIt)
{
    kltest::SettingsTestHome home;
    klhelper::PreferenceDomain source("com.kolmarinth.kolmarinth10.Machine",
                                      klhelper::PreferenceUserScope::CurrentUser,
                                      klhelper::PreferenceHostScope::AnyHost);
    const klhelper::PlistValue value = klhelper::PlistValue::Integer(3);
    ASSERT_TRUE(source.SetValue("Always_Online", &value));

    ReplaceDefaultsFromDomain(std::nullopt, "com.kolmarinth.kolmarinth10.Machine",
                              "com.kolmarinth.kolmarinth10");
    std::string text;
    ASSERT_EQ(klplatform::ReadWholeFile(MigrationFile("com.kolmarinth.kolmarinth10"), text), 0);
    klhelper::PlistValue parsed;
    std::string error;
    ASSERT_TRUE(klhelper::ParsePlistXml(text, parsed, error)) << error;
    EXPECT_EQ(parsed.DictionaryValue(), source.CopyAll());

    // A folder without the domain's file writes nothing.
    ReplaceDefaultsFromDomain(std::string("/nonexistent/Preferences/"), "com.example.missing",
                              "com.example.target");
    struct stat status
    {
    };
    EXPECT_NE(::stat(MigrationFile("com.example.target").c_str(), &status), 0);
}

}  // namespace
}  // namespace klshared
