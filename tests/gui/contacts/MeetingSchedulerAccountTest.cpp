// The meeting scheduler follows the contact list's account: the sign-in at
// the loopback account service hands it the account's key chain, so that
// the server's meeting lists are taken in; the sign-out empties it again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/CScheduledMeeting.h"
#include "gui/widgets/CMeetingScheduler.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"
#include "tests/support/gui/AccountAtLoopbackService.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kSchedulerAccountId = 4100031;

kltest::AccountAtLoopbackService::Options SchedulerAccountOptions()
{
    kltest::AccountAtLoopbackService::Options options;
    options.machineId = 1000083;
    options.accounts = {*kltest::AccountServiceFixture::ParseAccount(
        "mia:mia-pass-7:id=" + std::to_string(kSchedulerAccountId))};
    options.contactList = true;
    options.link = kltest::AccountAtLoopbackService::Link::ContactListToService;
    return options;
}

// A list answer of one meeting (number 77) with a meeting key that is no
// wrapped key.
klhelper::BCommand OneMeetingList()
{
    klhelper::BCommand answer(64, 3, nullptr);
    answer.AddParam(CMeetingScheduler::kParamMeetings, kltest::TupleFromHex("6f040000004d000000"));
    answer.AddParam(CMeetingScheduler::kParamMeetingKey, kltest::TupleFromHex("0102"));
    return answer;
}

TEST(MeetingSchedulerAccountTest, TheSignedInAccountsMeetingsAreKeptUntilItSignsOut)
{
    const auto scheduler = CMeetingScheduler::GetInstance();
    struct ReleaseScheduler
    {
        ~ReleaseScheduler() { CMeetingScheduler::Release(); }
    } releaseScheduler;
    kltest::AccountAtLoopbackService at(SchedulerAccountOptions());

    scheduler->ProcessListMeeting(OneMeetingList());
    EXPECT_TRUE(scheduler->GetMeetings().empty()) << "nobody is signed in";

    at.SignIn(L"mia", L"mia-pass-7");
    ASSERT_TRUE(at.GetAccount()->IsLoggedIn());
    ASSERT_TRUE(at.Root()->GetEncryption());
    kltest::LogFileCapture log;
    scheduler->ProcessListMeeting(OneMeetingList());
    ASSERT_EQ(scheduler->GetMeetings().size(), 1u);
    EXPECT_EQ(scheduler->GetMeetings()[0]->GetMeetingNumber(), 77u);
    // The key went to the account's own key chain, which refused it.
    EXPECT_TRUE(log.Contains("could not import meeting key"));

    at.GetAccount()->Logout(false, nullptr);
    at.Drain();
    ASSERT_FALSE(at.GetAccount()->IsLoggedIn());
    EXPECT_TRUE(scheduler->GetMeetings().empty());
    scheduler->ProcessListMeeting(OneMeetingList());
    EXPECT_TRUE(scheduler->GetMeetings().empty()) << "the account's key chain went with it";
}

// The meetings read their passwords with the keys of the account signed in
// with a password: its key chain, and the legacy key derived from the
// password (which is not kept itself); the sign-out takes both.
TEST(MeetingSchedulerAccountTest, TheMeetingPasswordKeysFollowThePasswordSignIn)
{
    kltest::AccountAtLoopbackService at(SchedulerAccountOptions());
    EXPECT_FALSE(at.Root()->GetScheduledMeetingAccount().legacyKey);

    at.SignIn(L"mia", L"mia-pass-7");
    ASSERT_TRUE(at.GetAccount()->IsLoggedIn());
    const ScheduledMeetingAccount signedIn = at.Root()->GetScheduledMeetingAccount();
    EXPECT_TRUE(signedIn.dataEncryptionV2) << "the account keeps its data with its key chain";
    EXPECT_EQ(signedIn.keyStore, at.Root()->GetEncryption());
    ASSERT_TRUE(signedIn.legacyKey);
    const LegacyMeetingPasswordKey expected = DeriveLegacyPasswordKey(L"mia-pass-7");
    EXPECT_EQ(signedIn.legacyKey->key, expected.key);
    EXPECT_EQ(signedIn.legacyKey->check, expected.check);

    at.GetAccount()->Logout(false, nullptr);
    at.Drain();
    const ScheduledMeetingAccount signedOut = at.Root()->GetScheduledMeetingAccount();
    EXPECT_FALSE(signedOut.dataEncryptionV2);
    EXPECT_FALSE(signedOut.keyStore);
    EXPECT_FALSE(signedOut.legacyKey);
}

}  // namespace
}  // namespace klgui
