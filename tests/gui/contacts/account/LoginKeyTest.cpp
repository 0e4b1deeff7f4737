#include "gui/contacts/account/LoginKey.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/logging/Logging.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/storage/StoragePlistOSX.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klguibackend
{
namespace Detail
{
namespace
{
namespace keys = klshared::UserSettingsKeys;

const klguibackend::Account::TwoFactorPrompt kPrompt =
    [](klguibackend::Account::TwoFactorCompletion) {};

// The current user's stored login data in a home of its own; Restart drops
// the settings object and loads the preference file again, as the next start
// of the program does.
class LoginKeyTest : public ::testing::Test
{
protected:
    void SetUp() override { Restart(); }
    void TearDown() override { klshared::SetUserSettings(nullptr); }

    void Restart()
    {
        klshared::SetUserSettings(nullptr);
        m_settings = std::make_shared<kltest::TestUserSettings>();
        ASSERT_TRUE(m_settings->LoadUserSettings());
        klshared::SetUserSettings(m_settings);
    }
    std::string PreferenceFile() const
    {
        std::ifstream in(m_home.UserPreferences(klhelper::StoragePlistOSX::kApplicationId));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::wstring Stored(const wchar_t* key) { return m_settings->GetString(key); }
    int StoredInt(const wchar_t* key) { return m_settings->GetInt(key); }
    void SetFlags(int flags)
    {
        m_settings->SetProperty(keys::BuddyLoginFlags, klhelper::PropertyValue(flags), false,
                                klhelper::ChangedByLogic);
    }

    kltest::SettingsTestHome m_home;
    kltest::ScopedIpcEndpoint m_endpoint{std::make_shared<kltest::RecordingIpcEndpoint>(1, 0)};
    std::shared_ptr<kltest::TestUserSettings> m_settings;
};

TEST_F(LoginKeyTest, ValuesAndBothAutomaticLoginFlagsSurviveARestartWithTheSecretsEncrypted)
{
    const std::wstring password = L"Pässwort-4711";
    {
        LoginKey key(false);
        key.SetAutoLogin(true);
        key.SetAccountName(L"alice@example.org");
        key.SetPassword(password);
    }
    // Kept, but not in clear.
    EXPECT_EQ(std::string::npos, PreferenceFile().find("rtwort-4711"));
    Restart();
    {
        LoginKey key(false);
        key.SetTwoFactorPrompt(kPrompt);
        EXPECT_TRUE(key.IsAutoLogin());
        EXPECT_FALSE(key.IsOneTimeAutoLogin());
        EXPECT_EQ(L"alice@example.org", key.GetAccountName());
        EXPECT_EQ(password, key.GetPassword());
        EXPECT_TRUE(key.IsComplete());
        // A token made after the login replaces the stored password.
        key.SetLoginTokenInternal({4242, std::wstring(96, L'T'), L"0123456789abcdef"});
        // The permanent flag off, the one for the next start on.
        key.SetAutoLogin(false);
        key.SetOneTimeAutoLogin(true);
    }
    const std::string file = PreferenceFile();
    EXPECT_NE(std::string::npos, file.find("alice@example.org"));
    EXPECT_EQ(std::string::npos, file.find(std::string(96, 'T')));
    EXPECT_EQ(std::string::npos, file.find("0123456789abcdef"));
    Restart();
    EXPECT_EQ(0x38, StoredInt(keys::BuddyLoginFlags));
    LoginKey key(false);
    EXPECT_FALSE(key.IsAutoLogin());
    EXPECT_TRUE(key.IsOneTimeAutoLogin());
    EXPECT_EQ(L"", key.GetPassword());
    const klguibackend::Account::LoginToken token = key.GetLoginToken();
    EXPECT_EQ(4242u, token.tokenId);
    EXPECT_EQ(std::wstring(96, L'T'), token.token);
    EXPECT_EQ(L"0123456789abcdef", token.tokenSecret);
    // A token needs no second-factor prompt.
    EXPECT_TRUE(key.IsComplete());
    EXPECT_EQ(LoginKey::PasswordMask(), key.GetPasswordMask());
}

TEST_F(LoginKeyTest, TheMaskLeavesThePasswordUnchangedAndNoSecretIsLogged)
{
    SetFlags(0x07);
    kltest::LogFileCapture log(klhelper::LogLevelDebug);
    LoginKey key(false);
    key.SetTwoFactorPrompt(kPrompt);
    key.SetPassword(L"first secret");
    ASSERT_EQ(L"**********", key.GetPasswordMask());
    key.SetPassword(key.GetPasswordMask());
    EXPECT_EQ(L"first secret", key.GetPassword());
    EXPECT_EQ(L"first secret", Stored(keys::BuddyLoginPWAES));
    // A field the user changed does replace it.
    key.SetPassword(L"second secret");
    EXPECT_EQ(L"second secret", Stored(keys::BuddyLoginPWAES));
    EXPECT_TRUE(
        log.Contains("LoginKey::SaveSecretToStorage: saving login secret: password "
                     "empty:false token empty:true"));
    EXPECT_FALSE(log.Contains("first secret"));
    EXPECT_FALSE(log.Contains("second secret"));
}

TEST_F(LoginKeyTest, WithoutAutomaticLoginEveryChangeOfTheSecretWipesTheStoredOne)
{
    // What an earlier key with automatic login kept.
    SetFlags(0x07);
    {
        LoginKey key(false);
        key.SetLoginToken({7, L"old token", L"old secret"});
    }
    ASSERT_EQ(7, StoredInt(keys::BuddyLoginTokenID));
    SetFlags(0);
    LoginKey key(false);
    key.SetPassword(L"typed");
    EXPECT_EQ(L"typed", key.GetPassword());
    EXPECT_EQ(0u, key.GetLoginToken().tokenId);
    for (const wchar_t* stored :
         {keys::BuddyLoginPWAES, keys::BuddyLoginTokenAES, keys::BuddyLoginTokenSecretAES})
    {
        EXPECT_EQ(L"", Stored(stored)) << stored;
    }
    EXPECT_EQ(0, StoredInt(keys::BuddyLoginTokenID));
}

TEST_F(LoginKeyTest, APasswordAndATokenReplaceEachOther)
{
    SetFlags(0x07);
    LoginKey key(false);
    key.SetTwoFactorPrompt(kPrompt);
    key.SetPassword(L"pw");
    key.SetLoginToken({9, L"token text", L"token secret"});
    EXPECT_EQ(L"", key.GetPassword());
    EXPECT_EQ(L"", Stored(keys::BuddyLoginPWAES));
    EXPECT_EQ(L"token text", Stored(keys::BuddyLoginTokenAES));
    key.SetPassword(L"pw again");
    EXPECT_EQ(0u, key.GetLoginToken().tokenId);
    EXPECT_EQ(L"", key.GetLoginToken().token);
    EXPECT_EQ(L"", key.GetLoginToken().tokenSecret);
    EXPECT_EQ(L"", Stored(keys::BuddyLoginTokenAES));
    EXPECT_EQ(0, StoredInt(keys::BuddyLoginTokenID));
    key.ClearSecret();
    EXPECT_FALSE(key.HasCredentials());
    EXPECT_EQ(L"", Stored(keys::BuddyLoginPWAES));
}

TEST_F(LoginKeyTest, CredentialsNeedANameOrAnIdAndAPasswordWithItsPromptOrAToken)
{
    struct Case
    {
        const char* name;
        std::wstring accountName;
        std::uint32_t accountId;
        std::wstring password;
        bool prompt;
        klguibackend::Account::LoginToken token;
        bool credentials;
        bool complete;
    };
    const Case cases[] = {
        {"password without prompt", L"a", 0, L"pw", false, {}, false, false},
        {"password with prompt", L"a", 0, L"pw", true, {}, true, true},
        {"account ID alone names the account", L"", 12345, L"pw", true, {}, true, true},
        {"neither name nor ID", L"", 0, L"pw", true, {}, true, false},
        {"token", L"a", 0, L"", false, {5, L"t", L"s"}, true, true},
        {"token without ID", L"a", 0, L"", false, {0, L"t", L"s"}, false, false},
        {"token ID without text", L"a", 0, L"", false, {5, L"", L"s"}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoginKey key(true);
        key.SetAccountName(c.accountName);
        key.SetAccountId(c.accountId);
        if (c.prompt)
        {
            key.SetTwoFactorPrompt(kPrompt);
        }
        if (!c.password.empty())
        {
            key.SetPassword(c.password);
        }
        if (c.token.tokenId != 0 || !c.token.token.empty())
        {
            key.SetLoginToken(c.token);
        }
        EXPECT_EQ(c.credentials, key.HasCredentials());
        EXPECT_EQ(c.credentials ? LoginKey::PasswordMask() : std::wstring(), key.GetPasswordMask());
        EXPECT_EQ(c.complete, key.IsComplete());
    }
}

TEST_F(LoginKeyTest, ALockedKeyIgnoresTheGuardedSettersOnly)
{
    SetFlags(0x07);
    LoginKey key(false);
    key.SetAccountName(L"before");
    key.SetAccountId(1);
    key.SetPassword(L"pw before");
    key.SetInitialVisibility(1);
    key.SetLocked(true);

    key.SetAccountName(L"after");
    key.SetAccountId(2);
    key.SetPassword(L"pw after");
    key.SetLoginToken({3, L"t", L"s"});
    key.SetInitialVisibility(2);
    EXPECT_EQ(L"before", key.GetAccountName());
    EXPECT_EQ(L"before", Stored(keys::BuddyLoginName));
    EXPECT_EQ(1u, key.GetAccountId());
    EXPECT_EQ(L"pw before", key.GetPassword());
    EXPECT_EQ(0u, key.GetLoginToken().tokenId);
    EXPECT_EQ(1, key.GetInitialVisibility());

    key.SetTwoFactorPrompt(kPrompt);
    EXPECT_TRUE(key.HasPasswordCredential());
    key.SetAutoLogin(false);
    EXPECT_EQ(0, StoredInt(keys::BuddyLoginFlags));
    key.SetInitialVisibilityUnchecked(0);
    EXPECT_EQ(0, key.GetInitialVisibility());
    key.SetOneTimeAutoLogin(true);
    key.SetPasswordInternal(L"changed");
    EXPECT_EQ(L"changed", Stored(keys::BuddyLoginPWAES));
}

TEST_F(LoginKeyTest, TheOneTimeMarkKeepsAPermanentAutomaticLoginAndClearsBothGroupsTogether)
{
    struct Case
    {
        int before;
        bool on;
        int after;
    };
    const Case cases[] = {
        {0x00, true, 0x38},  {0x07, true, 0x07},  {0x3F, true, 0x3F},
        {0x3F, false, 0x00}, {0x07, false, 0x07}, {0x38, false, 0x00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.before << (c.on ? " on" : " off"));
        SetFlags(c.before);
        // The mark concerns the stored data whichever key asks.
        LoginKey(true).SetOneTimeAutoLogin(c.on);
        EXPECT_EQ(c.after, StoredInt(keys::BuddyLoginFlags));
    }
}

TEST_F(LoginKeyTest, ADetachedKeyStartsEmptyAndLeavesTheStoredDataAlone)
{
    SetFlags(0x07);
    {
        LoginKey bound(false);
        bound.SetAccountName(L"stored name");
        bound.SetPassword(L"stored pw");
    }
    LoginKey key(true);
    EXPECT_EQ(L"", key.GetAccountName());
    EXPECT_EQ(L"", key.GetPassword());
    EXPECT_EQ(3, key.GetInitialVisibility());
    EXPECT_FALSE(key.IsAutoLogin());
    EXPECT_FALSE(key.IsOneTimeAutoLogin());
    key.SetAutoLogin(false);
    key.SetAccountName(L"other");
    key.SetPassword(L"other pw");
    key.ClearSecret();
    EXPECT_EQ(0x07, StoredInt(keys::BuddyLoginFlags));
    EXPECT_EQ(L"stored name", Stored(keys::BuddyLoginName));
    EXPECT_EQ(L"stored pw", Stored(keys::BuddyLoginPWAES));
}

}  // namespace
}  // namespace Detail
}  // namespace klguibackend
