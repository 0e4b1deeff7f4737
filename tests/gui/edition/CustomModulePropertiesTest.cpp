/*
 * Builds a module bundle in a temporary folder, points CustomModuleProperties at it and checks the
 * texts, colours, flags and ids it yields, as well as what it writes to the user defaults and the
 * platform's colour and picture overrides. The shared properties take in the bundle's files when
 * they are created, so a test delivers its files before it first calls SharedProperties and resets
 * the shared instance to have them read again. The sources for the bundle path and the mounted
 * disk images are replaced by callbacks, which keeps the results independent of the machine
 * running the tests. The final test checks the colour parser on its own.
 */
#include "gui/edition/CustomModuleProperties.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/text/TranslateStringID.h"
#include "core/bytes/PropertyValue.h"
#include "gui/edition/ServerGUIInterface.h"
#include "gui/mainwindow/colors/KLColor.h"
#include "gui/server/CServerGUI.h"
#include "platform/application/windows/NamedColours.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/edition/customization/ConfigurationTestFiles.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace
{

namespace fs = std::filesystem;

// A module bundle whose delivered configuration is `json` (none when empty),
// with its disclaimer and logo files when given; the properties read it.
class CustomModulePropertiesTest : public ::testing::Test
{
protected:
    CustomModulePropertiesTest()
    {
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        // Creates the whole folder chain up front, because Deliver and the tests write files
        // straight into it.
        fs::create_directories(m_bundle + "/Contents/Library");
        // A copy is captured, so the callback does not depend on the fixture's member.
        const std::string bundle = m_bundle;
        CustomModuleProperties::SetBundlePathSource([bundle] { return bundle; });
        // Reports no mounted images, so a disk image that happens to be mounted on the test
        // machine cannot supply an id.
        CustomModuleProperties::SetMountedImagesSource([] { return std::nullopt; });
        // Comes after the sources are set: an instance left from earlier would still hold values
        // read from somewhere else.
        CustomModuleProperties::ResetSharedInstance();
    }
    ~CustomModulePropertiesTest() override
    {
        // The instance is dropped before its sources, and the sources are then cleared so that no
        // callback of this test stays behind.
        CustomModuleProperties::ResetSharedInstance();
        CustomModuleProperties::SetBundlePathSource(nullptr);
        CustomModuleProperties::SetMountedImagesSource(nullptr);
        ::KLUserDefaults::ResetKLUserDefaults();
    }

    // A configuration is two files: an empty one whose name is "idc" followed by the id, and the
    // JSON itself. The name is fixed to Acme, so the JSON passed in has to use the same id. A test
    // that withdraws the configuration removes both.
    void Deliver(const std::string& json)
    {
        kltest::WriteWholeFile(Library("idcAcme"), "");
        kltest::WriteWholeFile(Library("Kolmarinth.json"), json);
    }
    // Joins with forward slashes as plain text. Tests compare these strings with the paths the
    // properties report, so the spelling has to match exactly and not just lead to the same file.
    std::string Library(const std::string& name) const
    {
        return m_bundle + "/Contents/Library/" + name;
    }
    static std::shared_ptr<::KLUserDefaults> Defaults()
    {
        return ::KLUserDefaults::GetKLUserDefaults();
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::TempDir m_root;
    // Built from m_root and therefore declared after it; swapping the two would use the temporary
    // folder before it exists.
    const std::string m_bundle = m_root.File("Support.app");
};

TEST_F(CustomModulePropertiesTest, WithoutAConfigurationThePlainModulesValuesApply)
{
    EXPECT_FALSE(CustomModuleProperties::HasCustomProperties());
    const auto properties = CustomModuleProperties::SharedProperties();
    EXPECT_EQ(properties->TitleText(), TranslateStringID(L"IDS_KOLMARINTH_POCKETHELP"));
    EXPECT_EQ(properties->DescriptionText(), TranslateStringID(L"IDS_PH_EXPLANATION"));
    EXPECT_FALSE(properties->HasCustomDescriptionText());
    EXPECT_TRUE(properties->IsStatusIconShown());
    EXPECT_FALSE(properties->IsServiceQueue());
    EXPECT_FALSE(properties->IsInstantSupport());
    // Without an id just the prefix "s" is left, so an empty id is recognised by IsInstantSupport
    // and not by an empty string.
    EXPECT_EQ(properties->InstantSupportId(), L"s");
    EXPECT_TRUE(properties->IsStandardLogo());
    EXPECT_EQ(properties->LogoImage().name, "logo_pockethelp");
    EXPECT_EQ(properties->HeaderButtonImage().name, "module_preferences");
    EXPECT_EQ(properties->TextColor(), klgui::KLColor::ColorWithName("KLColorTextColor"));
    EXPECT_EQ(properties->HeaderTextColor(),
              klgui::KLColor::ColorWithName("KLModuleHeaderTextColor"));
    EXPECT_FALSE(properties->Disclaimer());
    EXPECT_FALSE(Defaults()->BoolForKey(L"CPH_ChatInitAllowed"));
}

TEST_F(CustomModulePropertiesTest, AModulesOwnColoursAndLogoReachTheDesktopsCatalogueUntilItGoes)
{
    Deliver(R"({"module": "Pockethelp", "id": "Acme", "revision": 3,
        "appearance": {"textcolor": "0000FF", "backgroundcolor": "#102030"}})");
    kltest::WriteWholeFile(Library("logo.png"), "png");
    // Called for its side effect: creating the properties registers the module's colours and logo
    // with the platform, where the checks below look for them.
    CustomModuleProperties::SharedProperties();
    const auto text = klplatform::FindNamedColour("KLColorTextColor");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->light, (klplatform::RgbaColour{0xff, 0, 0, 0xff}));
    // The configuration has one value per colour, which is used for the light and the dark
    // appearance alike.
    EXPECT_EQ(text->dark, text->light);
    const auto background = klplatform::FindNamedColour("KLColorDefaultWindowBackgroundColor");
    ASSERT_TRUE(background);
    // The digits are read as blue, green, red: "#102030" is blue 0x10, green 0x20 and red 0x30, so
    // red comes first here as 0x30. The leading # is optional, as the text colour without one
    // shows.
    EXPECT_EQ(background->light, (klplatform::RgbaColour{0x30, 0x20, 0x10, 0xff}));
    EXPECT_EQ(klplatform::FindPictureFileOverride("logo_pockethelp"),
              std::optional<std::string>(Library("logo.png")));
    // The interface's own named colour stays the catalogue's.
    EXPECT_EQ(klgui::KLColor::ColorWithName("KLColorTextColor")->red,
              klplatform::FindCatalogueColour("KLColorTextColor")->light.red);

    // A module without a configuration takes the catalogue's again.
    fs::remove(Library("Kolmarinth.json"));
    fs::remove(Library("idcAcme"));
    // Deleting the files is not enough; a new instance has to be created before the overrides are
    // withdrawn.
    CustomModuleProperties::ResetSharedInstance();
    CustomModuleProperties::SharedProperties();
    for (const char* name : {"KLColorTextColor", "KLColorDefaultWindowBackgroundColor"})
    {
        SCOPED_TRACE(name);
        const auto shown = klplatform::FindNamedColour(name);
        const auto own = klplatform::FindCatalogueColour(name);
        // Both lookups must succeed before they are dereferenced, and the name from SCOPED_TRACE
        // tells which colour failed.
        ASSERT_TRUE(shown && own);
        EXPECT_EQ(shown->light, own->light);
        EXPECT_EQ(shown->dark, own->dark);
    }
    EXPECT_EQ(klplatform::FindPictureFileOverride("logo_pockethelp"), std::nullopt);
}

TEST_F(CustomModulePropertiesTest, AConfigurationGivesItsTextsColoursFlagsAndContactListValues)
{
    Deliver(R"({"module": "Pockethelp", "id": "Acme", "revision": 3,
        "appearance": {"title": "Acme Help", "explanation": "Call us",
                       "textcolor": "0000FF", "backgroundcolor": "#102030"},
        "partnerlist": {"allowinitchat": true, "showstatusicon": false, "group": "Desk",
                        "groupisservicequeue": true, "token": "tok", "tokenid": 9,
                        "account": 77, "enableproblemdesc": true,
                        "pw": "AAAA", "pwsalt": "AAAA", "pwsrpid": "srp"}})");
    // The bytes c3 a9 are one character in UTF-8, U+00E9. The disclaimer must come back with that
    // single character, so the file has to be decoded as UTF-8.
    kltest::WriteWholeFile(Library("disclaimer.txt"), "Use at your own risk \xc3\xa9");
    kltest::WriteWholeFile(Library("logo.png"), "png");
    // The file is empty because the id sits in its name: the digits after "ids" are what the
    // properties read.
    kltest::WriteWholeFile(Library("ids12345678"), "");

    EXPECT_TRUE(CustomModuleProperties::HasCustomProperties());
    const auto properties = CustomModuleProperties::SharedProperties();
    EXPECT_EQ(properties->TitleText(), L"Acme Help");
    EXPECT_EQ(properties->DescriptionText(), L"Call us");
    EXPECT_TRUE(properties->HasCustomDescriptionText());
    // BGR: "0000FF" is red.
    const auto text = properties->TextColor();
    ASSERT_TRUE(text);
    EXPECT_EQ((std::vector<int>{text->red, text->green, text->blue}),
              (std::vector<int>{0xff, 0, 0}));
    const auto background = properties->BackgroundColor();
    ASSERT_TRUE(background);
    EXPECT_EQ((std::vector<int>{background->red, background->green, background->blue}),
              (std::vector<int>{0x30, 0x20, 0x10}));
    EXPECT_EQ(properties->HeaderButtonImage().name, "module_preferences_custom");
    EXPECT_EQ(properties->IDColor(), klgui::KLColor::ColorWithName("KLModuleCustomIDColor"));
    EXPECT_FALSE(properties->IsStatusIconShown());
    EXPECT_TRUE(properties->IsInstantSupportDescriptionShown());
    // True here because the configuration names a group as well; the flag without a group has its
    // own test.
    EXPECT_TRUE(properties->IsServiceQueue());
    EXPECT_FALSE(properties->IsStandardLogo());
    EXPECT_EQ(properties->LogoImage().representations,
              (std::vector<std::string>{Library("logo.png")}));
    EXPECT_EQ(properties->Disclaimer(), std::wstring(L"Use at your own risk \u00e9"));
    // The digits are grouped in threes from the right, so 12345678 becomes 12-345-678 behind the
    // prefix, while the value below stays the plain number.
    EXPECT_EQ(properties->InstantSupportId(), L"s12-345-678");
    EXPECT_EQ(properties->InstantSupportIdValue(), 12345678u);
    EXPECT_TRUE(properties->IsInstantSupport());

    const auto defaults = Defaults();
    // The partner list values end up in the user defaults, each under its own key, where code that
    // never sees the configuration can read them.
    EXPECT_TRUE(defaults->BoolForKey(L"CPH_ChatInitAllowed"));
    EXPECT_EQ(defaults->StringForKey(L"CM_PartnerGroupName"), std::wstring(L"Desk"));
    EXPECT_EQ(defaults->StringForKey(L"CM_PartnerToken"), std::wstring(L"tok"));
    EXPECT_EQ(defaults->IntegerForKey(L"CM_PartnerTokenId"), 9);
    EXPECT_EQ(defaults->IntegerForKey(L"CM_PartnerAccountID"), 77);
    // With an account the predefined password is not written.
    EXPECT_NE(defaults->StringForKey(L"CPHPasswordId"), std::wstring(L"srp"));
}

TEST_F(CustomModulePropertiesTest, AServiceQueueNeedsAGroupNameAndTheLogoTakesItsDoubleSize)
{
    // The flag is set but no group is named, and the appearance section is missing altogether, so
    // texts have to fall back to their defaults.
    Deliver(R"({"module": "Pockethelp", "id": "Acme", "revision": 1,
        "partnerlist": {"groupisservicequeue": true}})");
    kltest::WriteWholeFile(Library("logo.png"), "png");
    kltest::WriteWholeFile(Library("logo@2x.png"), "png");
    const auto properties = CustomModuleProperties::SharedProperties();
    EXPECT_FALSE(properties->IsServiceQueue());
    EXPECT_TRUE(properties->IsStatusIconShown()) << "the default of a missing flag";
    // The double-size picture is found by its name next to the plain one, and the plain one comes
    // first in the list.
    EXPECT_EQ(properties->LogoImage().representations,
              (std::vector<std::string>{Library("logo.png"), Library("logo@2x.png")}));
    EXPECT_EQ(properties->TitleText(), TranslateStringID(L"IDS_KOLMARINTH_POCKETHELP"));
}

TEST_F(CustomModulePropertiesTest, APredefinedPasswordIsStoredAsItsRecordAndTheStrengthEnforced)
{
    // A 256-byte verifier and an 8-byte salt, in Base64.
    const std::string verifier(344, 'A');
    // The padding is placed by hand: 342 characters plus "==" make 344, or 86 groups of four,
    // which decode to 258 - 2 = 256 bytes. The salt's 12 characters decode to 9 - 1 = 8. No
    // account is given, since with one the password would not be stored.
    Deliver(R"({"module": "Pockethelp", "id": "Acme", "revision": 1,
        "partnerlist": {"pw": ")" +
            verifier.substr(0, 342) + R"(==", "pwsalt": "AAAAAAAAAAA=",
                        "pwsrpid": "srp-7", "passwordsecurity": 8}})");
    // The server GUI has to exist before the properties are created, because creating them is what
    // triggers the call checked in the log below.
    klgui::SetServerGUI(klgui::CServerGUI::Create());
    kltest::LogFileCapture log;
    CustomModuleProperties::SharedProperties();
    const auto defaults = Defaults();
    EXPECT_EQ(defaults->StringForKey(L"CPHPasswordId"), std::wstring(L"srp-7"));
    const klhelper::PropertyValue record = defaults->ObjectForKey(L"CPHPasswordData");
    // The pointer form of boost::get yields null for another type instead of throwing, and it
    // points into record, which must therefore stay alive as a named variable.
    const auto* bytes = boost::get<klhelper::ByteArrayTuple>(&record);
    ASSERT_NE(bytes, nullptr);
    // The verifier's 256 bytes and the salt's 8 make 264; the stored record has 8 more of its own.
    EXPECT_EQ(bytes->Length(), 272u);
    // The configured 8 arrives as 4, so the strength is translated on the way and not passed
    // through.
    EXPECT_TRUE(log.Contains("CServerGUI::EnforcePasswordSecurity(4)"));
    // The server GUI is process-wide and would otherwise stay set for later tests.
    klgui::SetServerGUI(nullptr);
}

TEST_F(CustomModulePropertiesTest, InstantSupportIdsFromTheSessionCodeAndFromTheDiskImage)
{
    const auto properties = CustomModuleProperties::SharedProperties();
    struct Case
    {
        std::int64_t code;
        const wchar_t* id;
        bool valid;
    };
    // The second row shows the short end: a single digit gets the prefix but no dashes, and it
    // still counts as valid.
    for (const Case& c : {Case{12345678, L"s12-345-678", true}, Case{1, L"s1", true}})
    {
        // The same object is used for both rows, so a new code has to replace the previous one
        // completely.
        properties->SetInstantSupportSessionCode(c.code);
        EXPECT_EQ(properties->InstantSupportId(), c.id);
        EXPECT_EQ(properties->HasValidInstantSupportId(), c.valid);
    }

    // The disk image mounted where the bundle's folder lies names the code.
    const std::string mountPoint = m_root.Path();
    CustomModuleProperties::SetMountedImagesSource(
        [mountPoint]() -> std::optional<std::string>
        {
            // Two images are listed, and the mount point must decide between them: the first also
            // has an id in its name but is mounted elsewhere. In the second name the digits stop
            // at the x, so "id987654321x" gives 987654321.
            return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>images</key><array>
<dict><key>image-path</key><string>/Downloads/Other-id111111111.dmg</string>
<key>system-entities</key><array><dict><key>mount-point</key><string>/Volumes/Other</string></dict></array></dict>
<dict><key>image-path</key><string>/Downloads/Support-id987654321x.dmg</string>
<key>system-entities</key><array><dict><key>mount-point</key><string>)" +
                   mountPoint + R"(</string></dict></array></dict>
</array></dict></plist>)";
        });
    // The result is the bare digits, without the prefix and dashes of InstantSupportId.
    EXPECT_EQ(properties->ReadDefaultId(), L"987654321");
    // Text that is not a property list gives an empty id rather than an error. The changed answer
    // from the same object also shows that the source is asked again on each call.
    CustomModuleProperties::SetMountedImagesSource([] { return std::string("not a list"); });
    EXPECT_EQ(properties->ReadDefaultId(), L"");
}

TEST(KLColorTest, HexadecimalColoursAreReadInBlueGreenRedOrder)
{
    // The 0x prefix is skipped and the first pair is blue, so ff0000 gives blue 255 with red and
    // green at 0.
    const auto blue = klgui::KLColor::ColorWithHexBGR(L"0xff0000");
    ASSERT_TRUE(blue);
    EXPECT_EQ((std::vector<int>{blue->red, blue->green, blue->blue}),
              (std::vector<int>{0, 0, 255}));
    // Rejected in turn: no digits at all, five digits, seven digits, letters outside the
    // hexadecimal range, and a prefix with nothing after it. Input of the wrong length is refused,
    // not padded or cut.
    for (const wchar_t* bad : {L"", L"#12345", L"1234567", L"GG0000", L"#"})
    {
        EXPECT_FALSE(klgui::KLColor::ColorWithHexBGR(bad)) << bad;
    }
}

}  // namespace
