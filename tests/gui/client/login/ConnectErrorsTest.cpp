#include "gui/client/login/ConnectErrors.h"

#include <gtest/gtest.h>

namespace klgui
{
namespace
{
using connecterrors::ConnectErrorOf;

TEST(ConnectErrorsTest, EveryConnectResultHasItsMessageAndStatusMode)
{
    const struct
    {
        const wchar_t* result;
        const wchar_t* messageId;
        std::int32_t mode;
    } cases[] = {
        {L"LoggedOut", L"IDS_STATUS_MSG_NOROUTE_LoggedOut", 2},
        {L"KeepAliveLost", L"IDS_STATUS_MSG_NOROUTE_KeepAliveLost", 3},
        {L"KeepAliveInactive", L"IDS_STATUS_MSG_NOROUTE_KeepAliveInactive", 3},
        {L"KeepAliveTimeout", L"IDS_STATUS_MSG_NOROUTE_KeepAliveTimeout", 3},
        {L"FreeRoutersInUse", L"IDS_STATUS_MSG_NOROUTE_FreeRoutersInUse", 2},
        {L"DenyIncoming", L"IDS_STATUS_MSG_NOROUTE_DenyIncoming", 2},
        {L"ConnectFailed", L"IDS_STATUS_MSG_NOROUTE_ConnectFailed", 2},
        {L"IdNotFound", L"IDS_STATUS_MSG_NOROUTE_IdNotFound", 2},
        {L"MeetingIdNotFound", L"IDS_STATUS_MSG_NOROUTE_MeetingIdNotFound", 2},
        {L"MeetingOver", L"IDS_STATUS_MSG_NOROUTE_MEETING_OVER", 2},
        {L"NoServer", L"IDS_STATUS_MSG_NOROUTE_NoServer", 2},
        {L"WrongPassword", L"IDS_STATUS_MSG_NOROUTE_WrongPassword", 2},
        {L"SessionLimit", L"IDS_STATUS_MSG_NOROUTE_SessionLimit", 2},
        {L"SmartAccessDenied", L"IDS_STATUS_MSG_NOROUTE_QC_DENIED", 2},
        {L"TimeoutBlock", L"IDS_STATUS_MSG_NOROUTE_TimeoutBlock", 2},
        {L"TimeoutBlock 600", L"IDS_STATUS_MSG_NOROUTE_TimeoutBlock", 2},
        {L"NoMachineAvailable", L"IDS_STATUS_MSG_NOROUTE_NoMachineAvailable", 2},
        {L"ControlIDNotFound", L"IDS_STATUS_MSG_NOROUTE_ControlIDNotFound", 2},
        {L"NoControlSupport", L"IDS_STATUS_MSG_NOROUTE_NoControlSupport", 2},
        {L"MeetingIncompatibleVersion", L"IDS_STATUS_MSG_NOROUTE_Meeting_IncompatibleVersion", 2},
        {L"ConnectAlreadyJoined", L"IDS_OUTGOING_CONNECTION_ON_MEETING_ALREADYJOINED", 2},
        {L"UnknownSupportSessionID", L"IDS_STATUS_MSG_NOROUTE_UnknownSupportSessionID", 2},
        {L"InvalidSupporterID", L"IDS_STATUS_MSG_NOROUTE_InvalidSupporterID", 2},
        {L"InvalidCustomerID", L"IDS_STATUS_MSG_NOROUTE_InvalidCustomerID", 2},
        {L"SessionExpired", L"IDS_STATUS_MSG_NOROUTE_SessionExpired", 2},
        {L"SessionClosed", L"IDS_STATUS_MSG_NOROUTE_SessionClosed", 2},
        {L"ConnectFinished IPC timeout", L"IDS_STATUS_MSG_NOROUTE_Unknown", 3},
        {L"ConnectFinished IPC canceled", L"IDS_STATUS_MSG_NOROUTE_Unknown", 3},
        {L"loggedout", L"IDS_STATUS_MSG_NOROUTE_Unknown", 3},
        {L"", L"IDS_STATUS_MSG_NOROUTE_Unknown", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.result, c.result + std::wcslen(c.result)));
        const connecterrors::ConnectError error = ConnectErrorOf(c.result, L"123456789", 0);
        EXPECT_EQ(error.messageId, c.messageId);
        EXPECT_EQ(error.statusMode, c.mode);
    }
}

TEST(ConnectErrorsTest, TheBlockEndIsShownInLocalTimeAMinuteLate)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-17 10:00:00 UTC.
    const std::time_t now = 1797501600;
    const std::wstring text = L"Blocked until %H:%M, sorry";
    EXPECT_EQ(connecterrors::FillTimeoutBlock(text, L"TimeoutBlock 600", now),
              L"Blocked until 10:10, sorry");
    EXPECT_EQ(connecterrors::FillTimeoutBlock(text, L"TimeoutBlock:61", now),
              L"Blocked until 10:02, sorry");
    // Without seconds the minute of grace alone.
    EXPECT_EQ(connecterrors::FillTimeoutBlock(text, L"TimeoutBlock", now),
              L"Blocked until 10:00, sorry");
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
        const connecterrors::Rejection rejection =
            connecterrors::RejectionOf(c.reason, c.hasExtra, 25, L"99", 5);
        EXPECT_TRUE(rejection.known);
        EXPECT_EQ(rejection.statusId, c.status);
        EXPECT_EQ(rejection.statusArgument, c.argument);
        EXPECT_EQ(rejection.effect, c.effect);
        EXPECT_EQ(rejection.logLine, c.log);
    }
    EXPECT_FALSE(connecterrors::RejectionOf(11, false, 0, L"99", 1).known);
    EXPECT_FALSE(connecterrors::RejectionOf(14, false, 0, L"99", 1).known);
}

}  // namespace
}  // namespace klgui
