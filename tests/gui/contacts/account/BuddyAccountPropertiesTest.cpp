// The options pane's model of the account: copy and comparison, reading the
// root's properties signed in and out, and pushing the edits back as the
// root's change request.
#include "gui/contacts/account/BuddyAccountProperties.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{
using klbuddytypes::AccountOptions;

TEST(BuddyAccountPropertiesValuesTest, EqualUnlessAComparedValueDiffers)
{
    const BuddyAccountProperties original;
    const struct
    {
        const char* what;
        std::function<void(BuddyAccountValues&)> change;
        bool equal;
    } cases[] = {
        {"account ID", [](BuddyAccountValues& v) { v.accountId = 7; }, true},
        {"company name", [](BuddyAccountValues& v) { v.companyName = L"Acme"; }, true},
        {"old password", [](BuddyAccountValues& v) { v.oldPassword = L"old"; }, true},
        {"display name", [](BuddyAccountValues& v) { v.displayName = L"Ann"; }, false},
        {"password", [](BuddyAccountValues& v) { v.password.SetPrivatePassword(L"pw"); }, false},
        {"e-mail", [](BuddyAccountValues& v) { v.eMailAccount = L"a@b"; }, false},
        {"section header", [](BuddyAccountValues& v) { v.sectionHeader = L"x"; }, false},
        {"picture", [](BuddyAccountValues& v) { v.accountPictureUrl = L"u"; }, false},
        {"black list", [](BuddyAccountValues& v) { v.blackList = {L"bob"}; }, false},
        {"company ID", [](BuddyAccountValues& v) { v.companyId = 3; }, false},
        {"signed in", [](BuddyAccountValues& v) { v.loggedIn = true; }, false},
        {"in company", [](BuddyAccountValues& v) { v.inCompany = true; }, false},
        {"can modify", [](BuddyAccountValues& v) { v.canModify = true; }, false},
        {"only partners", [](BuddyAccountValues& v) { v.onlyPartnersCanSeeMe = true; }, false},
        {"offline partners", [](BuddyAccountValues& v) { v.offlinePartnersInOwnGroup = true; },
         false},
        {"notify sign-in", [](BuddyAccountValues& v) { v.notifyOnPartnerSignIn = true; }, false},
        {"notify message", [](BuddyAccountValues& v) { v.notifyOnMessage = true; }, false},
        {"log session", [](BuddyAccountValues& v) { v.logSessionToConsole = true; }, false},
        {"comment", [](BuddyAccountValues& v) { v.commentAfterSession = true; }, false},
        {"alert section", [](BuddyAccountValues& v) { v.infoViewHideAlertSection = true; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BuddyAccountProperties edited(original);
        EXPECT_TRUE(edited.IsEqualToBuddyAccountProperties(original)) << "a fresh copy";
        c.change(edited.MutableValues());
        EXPECT_EQ(c.equal, edited.IsEqualToBuddyAccountProperties(original));
        EXPECT_EQ(c.equal, original.IsEqualToBuddyAccountProperties(edited));
        // A copy of the edited one, and one that took its values, equal it.
        const BuddyAccountProperties copy(edited);
        EXPECT_TRUE(copy.IsEqualToBuddyAccountProperties(edited));
        BuddyAccountProperties applied;
        applied.ApplyValuesFromBuddyAccountProperties(edited);
        EXPECT_TRUE(applied.IsEqualToBuddyAccountProperties(edited));
        EXPECT_EQ(edited.Values().accountId, applied.Values().accountId);
        EXPECT_EQ(edited.Values().companyName, applied.Values().companyName);
    }
}

// A root of a signed-in account (or not) as the process's root, and the
// change requests it sends.
class BuddyAccountPropertiesTest : public ::testing::Test
{
protected:
    BuddyAccountPropertiesTest()
    {
        EXPECT_TRUE(m_settings->LoadUserSettings());
        klshared::SetUserSettings(m_settings);
        m_root->SetChangeAccountSender(
            [this](const klgui::CBListRoot::AccountChange& change)
            {
                m_changes.push_back(change);
                return 41u;
            });
        klgui::CBListRoot::SetInstance(m_root);
    }
    ~BuddyAccountPropertiesTest() override
    {
        klgui::CBListRoot::SetInstance(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    klbuddytypes::tAccountProperties SignedIn(std::uint32_t optionBits)
    {
        klbuddytypes::tAccountProperties properties;
        properties.accountID = 4100001;
        properties.loginName = L"alice";
        properties.displayName = L"Alice A.";
        properties.eMail = L"alice@example.org";
        properties.pictureBaseURL = "https://pictures.example.org/\xc3\xa4/";
        properties.blackList = {L"bob", L"carol"};
        properties.options->SetOptions(optionBits, false);
        return properties;
    }

    void SignIn(const klbuddytypes::tAccountProperties& properties)
    {
        m_root->SetAccountProperties(properties);
        klgui::SetBuddyListLoggedIn(true);
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::TestUserSettings> m_settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<klgui::CBListRoot> m_root = klgui::CBListRoot::Create();
    std::vector<klgui::CBListRoot::AccountChange> m_changes;
};

TEST_F(BuddyAccountPropertiesTest, ReloadReadsTheOptionBitsInTheirSenses)
{
    const struct
    {
        std::uint32_t bits;
        bool only, offline, message, signIn, log, comment, hideAlerts;
    } cases[] = {
        {0x00, false, true, true, true, false, true, false},
        {0x01, true, true, true, true, false, true, false},
        {0x02, false, false, true, true, false, true, false},
        {0x04, false, true, false, true, false, true, false},
        {0x08, false, true, true, false, false, true, false},
        {0x20, false, true, true, true, true, true, false},
        {0x40, false, true, true, true, false, false, false},
        {0x80, false, true, true, true, false, true, true},
        {0xEF, true, false, false, false, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bits);
        SignIn(SignedIn(c.bits));
        BuddyAccountProperties model;
        model.ObserveValueForKeyPath(L"BuddyLoginState");
        const BuddyAccountValues& v = model.Values();
        EXPECT_TRUE(v.loggedIn);
        EXPECT_EQ(c.only, v.onlyPartnersCanSeeMe);
        EXPECT_EQ(c.offline, v.offlinePartnersInOwnGroup);
        EXPECT_EQ(c.message, v.notifyOnMessage);
        EXPECT_EQ(c.signIn, v.notifyOnPartnerSignIn);
        EXPECT_EQ(c.log, v.logSessionToConsole);
        EXPECT_EQ(c.comment, v.commentAfterSession);
        EXPECT_EQ(c.hideAlerts, v.infoViewHideAlertSection);
    }
}

TEST_F(BuddyAccountPropertiesTest, ReloadCopiesTheAccountSignedInAndOnlyTheFlagsSignedOut)
{
    klbuddytypes::tAccountProperties properties = SignedIn(0);
    properties.companyID = 12;
    properties.companyRights = 512;
    SignIn(properties);
    BuddyAccountProperties model;
    model.ReloadProperties();
    const BuddyAccountValues& v = model.Values();
    EXPECT_EQ(4100001u, v.accountId);
    EXPECT_EQ(12u, v.companyId);
    EXPECT_EQ(L"Alice A.", v.displayName);
    EXPECT_EQ(L"alice@example.org", v.eMailAccount);
    EXPECT_EQ(L"https://pictures.example.org/\u00e4/", v.accountPictureUrl);
    EXPECT_EQ((std::vector<std::wstring>{L"bob", L"carol"}), v.blackList);
    EXPECT_EQ(L"Settings for alice", v.sectionHeader);
    EXPECT_TRUE(v.inCompany);
    EXPECT_FALSE(v.canModify) << "the company withholds right 256";
    EXPECT_TRUE(v.password.GetPrivatePassword().empty()) << "the account keeps the password";

    // Signed out (a company account with the right now): only the three
    // flags follow; what was read stays.
    klbuddytypes::tAccountProperties other;
    other.companyID = 13;
    other.companyRights = 256;
    other.displayName = L"someone else";
    m_root->SetAccountProperties(other);
    klgui::SetBuddyListLoggedIn(false);
    model.ReloadProperties();
    EXPECT_FALSE(v.loggedIn);
    EXPECT_TRUE(v.inCompany);
    EXPECT_TRUE(v.canModify);
    EXPECT_EQ(4100001u, v.accountId);
    EXPECT_EQ(12u, v.companyId);
    EXPECT_EQ(L"Alice A.", v.displayName);
    EXPECT_EQ(L"Settings for alice", v.sectionHeader);

    // Without a company every right is there.
    m_root->SetAccountProperties(klbuddytypes::tAccountProperties());
    model.AccountPropertyNotification();
    EXPECT_FALSE(v.inCompany);
    EXPECT_TRUE(v.canModify);
    EXPECT_EQ(L"Account settings", BuddyAccountProperties().Values().sectionHeader);
}

TEST_F(BuddyAccountPropertiesTest, PushSendsWhatChangedAndKeepsTheAlertSectionsSense)
{
    SignIn(SignedIn(0x01 | 0x04));
    BuddyAccountProperties model;
    std::vector<std::wstring> passwordChanges;
    bool window = true;
    model.SetHooks({[&window] { return window; },
                    [&](const std::wstring& newPassword, const std::wstring& oldPassword)
                    { passwordChanges.push_back(newPassword + L"/" + oldPassword); }});
    model.ReloadProperties();

    // Unchanged: nothing goes out.
    model.PushProperties();
    EXPECT_TRUE(m_changes.empty());

    // The pane's edit on a copy, taken back by the model before the push.
    BuddyAccountProperties edited(model);
    BuddyAccountValues& v = edited.MutableValues();
    v.displayName = L"Alice";
    v.onlyPartnersCanSeeMe = false;
    v.notifyOnMessage = true;
    v.commentAfterSession = false;
    v.infoViewHideAlertSection = true;
    v.blackList = {L"bob", L"carol", L"dave"};
    EXPECT_FALSE(edited.IsEqualToBuddyAccountProperties(model));
    model.ApplyValuesFromBuddyAccountProperties(edited);
    model.PushProperties();
    ASSERT_EQ(1u, m_changes.size());
    const klgui::CBListRoot::AccountChange& change = m_changes[0];
    EXPECT_EQ(std::optional<std::wstring>(L"Alice"), change.displayName);
    EXPECT_FALSE(change.eMail);
    EXPECT_FALSE(change.pictureBaseURL);
    ASSERT_NE(nullptr, change.options);
    EXPECT_EQ(0x40u | 0x80u, change.options->GetOptions(false));
    EXPECT_EQ(std::vector<std::wstring>{L"dave"}, change.addedBlocked);
    EXPECT_TRUE(change.removedBlocked.empty());
    EXPECT_TRUE(passwordChanges.empty()) << "no new password typed";

    // Until the server accepts, the root keeps its bits.
    EXPECT_EQ(0x05u, m_root->GetAccountProperties().options->GetOptions(false));

    // The server accepted: a reload reads what was pushed, the alert
    // section in the same sense.
    klbuddytypes::tAccountProperties accepted = m_root->GetAccountProperties();
    accepted.options = change.options;
    accepted.displayName = L"Alice";
    accepted.blackList = {L"bob", L"carol", L"dave"};
    m_root->SetAccountProperties(accepted);
    model.ReloadProperties();
    EXPECT_TRUE(model.IsEqualToBuddyAccountProperties(edited));
    EXPECT_TRUE(model.Values().infoViewHideAlertSection);
}

TEST_F(BuddyAccountPropertiesTest, NothingIsPushedWithoutTheWindowOrSignedOutAndOnlyANewPassword)
{
    SignIn(SignedIn(0));
    BuddyAccountProperties model;
    std::vector<std::wstring> passwordChanges;
    bool window = false;
    model.SetHooks({[&window] { return window; },
                    [&](const std::wstring& newPassword, const std::wstring& oldPassword)
                    { passwordChanges.push_back(newPassword + L"/" + oldPassword); }});
    model.ReloadProperties();
    model.MutableValues().displayName = L"changed";
    model.MutableValues().password.SetPrivatePassword(L"new-pw");
    model.PushProperties();
    EXPECT_TRUE(m_changes.empty()) << "no contact-list window";
    EXPECT_TRUE(passwordChanges.empty());

    window = true;
    klgui::SetBuddyListLoggedIn(false);
    model.PushProperties();
    EXPECT_TRUE(m_changes.empty()) << "signed out";

    klgui::SetBuddyListLoggedIn(true);
    const struct
    {
        const wchar_t* typed;
        const wchar_t* old;
        std::vector<std::wstring> sent;
    } cases[] = {
        {L"", L"", {}},
        {L"same", L"same", {}},
        {L"new-pw", L"", {L"new-pw/"}},
    };
    for (const auto& c : cases)
    {
        passwordChanges.clear();
        model.MutableValues().password = klgui::PasswordObfuscator(c.typed);
        model.MutableValues().oldPassword = c.old;
        model.PushProperties();
        EXPECT_EQ(c.sent, passwordChanges) << "typed \"" << c.typed << "\"";
    }
}

}  // namespace
