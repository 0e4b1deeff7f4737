/*
 * Follows an account through a series of login states and checks which picture events the cache
 * raises at each one. ConnectAccountPicturesToLoginState links the account's state to the cache:
 * signing in opens the cache for the account, while signing out or losing the network closes it.
 * The steps build on each other, so their order matters, and the shared list root and cache source
 * are reset at the end.
 */
#include "gui/contacts/pictures/AccountPictureLoginState.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "gui/contacts/pictures/AccountPictureInterface.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/gui/contacts/pictures/PictureCacheFixture.h"
#include "tests/support/gui/FakeAccount.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kLoginAccount = 4200055;

TEST(AccountPictureLoginStateTest, TheCacheOpensOnSignInAndClosesOnSignOutOrLostNetwork)
{
    kltest::PictureCacheFixture pictures;
    const std::shared_ptr<AccountPictureCacheBase> held = pictures.cache;
    AccountPictureInterface::SharedInstance()->SetCacheSource([held] { return held; });
    // The shared list root carries the account's properties, so it is installed before the first
    // state change.
    const auto root = CBListRoot::Create();
    klbuddytypes::tAccountProperties properties;
    properties.accountID = kLoginAccount;
    root->SetAccountProperties(properties);
    CBListRoot::SetInstance(root);
    kltest::FakeAccount account;
    // The scoped connection also cuts the link if the test returns early, before the account it
    // listens to is destroyed.
    boost::signals2::scoped_connection following = ConnectAccountPicturesToLoginState(account);
    using PictureLoginState = klguibackend::Account::LoginState;

    // Opening raises the account's ID and closing raises 0, each only when something changes.
    // LoggedIn after WaitingForNetwork expects nothing because the cache is still open, and
    // LoggedOut after NoNetwork expects nothing because it is already closed.
    const struct
    {
        PictureLoginState state;
        std::vector<std::uint32_t> events;  // the cache's picture events
    } steps[] = {
        {PictureLoginState::LoggingIn, {}},
        {PictureLoginState::LoggedIn, {kLoginAccount}},
        // Waiting for the network keeps the account's cache open.
        {PictureLoginState::WaitingForNetwork, {}},
        {PictureLoginState::LoggedIn, {}},
        {PictureLoginState::LoggedOut, {0}},
        {PictureLoginState::LoggedIn, {kLoginAccount}},
        {PictureLoginState::NoNetwork, {0}},
        {PictureLoginState::LoggedOut, {}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(static_cast<int>(step.state));
        account.SetLoginState(step.state, kLoginAccount);
        // Taking the events also empties the record, so each step is compared with its own events
        // only.
        EXPECT_EQ(pictures.TakeEvents(), step.events);
    }
    EXPECT_TRUE(std::filesystem::is_directory(pictures.cache->GetCachePath(kLoginAccount)))
        << "the account's cache folder was opened";

    // Signing in from the closed state raised the account's ID above; once disconnected, the same
    // change raises nothing.
    following.disconnect();
    account.SetLoginState(PictureLoginState::LoggedIn, kLoginAccount);
    EXPECT_TRUE(pictures.TakeEvents().empty());
    CBListRoot::SetInstance(nullptr);
    AccountPictureInterface::SharedInstance()->SetCacheSource(nullptr);
}

}  // namespace
}  // namespace klgui
