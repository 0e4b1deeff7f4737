#include "settings/userdefaults/UserDefaultsMigration.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/files/AtomicFile.h"
#include "settings/plist/PlistXml.h"
#include "settings/storage/PreferenceDomain.h"
#include "tests/support/SettingsTestHome.h"

namespace klhelper
{
namespace
{
using Dictionary = UserDefaultsMigration::Dictionary;

constexpr const char* kMachineDomain = "com.kolmarinth.kolmarinth10.Machine";

PreferenceDomain UserDomain(const std::string& applicationId)
{
    return PreferenceDomain(applicationId, PreferenceUserScope::CurrentUser,
                            PreferenceHostScope::AnyHost);
}

std::string MigrationFile(const std::string& name)
{
    return UserDefaultsMigration::ApplicationSupportPath() + "/" + name;
}

bool Exists(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0;
}

class UserDefaultsMigrationTest : public ::testing::Test
{
protected:
    kltest::SettingsTestHome m_home;
};

TEST_F(UserDefaultsMigrationTest, SupportFolderLiesUnderTheHome)
{
    EXPECT_EQ(UserDefaultsMigration::ApplicationSupportPath(),
              m_home.Path() + "/.local/share/kolmarinth");
}

TEST_F(UserDefaultsMigrationTest, HandedOverDomainIsImportedOnceAndTheFileRemoved)
{
    Dictionary handedOver;
    handedOver["Always_Online"] = PlistValue::Boolean(true);
    handedOver["Shared"] = PlistValue::String("from file");
    // A domain name with a path writes the file under its last component.
    UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaults(
        std::string("/Library/Preferences/") + kMachineDomain, handedOver);
    ASSERT_TRUE(Exists(MigrationFile(kMachineDomain)));

    PreferenceDomain target = UserDomain(kMachineDomain);
    const PlistValue stale = PlistValue::String("stale");
    ASSERT_TRUE(target.SetValue("OnlyInDomain", &stale));

    UserDefaultsMigration::ImportDefaultsWithDomain(kMachineDomain, std::nullopt, false);
    EXPECT_EQ(target.CopyAll(), handedOver);
    EXPECT_FALSE(Exists(MigrationFile(kMachineDomain)));

    // Nothing is left to import: a second import keeps the domain as it is.
    const PlistValue later = PlistValue::Integer(5);
    ASSERT_TRUE(target.SetValue("Later", &later));
    UserDefaultsMigration::ImportDefaultsWithDomain(kMachineDomain, std::nullopt, false);
    EXPECT_EQ(target.CopyValue("Later"), later);
    EXPECT_EQ(target.CopyAll().size(), 3u);
}

TEST_F(UserDefaultsMigrationTest, MergingKeepsKeysTheFileLacksAndLetsTheFileWin)
{
    PreferenceDomain target = UserDomain(kMachineDomain);
    const PlistValue kept = PlistValue::Integer(1);
    const PlistValue old = PlistValue::String("old");
    ASSERT_TRUE(target.SetValue("Kept", &kept));
    ASSERT_TRUE(target.SetValue("Shared", &old));

    Dictionary handedOver;
    handedOver["Shared"] = PlistValue::String("new");
    UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaults(kMachineDomain, handedOver);
    UserDefaultsMigration::ImportDefaultsWithDomain(kMachineDomain, std::nullopt, true);

    EXPECT_EQ(target.CopyValue("Kept"), kept);
    EXPECT_EQ(target.CopyValue("Shared"), PlistValue::String("new"));
}

TEST_F(UserDefaultsMigrationTest, DomainIsHandedOverFromAnotherDomain)
{
    PreferenceDomain source = UserDomain("com.kolmarinth.kolmarinth10");
    const PlistValue value = PlistValue::Integer(3);
    ASSERT_TRUE(source.SetValue("Setting", &value));
    UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaultsFromDomain(
        kMachineDomain, "com.kolmarinth.kolmarinth10");

    std::string text;
    ASSERT_EQ(klplatform::ReadWholeFile(MigrationFile(kMachineDomain), text), 0);
    PlistValue parsed;
    std::string error;
    ASSERT_TRUE(ParsePlistXml(text, parsed, error)) << error;
    EXPECT_EQ(parsed.DictionaryValue(), source.CopyAll());

    // A source domain that does not exist writes nothing.
    UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaultsFromDomain("com.example.target",
                                                                         "com.example.missing");
    EXPECT_FALSE(Exists(MigrationFile("com.example.target")));
}

TEST_F(UserDefaultsMigrationTest, UnreadableFileIsRemovedWithoutTouchingTheDomain)
{
    ASSERT_EQ(klplatform::CreateDirectories(UserDefaultsMigration::ApplicationSupportPath(), 0755),
              0);
    ASSERT_EQ(
        klplatform::ReplaceFileAtomically(MigrationFile(kMachineDomain), "<plist><dict>", 0644), 0);
    PreferenceDomain target = UserDomain(kMachineDomain);
    const PlistValue kept = PlistValue::Integer(1);
    ASSERT_TRUE(target.SetValue("Kept", &kept));

    UserDefaultsMigration::ImportDefaultsWithDomain(kMachineDomain, std::nullopt, false);
    EXPECT_FALSE(Exists(MigrationFile(kMachineDomain)));
    EXPECT_EQ(target.CopyValue("Kept"), kept);
}

TEST_F(UserDefaultsMigrationTest, LibraryPathNamesTheMachineWideDomain)
{
    Dictionary handedOver;
    handedOver["Machine"] = PlistValue::Boolean(false);
    UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaults(kMachineDomain, handedOver);
    UserDefaultsMigration::ImportDefaultsWithDomain(kMachineDomain, "/Library/Preferences", false);
    PreferenceDomain machineWide(kMachineDomain, PreferenceUserScope::AnyUser,
                                 PreferenceHostScope::AnyHost);
    EXPECT_EQ(machineWide.CopyAll(), handedOver);
    EXPECT_TRUE(UserDomain(kMachineDomain).CopyAll().empty());
}

TEST_F(UserDefaultsMigrationTest, UserPreferencesFolderNamesTheUserDomain)
{
    // The Mac's name of the folder and the folder itself.
    for (const std::string& folder :
         {std::string("~/Library/Preferences"), m_home.Path() + "/.config/kolmarinth"})
    {
        SCOPED_TRACE(folder);
        Dictionary handedOver;
        handedOver["Folder"] = PlistValue::String(folder);
        UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaults(kMachineDomain, handedOver);
        UserDefaultsMigration::ImportDefaultsWithDomain(kMachineDomain, folder, false);
        EXPECT_EQ(UserDomain(kMachineDomain).CopyAll(), handedOver);
        EXPECT_FALSE(Exists(m_home.MachinePreferences(kMachineDomain)));
    }
}

}  // namespace
}  // namespace klhelper
