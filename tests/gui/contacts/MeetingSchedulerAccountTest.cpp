// The meeting scheduler follows the contact list's account: the sign-in at
// the loopback account service hands it the account's key chain, so that
// the server's meeting lists are taken in; the sign-out empties it again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/wire/BCommand.h"
#include "gui/contacts/CBListRoot.h"
#include "gui/contacts/account/AccountBackend.h"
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

}  // namespace
}  // namespace klgui
