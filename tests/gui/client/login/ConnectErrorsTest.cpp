/*
 * Checks how a failed connection becomes what the user and the log see: a result name or a numeric
 * rejection reason goes in, and a sentence, a status mode, a strings-table name or a log line
 * comes out. The mapping tests are tables walked by one loop, with a trace that names the failing
 * row. The last test follows a failure to its listeners and holds threads at known points with
 * promises. The two tests that print a clock time set the process-wide time zone first and remove
 * it at their end.
 */
#include "gui/client/login/ConnectErrors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace klgui
{
namespace
{
using connecterrors::ConnectErrorOf;

// What the user reads for each connect result, through the strings table
// (a wrong row shows another sentence), and the status mode: 3 where the
// failure lies with the link to the servers or is not known, else 2.
TEST(ConnectErrorsTest, EveryConnectResultShowsItsSentence)
{
    // The TimeoutBlock rows print a local clock time, so without a fixed zone 10:00 and 10:10
    // would hold only on machines that run in UTC. Setting the variable alone may not be enough:
    // tzset makes the C library read TZ again.
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-17 10:00:00 UTC.
    const std::time_t now = 1797501600;
    const wchar_t* const unknown = L"The connection failed for an unknown reason.";
    const struct
    {
        // May carry more than a name: "TimeoutBlock 600" adds the seconds of the block, and 600 s
        // from 10:00 gives the 10:10 in its sentence.
        const wchar_t* result;
        const wchar_t* shown;
        std::int32_t mode;
    } cases[] = {
        {L"LoggedOut", L"The partner is not connected to the Kolmarinth servers.", 2},
        {L"KeepAliveLost", L"The partner's connection to the Kolmarinth servers was lost.", 3},
        {L"KeepAliveInactive", L"The partner is not online at the moment.", 3},
        {L"KeepAliveTimeout", L"The partner's connection to the Kolmarinth servers timed out.", 3},
        {L"FreeRoutersInUse", L"All servers are busy at the moment. Please try again later.", 2},
        {L"DenyIncoming", L"The partner does not accept incoming connections.", 2},
        {L"ConnectFailed", L"The connection to the partner failed.", 2},
        {L"IdNotFound", L"The partner ID 123456789 was not found.", 2},
        {L"MeetingIdNotFound", L"The meeting ID 123456789 was not found.", 2},
        {L"MeetingOver", L"The meeting has already ended.", 2},
        {L"NoServer", L"No server is available for the connection.", 2},
        {L"WrongPassword", L"The password is wrong.", 2},
        {L"SessionLimit", L"The number of sessions your licence allows has been reached.", 2},
        {L"SmartAccessDenied", L"The partner rejected the connection: reason unknown.", 2},
        {L"TimeoutBlock", L"Too many failed attempts. You can connect again after 10:00.", 2},
        {L"TimeoutBlock 600", L"Too many failed attempts. You can connect again after 10:10.", 2},
        {L"NoMachineAvailable", L"No computer is available for this connection at the moment.", 2},
        {L"ControlIDNotFound", L"The requested control ID was not found.", 2},
        {L"NoControlSupport", L"The partner's Kolmarinth does not support remote control.", 2},
        {L"MeetingIncompatibleVersion",
         L"Your version of Kolmarinth is incompatible with this meeting.", 2},
        {L"ConnectAlreadyJoined", L"You have already joined this meeting.", 2},
        {L"UnknownSupportSessionID", L"The session code is not known.", 2},
        {L"InvalidSupporterID", L"The session code does not belong to this supporter.", 2},
        {L"InvalidCustomerID", L"The session code does not belong to this computer.", 2},
        {L"SessionExpired", L"The session code has expired.", 2},
        {L"SessionClosed", L"The session code has been closed.", 2},
        // The IPC link's time-out and cancellation, a result in the wrong
        // case and none at all.
        {L"ConnectFinished IPC timeout", unknown, 3},
        {L"ConnectFinished IPC canceled", unknown, 3},
        {L"loggedout", unknown, 3},
        {L"", unknown, 3},
    };
    for (const auto& c : cases)
    {
        // Copies the wide characters one by one into chars, which keeps the names readable because
        // they are plain ASCII. A row with other characters would need a real conversion here.
        SCOPED_TRACE(std::string(c.result, c.result + std::wcslen(c.result)));
        // The same partner ID goes in for every row but shows only in sentences with a place for
        // it: IdNotFound and MeetingIdNotFound print 123456789.
        const connecterrors::ConnectError error = ConnectErrorOf(c.result, L"123456789", now);
        EXPECT_EQ(error.message, c.shown);
        EXPECT_EQ(error.statusMode, c.mode);
    }
    // TZ is removed, not set back to an earlier value, so tests that run later in this process get
    // the system's default zone. A failing EXPECT does not leave the function, so this is reached
    // even when a row is wrong.
    unsetenv("TZ");
    tzset();
}

// The expected times fit a round-up to the full minute: 600 s end at 10:10:00 and show 10:10, 61 s
// end at 10:01:01 and show 10:02, and no seconds leave 10:00. Cutting to the minute would show
// 10:01 for the 61 s, when the block still has a second to run.
TEST(ConnectErrorsTest, TheBlockEndIsShownInLocalTimeAMinuteLate)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-17 10:00:00 UTC.
    const std::time_t now = 1797501600;
    const std::wstring text = L"Blocked until %H:%M, sorry";
    EXPECT_EQ(connecterrors::FillTimeoutBlock(text, L"TimeoutBlock 600", now),
              L"Blocked until 10:10, sorry");
    // A colon before the seconds is accepted as well as a space.
    EXPECT_EQ(connecterrors::FillTimeoutBlock(text, L"TimeoutBlock:61", now),
              L"Blocked until 10:02, sorry");
    // Without seconds the minute of grace alone.
    EXPECT_EQ(connecterrors::FillTimeoutBlock(text, L"TimeoutBlock", now),
              L"Blocked until 10:00, sorry");
    // Text that is not a number counts like no seconds at all, so the current minute is shown.
    EXPECT_EQ(connecterrors::FillTimeoutBlock(text, L"TimeoutBlock x", now),
              L"Blocked until 10:00, sorry");
    // A text without the pattern stays as it is.
    EXPECT_EQ(connecterrors::FillTimeoutBlock(L"Blocked", L"TimeoutBlock 600", now), L"Blocked");
    unsetenv("TZ");
    tzset();
}

TEST(ConnectErrorsTest, RejectionReasons)
{
    const struct
    {
        std::uint32_t reason;
        bool hasExtra;
        const char* status;
        const wchar_t* argument;
        // The status alone does not settle what happens: reasons 4 and 5 share status and log line
        // and differ only here, and 12 has the status of reason 1 without the extra value but a
        // different effect.
        connecterrors::RejectionEffect effect;
        const wchar_t* log;
    } cases[] = {
        {1, true, "IDS_STATUS_AUTHENTICATION_BLOCKED", L"25", connecterrors::RejectionEffect::None,
         L"Login.AuthenticateClient: NoIncomingOrBlocked"},
        {1, false, "IDS_STATUS_AUTHENTICATION_NOINCOMMING", L"",
         connecterrors::RejectionEffect::None, L"Login.AuthenticateClient: NoIncomingOrBlocked"},
        {2, false, "IDS_STATUS_AUTHENTICATION_NOLANCONNECTION", L"",
         connecterrors::RejectionEffect::None,
         L"Login.AuthenticateClient: LAN connections disabled"},
        {3, false, "IDS_STATUS_AUTHENTICATION_BLACKLISTED", L"",
         connecterrors::RejectionEffect::None, L"Login.AuthenticateClient: blacklisted"},
        {4, false, "IDS_QUICK_ACCESS_REJECTED", L"",
         connecterrors::RejectionEffect::TrayNotification,
         L"Login.AuthenticateClient: smart access rejected"},
        {5, false, "IDS_QUICK_ACCESS_REJECTED", L"", connecterrors::RejectionEffect::SmartAccessBox,
         L"Login.AuthenticateClient: smart access rejected"},
        {6, false, "IDS_STATUS_AUTHENTICATIONREJECTED", L"", connecterrors::RejectionEffect::None,
         L"CLogin::AuthenticateClient() Connection to 99 denied, because remote Kolmarinth is not "
         L"visible"},
        {9, false, "IDS_STATUS_MODE_NOT_SUPPORTED", L"", connecterrors::RejectionEffect::None,
         L"CLogin::AuthenticateClient() Connection to 99 denied, because 5 is not supported"},
        {12, false, "IDS_STATUS_AUTHENTICATION_NOINCOMMING", L"",
         connecterrors::RejectionEffect::AccessControlBox,
         L"Login.AuthenticateClient: connection rejected due to access control limitations"},
        {13, false, "IDS_STATUS_AUTHENTICATIONREJECTED", L"", connecterrors::RejectionEffect::None,
         L"Login.AuthenticateClient: buddy account verification failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // The last three arguments are the same for each row, so the table shows where they end
        // up: 25 becomes the argument only for reason 1 with hasExtra, 99 stands in the log lines
        // of 6 and 9, and 5 in that of 9.
        const connecterrors::Rejection rejection =
            connecterrors::RejectionOf(c.reason, c.hasExtra, 25, L"99", 5);
        EXPECT_TRUE(rejection.known);
        EXPECT_EQ(rejection.statusId, c.status);
        EXPECT_EQ(rejection.statusArgument, c.argument);
        EXPECT_EQ(rejection.effect, c.effect);
        EXPECT_EQ(rejection.logLine, c.log);
    }
    // 11 lies between known reasons and 14 just above the highest one tested, so known cannot be
    // worked out from a plain range of numbers.
    EXPECT_FALSE(connecterrors::RejectionOf(11, false, 0, L"99", 1).known);
    EXPECT_FALSE(connecterrors::RejectionOf(14, false, 0, L"99", 1).known);
}

// A failing connection is heard by every watch with its message; a watch
// that ends while a login thread is in its observer waits for that call,
// and nothing is heard after its end.
TEST(ConnectErrorsTest, FailureWatchesHearFailuresUntilTheyEnd)
{
    // Declared ahead of the watch whose observer holds a reference to it, so it is destroyed after
    // that watch.
    std::vector<std::wstring> heard;
    auto first = std::make_unique<connecterrors::ConnectFailureWatch>(
        [&heard](const std::wstring& partner, const connecterrors::ConnectError& error)
        { heard.push_back(partner + L": " + error.messageId); });
    connecterrors::DisplayConnectErrorMessage(L"WrongPassword", L"m301-000-001");
    // Read right after the call and without a lock, which relies on the observers having run
    // before DisplayConnectErrorMessage returns.
    EXPECT_EQ(heard,
              std::vector<std::wstring>{L"m301-000-001: IDS_STATUS_MSG_NOROUTE_WrongPassword"});

    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inside{false};
    auto blocking = std::make_unique<connecterrors::ConnectFailureWatch>(
        [&](const std::wstring&, const connecterrors::ConnectError&)
        {
            inside = true;
            // A promise takes its value once and throws on a second set_value, so only one failure
            // may be displayed while this watch lives. inside is set before it, so it is already
            // true when the test thread wakes.
            entered.set_value();
            released.wait();
            inside = false;
        });
    std::thread login([] { connecterrors::DisplayConnectErrorMessage(L"IdNotFound", L"7"); });
    entered.get_future().wait();
    std::atomic<bool> ended{false};
    std::thread ender(
        [&]
        {
            blocking.reset();
            ended = true;
        });
    // Gives the ender thread time to get into reset. A slow machine cannot make the next check
    // fail wrongly, as the observer is still held; if the thread has not started yet, the check
    // just proves less.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The end waits for the observer that is still running.
    EXPECT_FALSE(ended);
    EXPECT_TRUE(inside);
    // Has to come before both joins: ender waits for the observer and the observer waits for this
    // release, so joining first would hang. The checks above are EXPECT and not ASSERT, since
    // returning early would destroy joinable threads and end the process through std::terminate.
    release.set_value();
    ender.join();
    login.join();
    EXPECT_FALSE(inside);
    first.reset();
    // The first watch was alive during the IdNotFound failure too and may have recorded it from
    // the login thread. Clearing after the joins drops that entry without a race and leaves the
    // last check with only what comes after the end of both watches.
    heard.clear();
    connecterrors::DisplayConnectErrorMessage(L"WrongPassword", L"m301-000-001");
    EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace klgui
