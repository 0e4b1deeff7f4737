#include "program/links/SessionCommentLink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuProperties.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/edition/BuddyClientReceiveNotifications.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kLogsSessions = klbuddytypes::AccountOptions::kLogSessionToConsole;

// The process's contact-list root and settings; the window's work runs at
// once on the test's thread.
class SessionCommentLinkTest : public ::testing::Test
{
protected:
    SessionCommentLinkTest()
    {
        // The user defaults answer from the settings, as in the program.
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::GetKLUserDefaults()->RegisterDeferredObservationKeyPaths();
        CBListRoot::SetInstance(root);
        ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
    }
    ~SessionCommentLinkTest() override
    {
        ReleaseSessionCommentLink();
        ClientWindowMediator::SetMainThreadPoster(nullptr);
        CBListRoot::SetInstance(nullptr);
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    }

    void Account(bool signedIn, std::uint32_t optionBits)
    {
        klbuddytypes::tAccountProperties properties;
        properties.loginName = L"alice";
        properties.options->SetOptions(optionBits, false);
        root->SetAccountProperties(properties);
        SetBuddyListLoggedIn(signedIn);
    }

    kltest::GuiSettingsFixture settings;
    std::shared_ptr<CBListRoot> root = CBListRoot::Create();
};

TEST_F(SessionCommentLinkTest, CommentsNeedASignedInAccountThatLogsItsSessions)
{
    const struct
    {
        const char* name;
        bool signedIn;
        std::uint32_t bits;
        bool available;
    } cases[] = {
        {"signed in, logging", true, kLogsSessions, true},
        {"signed in, not logging", true, 0, false},
        {"signed out, logging", false, kLogsSessions, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Account(c.signedIn, c.bits);
        EXPECT_EQ(IsSessionCommentAvailable(), c.available);
    }
    CBListRoot::SetInstance(nullptr);
    EXPECT_FALSE(IsSessionCommentAvailable()) << "no contact list";
}

TEST_F(SessionCommentLinkTest, AChangedAccountReachesTheOpenWindowsCommentItem)
{
    Account(true, 0);
    InstallSessionCommentLink();
    const auto properties = ClientWindowToolbarMenuProperties::Create(nullptr);
    std::vector<bool> hidden;
    properties->AddObserver("commentHidden", [&](const std::string&, const BoundValue& value)
                            { hidden.push_back(BoolValue(value)); });
    EXPECT_TRUE(properties->IsCommentHidden());

    // The account's properties change: the server now logs the sessions.
    Account(true, kLogsSessions);
    NotificationCenter::DefaultCenter().Post(BuddyNotifications::kAccountProperty);
    EXPECT_EQ(hidden, (std::vector<bool>{false}));
    // Signing out hides it.
    SetBuddyListLoggedIn(false);
    EXPECT_EQ(hidden, (std::vector<bool>{false, true}));
    // Signed in again without logging, then the server takes the user's
    // own change of it: its answer shows the item.
    Account(true, 0);
    hidden.clear();
    Account(true, kLogsSessions);
    EXPECT_TRUE(hidden.empty());
    NotificationCenter::DefaultCenter().Post(BuddyNotifications::kAccountChange);
    EXPECT_EQ(hidden, (std::vector<bool>{false}));

    // Gone with the release: nothing is announced, and the item counts as
    // hidden.
    ReleaseSessionCommentLink();
    SetBuddyListLoggedIn(false);
    NotificationCenter::DefaultCenter().Post(BuddyNotifications::kAccountProperty);
    EXPECT_EQ(hidden, (std::vector<bool>{false}));
    EXPECT_TRUE(properties->IsCommentHidden());
}

}  // namespace
}  // namespace klgui
