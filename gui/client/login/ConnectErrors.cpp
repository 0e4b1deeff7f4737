#include "gui/client/login/ConnectErrors.h"

#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/mainwindow/IMainWindow.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "session/boxes/CIPCMessageBox.h"
#include "settings/records/StatusMessages.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace connecterrors
{
namespace
{
struct ResultRow
{
    const wchar_t* result;
    const wchar_t* messageId;
    std::int32_t mode;
};

// The failure watches by identity. The observers are shared so that a call
// outside the lock survives the watch's end; the end waits for calls in
// progress, so that nothing calls an observer whose owner is gone.
struct FailureWatches
{
    std::mutex mutex;
    std::condition_variable idle;
    std::uint64_t nextId = 1;
    int calling = 0;
    std::map<std::uint64_t, std::shared_ptr<ConnectFailureWatch::Observer>> observers;
};

FailureWatches& Watches()
{
    static FailureWatches watches;
    return watches;
}

void TellWatches(const std::wstring& partnerID, const ConnectError& error)
{
    FailureWatches& watches = Watches();
    std::vector<std::shared_ptr<ConnectFailureWatch::Observer>> observers;
    {
        std::lock_guard<std::mutex> lock(watches.mutex);
        for (const auto& entry : watches.observers)
        {
            observers.push_back(entry.second);
        }
        ++watches.calling;
    }
    for (const auto& observer : observers)
    {
        (*observer)(partnerID, error);
    }
    {
        std::lock_guard<std::mutex> lock(watches.mutex);
        --watches.calling;
    }
    watches.idle.notify_all();
}

// The connect results the network side's route answers give.
const ResultRow kResults[] = {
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
};

constexpr const wchar_t* kTimeoutBlock = L"TimeoutBlock";
constexpr const wchar_t* kTimePattern = L"%H:%M";

// Replaces the first "%1%" of the localised text.
std::wstring WithArgument(std::wstring text, const std::wstring& argument)
{
    const std::size_t at = text.find(L"%1%");
    if (at != std::wstring::npos)
    {
        text.replace(at, 3, argument);
    }
    return text;
}

}  // namespace

std::wstring FillTimeoutBlock(std::wstring text, const std::wstring& resultText, std::time_t now)
{
    // "TimeoutBlock", one separator, then the seconds the block lasts.
    std::int64_t seconds = 0;
    if (resultText.size() >= 14)
    {
        seconds = klhelper::StringToInt(resultText.substr(13), 0);
    }
    // A minute more, so that the time shown is never too early.
    const std::time_t until = now + static_cast<std::time_t>(seconds + 59);
    std::tm local{};
    if (localtime_r(&until, &local) == nullptr)
    {
        return text;
    }
    wchar_t formatted[1000];
    if (std::wcsftime(formatted, 1000, kTimePattern, &local) == 0)
    {
        return text;
    }
    const std::size_t at = text.find(kTimePattern);
    if (at != std::wstring::npos)
    {
        text.replace(at, std::wcslen(kTimePattern), formatted);
    }
    return text;
}

ConnectError ConnectErrorOf(const std::wstring& resultText, const std::wstring& partnerID,
                            std::time_t now)
{
    ConnectError error;
    if (resultText.compare(0, std::wcslen(kTimeoutBlock), kTimeoutBlock) == 0)
    {
        error.messageId = L"IDS_STATUS_MSG_NOROUTE_TimeoutBlock";
        error.message = FillTimeoutBlock(TranslateStringID(L"IDS_STATUS_MSG_NOROUTE_TimeoutBlock"),
                                         resultText, now);
        return error;
    }
    for (const ResultRow& row : kResults)
    {
        if (resultText == row.result)
        {
            error.messageId = row.messageId;
            error.statusMode = row.mode;
            const std::wstring localised = TranslateStringID(row.messageId);
            if (resultText == L"IdNotFound" || resultText == L"MeetingIdNotFound")
            {
                error.message = WithArgument(localised, partnerID);
            }
            else if (resultText == L"SmartAccessDenied")
            {
                error.message = WithArgument(
                    localised, TranslateStringID(L"IDS_STATUS_MSG_NOROUTE_REASON_UNKNOWN"));
            }
            else
            {
                error.message = localised;
            }
            return error;
        }
    }
    // Unknown reasons, among them the IPC link's time-out and cancellation.
    error.messageId = L"IDS_STATUS_MSG_NOROUTE_Unknown";
    error.message = TranslateStringID(L"IDS_STATUS_MSG_NOROUTE_Unknown");
    error.statusMode = 3;
    return error;
}

void DisplayConnectErrorMessage(const std::wstring& resultText, const std::wstring& partnerID)
{
    const ConnectError error = ConnectErrorOf(resultText, partnerID, std::time(nullptr));
    TellWatches(partnerID, error);
    // While the interface shuts down (no main window) nobody could see
    // either, and the box would outlive the window it belongs to.
    if (!klshared::GetSettingsIpcEndpoint() || !GetMainWindow())
    {
        return;
    }
    klshared::PostStatusMessage(error.statusMode, "IDS_NO_CONNECTION_ERROR", error.message, L"");
    const std::shared_ptr<klshared::CIPCMessageBox> box = klshared::CIPCMessageBox::Create(
        L"IDS_UNABLE_TO_CONNECT", L"IDS_NO_CONNECTION_ERROR", klshared::IMessageBox::MBBtnOK, 0, 0,
        0, 0, klshared::IMessageBox::kNoAnswer);
    box->SetReplacements({error.message});
    box->Show();
}

ConnectFailureWatch::ConnectFailureWatch(Observer observer)
{
    FailureWatches& watches = Watches();
    std::lock_guard<std::mutex> lock(watches.mutex);
    m_id = watches.nextId++;
    watches.observers.emplace(m_id, std::make_shared<Observer>(std::move(observer)));
}

ConnectFailureWatch::~ConnectFailureWatch()
{
    FailureWatches& watches = Watches();
    std::unique_lock<std::mutex> lock(watches.mutex);
    watches.observers.erase(m_id);
    watches.idle.wait(lock, [&watches] { return watches.calling == 0; });
}

Rejection RejectionOf(std::uint32_t reason, bool hasExtra, std::uint32_t extra,
                      const std::wstring& partnerID, std::uint32_t mode)
{
    Rejection rejection;
    rejection.known = true;
    const auto denied = [&](const wchar_t* because)
    {
        rejection.logLine = L"CLogin::AuthenticateClient() Connection to " + partnerID +
                            L" denied, because " + because;
        rejection.logLevel = klhelper::LogLevelError;
    };
    switch (reason)
    {
        case 1:
            rejection.statusId = hasExtra ? "IDS_STATUS_AUTHENTICATION_BLOCKED"
                                          : "IDS_STATUS_AUTHENTICATION_NOINCOMMING";
            if (hasExtra)
            {
                rejection.statusArgument = std::to_wstring(extra);
            }
            rejection.logLine = L"Login.AuthenticateClient: NoIncomingOrBlocked";
            break;
        case 2:
            rejection.statusId = "IDS_STATUS_AUTHENTICATION_NOLANCONNECTION";
            rejection.logLine = L"Login.AuthenticateClient: LAN connections disabled";
            break;
        case 3:
            rejection.statusId = "IDS_STATUS_AUTHENTICATION_BLACKLISTED";
            rejection.logLine = L"Login.AuthenticateClient: blacklisted";
            break;
        case 4:
        case 5:
            rejection.statusId = "IDS_QUICK_ACCESS_REJECTED";
            rejection.effect =
                reason == 4 ? RejectionEffect::TrayNotification : RejectionEffect::SmartAccessBox;
            rejection.logLine = L"Login.AuthenticateClient: smart access rejected";
            break;
        case 6:
            rejection.statusId = "IDS_STATUS_AUTHENTICATIONREJECTED";
            denied(L"remote Kolmarinth is not visible");
            break;
        case 7:
            rejection.statusId = "IDS_STATUS_INCOMPATIBLE";
            denied(L"remote version is incompatible");
            break;
        case 8:
            rejection.statusId = "IDS_INCOMING_BLOCKED_DUE_MEETING";
            denied(L"there was running a hosted meeting");
            break;
        case 9:
            rejection.statusId = "IDS_STATUS_MODE_NOT_SUPPORTED";
            denied((std::to_wstring(mode) + L" is not supported").c_str());
            break;
        case 10:
            rejection.statusId = "IDS_STATUS_MULTIPLE_CONNECTIONS";
            denied(L"remote Kolmarinth ");
            break;
        case 12:
            rejection.statusId = "IDS_STATUS_AUTHENTICATION_NOINCOMMING";
            rejection.effect = RejectionEffect::AccessControlBox;
            rejection.logLine =
                L"Login.AuthenticateClient: connection rejected due to access "
                L"control limitations";
            break;
        case 13:
            rejection.statusId = "IDS_STATUS_AUTHENTICATIONREJECTED";
            rejection.logLine = L"Login.AuthenticateClient: buddy account verification failed";
            break;
        default:
            rejection.known = false;
            break;
    }
    return rejection;
}

PartnerMessage PartnerMessageOf(std::uint32_t number)
{
    switch (number)
    {
        case 1:
            return {L"IDS_PARTNER_NEW_MAJOR_VERSION_MAC", "IDS_STATUS_INCOMPATIBLE"};
        case 2:
            return {L"IDS_FT_NOGUIISRUNNING", "IDS_STATUS_AUTHENTICATIONREJECTED"};
        case 3:
            return {L"IDS_INCOMING_BLOCKED_DUE_MEETING", "IDS_STATUS_AUTHENTICATIONREJECTED"};
        case 4:
            return {L"IDS_STATUS_MSG_NOROUTE_Meeting_IncompatibleVersion",
                    "IDS_STATUS_AUTHENTICATIONREJECTED"};
        default:
            return {};
    }
}

}  // namespace connecterrors
}  // namespace klgui
