/*
 * Keeps the asking side's requests in a map by request number, each with its partner data and
 * timer, and turns answers and time-outs into notices, boxes and log lines. SendInvitation puts a
 * request on the wire, while AddPendingRequest separately records it and starts its timer. An
 * entry leaves the map through an answer, a time-out, a withdrawal or the destruction of the
 * object. Each of these takes it out under the mutex and then works on it with the mutex released.
 * Network, timers, boxes and settings are reached through the services given at construction.
 */
#include "gui/contacts/invite/CInvitePartnerToSession.h"

#include <utility>
#include <vector>

#include <boost/format.hpp>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/invite/InvitationCommands.h"
#include "gui/contacts/invite/InvitationHelpers.h"
#include "gui/contacts/send/BuddyCommandValues.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"

#include "settings/records/MessageBoxHandler.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klhelper::Log;
using klhelper::LogFormat;
namespace dataforpartner = klhelper::ipccontrol::dataforpartner;
namespace nearbyrequest = klshared::nearbyaccess::request;

using BuddyValues::ReadUInt;
using invitationhelpers::FormatText;
using invitationhelpers::TextsOf;
// Command class of the outer commands that travel through the service; the nearby path uses
// kNearbyClass instead.
constexpr std::uint8_t kControlClass = 1;

// A function-local static is built on first use, and the language makes that thread-safe, so
// callers do not depend on the order in which globals are initialised.
std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch the slot only while holding InstanceMutex: the returned reference itself gives no
// protection.
std::shared_ptr<CInvitePartnerToSession>& InstanceSlot()
{
    static std::shared_ptr<CInvitePartnerToSession> instance;
    return instance;
}

}  // namespace

std::wstring CInvitePartnerToSession::InvitedPartnerData::DisplayName() const
{
    return partnerName.empty() ? std::to_wstring(partnerID) : partnerName;
}

// The services stay fixed for the object's lifetime, which is why the methods read them without
// the mutex. Those used here are optional: each is tested before use, and a missing one falls back
// to a default, a log line or no action.
CInvitePartnerToSession::CInvitePartnerToSession(InvitationServices services)
    : m_services(std::move(services)), m_boxes(std::make_unique<klshared::CKLMessageBoxHandler>())
{
}

// By the time this runs the weak pointers held by the timer callbacks have expired, so a timer
// that fires meanwhile fails its lock() and does nothing.
CInvitePartnerToSession::~CInvitePartnerToSession()
{
    std::map<std::uint32_t, std::shared_ptr<PocketmeetRequestMapEntry>> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping empties the map in one step, so the timers can be cancelled without the mutex
        // that OnRequestTimeout also takes.
        pending.swap(m_pending);
    }
    for (auto& entry : pending)
    {
        if (entry.second->timer)
        {
            entry.second->timer->Cancel();
        }
    }
}

// Hands out a shared pointer copied under the lock, so the instance stays alive for the caller
// even when SetInstance replaces it in the meantime. Null before the first SetInstance, or after
// one with null.
std::shared_ptr<CInvitePartnerToSession> CInvitePartnerToSession::GetInstance()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    return InstanceSlot();
}

void CInvitePartnerToSession::SetInstance(std::shared_ptr<CInvitePartnerToSession> instance)
{
    std::shared_ptr<CInvitePartnerToSession> previous;
    {
        std::lock_guard<std::mutex> lock(InstanceMutex());
        previous = std::exchange(InstanceSlot(), std::move(instance));
    }
    // The previous one goes outside the lock: its timers are cancelled.
    previous.reset();
}

// Asks the service anew on each call, so a changed time-out applies from the next request or
// notice on; without the service the default settings are used.
InvitationSettings CInvitePartnerToSession::Settings() const
{
    return m_services.settings ? m_services.settings() : InvitationSettings();
}

bool CInvitePartnerToSession::SendToService(BCommand& command)
{
    // A missing service and a failed send are handled alike: logged as a warning and reported as
    // false.
    if (!m_services.sendToService || !m_services.sendToService(command))
    {
        Log(LogFormat(L"CInvitePartnerToSession: command %1% not sent, no link to the service") %
                static_cast<int>(command.GetCommandType()),
            klhelper::LogLevelWarning);
        return false;
    }
    return true;
}

// Zero until SendInvitation has run for the first time.
std::uint32_t CInvitePartnerToSession::GetLastRequestID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastRequestID;
}

std::size_t CInvitePartnerToSession::PendingRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

// Works in two independent halves: first the local wait is ended, if there is one, then the
// withdrawal is sent whether or not an entry was found. No notice or box appears here.
void CInvitePartnerToSession::CancelRequest(
    std::uint32_t requestNumber, std::uint32_t partnerID,
    const klhelper::SupportSessionIdentifier& supportSession)
{
    std::shared_ptr<PocketmeetRequestMapEntry> withdrawn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pending.find(requestNumber);
        if (found != m_pending.end())
        {
            // The local pointer keeps the entry and its timer alive after the erase, so the timer
            // can be cancelled once the lock is gone.
            withdrawn = found->second;
            m_pending.erase(found);
        }
    }
    if (withdrawn && withdrawn->timer)
    {
        withdrawn->timer->Cancel();
    }
    // Two commands are nested: the inner one is what the partner reads, a participant request
    // whose kind is KindWithdrawal, and the outer one tells the service whom to deliver it to. The
    // request number goes into both.
    BCommand withdrawal(kParticipantRequestType, BuddyCommand::kClass, nullptr);
    withdrawal.AddParamUInt(invitation::kReqKind, KindWithdrawal);
    withdrawal.AddParamUInt(invitation::kReqNumber, requestNumber);
    const auto account = m_services.signedInAccount ? m_services.signedInAccount()
                                                    : klbuddytypes::tAccountProperties();
    BCommand outer(kDataForPartnerType, kControlClass, nullptr);
    outer.AddParamUInt(dataforpartner::kSenderAccount, account.accountID);
    outer.AddParamUInt(dataforpartner::kPartner, partnerID);
    outer.AddParam(dataforpartner::kData, withdrawal.Serialize());
    outer.AddParamUInt(dataforpartner::kValue, requestNumber);
    outer.AddParamUInt(dataforpartner::kValue2,
                       static_cast<std::uint32_t>(supportSession.GetNumber()));
    SendToService(outer);
}

// The request is taken by value because the sender's fields are added to it here; the caller's
// command stays as it was. This method does not add a pending entry, so an answer is recognised
// only if AddPendingRequest was called with the same number.
void CInvitePartnerToSession::SendInvitation(std::uint32_t requestNumber, BCommand request,
                                             const std::shared_ptr<InvitedPartnerData>& data)
{
    const auto account = m_services.signedInAccount ? m_services.signedInAccount()
                                                    : klbuddytypes::tAccountProperties();
    const std::uint32_t ownID = m_services.ownMachineID ? m_services.ownMachineID() : 0;
    request.AddParamUInt(invitation::kReqNumber, requestNumber);
    request.AddParam(invitation::kReqSecondText, account.loginName);
    request.AddParam(invitation::kReqDisplayName, account.displayName);
    request.AddParamUInt(invitation::kReqAskingMachine, ownID);
    // The partner receives this side's box time-out along with the request, so it has to be read
    // before the command is serialized.
    request.AddParamUInt(invitation::kReqBoxTimeout, Settings().messageBoxTimeoutSeconds);
    request.AddParamUInt(invitation::kReqAccount, account.accountID);
    request.AddParam(invitation::kReqPictureURL, account.pictureBaseURL);
    request.AddParamUInt(invitation::kReqReceiverAccount, data->receiverAccountID);
    // Parameters added to the request after this point would not reach the partner, since both
    // branches below send these bytes.
    const klhelper::ByteArrayTuple serialized = request.Serialize();
    // The partner's nearby access data alone picks the route: when set, the request goes through
    // the secure channel and not through the service; there is no fallback from one to the other.
    if (data->nearbyAccess.IsSet())
    {
        BCommand outer(kNearbyRequestType, kNearbyClass, nullptr);
        outer.AddParam(nearbyrequest::kParamAccess, data->nearbyAccess.Serialize());
        outer.AddParam(nearbyrequest::kParamInvitation, serialized);
        outer.AddParamUInt(nearbyrequest::kParamRequestNumber, requestNumber);
        if (m_services.sendNearby)
        {
            // The response may arrive after this object is gone, so the callback holds a weak
            // pointer and drops the response in that case. weak_from_this needs an object owned by
            // a shared_ptr; otherwise the pointer is empty and responses are ignored.
            const std::weak_ptr<CInvitePartnerToSession> weak = weak_from_this();
            m_services.sendNearby(data->partnerID, outer,
                                  [weak](int error, const BCommand& response)
                                  {
                                      if (const auto self = weak.lock())
                                      {
                                          self->HandleNearbyAccessInvitationResponse(error,
                                                                                     response);
                                      }
                                  });
        }
        else
        {
            Log(L"CInvitePartnerToSession::SendInvitation: no secure channel for the nearby "
                L"request",
                klhelper::LogLevelError);
        }
    }
    else
    {
        BCommand outer(kDataForPartnerType, kControlClass, nullptr);
        outer.AddParamUInt(dataforpartner::kSenderAccount, account.accountID);
        outer.AddParamUInt(dataforpartner::kPartner, data->partnerID);
        outer.AddParam(dataforpartner::kData, serialized);
        outer.AddParamUInt(dataforpartner::kValue, requestNumber);
        outer.AddParamUInt(dataforpartner::kValue2,
                           static_cast<std::uint32_t>(data->supportSession.GetNumber()));
        SendToService(outer);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded whatever became of the send, as neither branch returns early. The mutex is taken
    // only now so that it is not held during the send.
    m_lastRequestID = requestNumber;
}

// Starts the wait for one request and, where wanted, tells the user about it. For a group, only a
// request that finds no other member pending shows the notice: with group key 7, request 10 shows
// it and request 11 stays quiet while 10 is still waiting. Once 10 is settled, a later 11 shows
// its own.
void CInvitePartnerToSession::AddPendingRequest(std::uint32_t timeoutSeconds,
                                                std::uint32_t requestNumber,
                                                const std::shared_ptr<InvitedPartnerData>& data,
                                                bool showWait)
{
    auto entry = std::make_shared<PocketmeetRequestMapEntry>();
    entry->requestNumber = requestNumber;
    entry->data = data;
    // Every request waits for its answer on the timer, also a grouped one
    // that shows no wait notice: it would otherwise wait for ever.
    if (m_services.timers)
    {
        // This object owns the entry, the entry owns the timer and the timer holds this callback;
        // a strong pointer here would close that circle and keep the object from being destroyed.
        const std::weak_ptr<CInvitePartnerToSession> weak = weak_from_this();
        entry->timer = m_services.timers->Start(std::chrono::seconds(timeoutSeconds),
                                                [weak, requestNumber]
                                                {
                                                    if (const auto self = weak.lock())
                                                    {
                                                        self->OnRequestTimeout(requestNumber);
                                                    }
                                                });
    }
    bool showNotice = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The search has to come before the insertion below, as the new entry would otherwise find
        // itself and suppress the notice of every group.
        if (data->group)
        {
            for (const auto& pending : m_pending)
            {
                if (pending.second->data->group && pending.second->data->groupKey == data->groupKey)
                {
                    showNotice = false;
                    break;
                }
            }
        }
        m_pending[requestNumber] = std::move(entry);
    }
    if (showNotice && showWait)
    {
        Notify(FormatText(L"IDS_ACCESS_WAIT_FOR_CONFIRMATION", {data->DisplayName()}), false);
    }
}

// Runs on the timer source's thread and may race with an answer or a withdrawal. Whoever erases
// the entry under the mutex settles the request; the others find nothing and leave, so the user is
// not told twice.
void CInvitePartnerToSession::OnRequestTimeout(std::uint32_t requestNumber)
{
    std::shared_ptr<PocketmeetRequestMapEntry> entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pending.find(requestNumber);
        if (found == m_pending.end())
        {
            return;
        }
        entry = found->second;
        m_pending.erase(found);
    }
    const InvitedPartnerData& data = *entry->data;
    const PocketmeetTextTable texts = TextsOf(data.videoChat);
    // The video chat title takes no argument, while the other title is formatted with the
    // partner's name.
    const std::wstring title = data.videoChat ? FormatText(texts.title, {})
                                              : FormatText(texts.title, {data.DisplayName()});
    ShowOkBox(title, FormatText(texts.timedOut, {data.DisplayName()}));
    if (data.videoChat)
    {
        RemovePendingVideoPartner(data.partnerID);
    }
}

// Settles the request the answer belongs to and decides whether the user hears of it. Example with
// requests 10, 11 and 12 in one group: a refusal of 10 is silent because 11 and 12 are still open;
// if 11 then accepts, 12 is marked and its later refusal is silent too. If all three refuse, only
// the last refusal is told.
void CInvitePartnerToSession::ReceivedPocketmeetAnswer(const BCommand& answer)
{
    const std::uint32_t requestNumber = ReadUInt(answer, invitation::kAnsNumber);
    const std::uint32_t code = ReadUInt(answer, invitation::kAnsCode);
    std::shared_ptr<PocketmeetRequestMapEntry> entry;
    bool otherOfGroupPending = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_pending.find(requestNumber);
        // Also reached by answers that come too late, after the time-out or a withdrawal has
        // removed the entry, and by a second answer to the same number.
        if (found == m_pending.end())
        {
            Log(LogFormat(L"CInvitePartnerToSession::ReceivedPocketmeetAnswer(): Received unknown "
                          L"requestID %1%") %
                    requestNumber,
                klhelper::LogLevelWarning);
            return;
        }
        entry = found->second;
        m_pending.erase(found);
        const InvitedPartnerData& data = *entry->data;
        // The answered entry is already erased, so this loop sees only the other members of the
        // group.
        for (auto& pending : m_pending)
        {
            if (!data.group || !pending.second->data->group ||
                pending.second->data->groupKey != data.groupKey)
            {
                continue;
            }
            otherOfGroupPending = true;
            // One acceptance answers the whole group: the others' refusals
            // need not be told.
            if (code == AnswerAccepted)
            {
                pending.second->notify = false;
            }
        }
    }
    if (entry->timer)
    {
        entry->timer->Cancel();
    }
    const InvitedPartnerData& data = *entry->data;
    Log(LogFormat(L"CInvitePartnerToSession::ReceivedPocketmeetAnswer(): Received answer %1% "
                  L"from partner %2%.") %
            code % data.partnerID,
        klhelper::LogLevelInfo);
    // Reading notify without the mutex is fine here: it is changed only on entries found in the
    // map, and this one has been taken out. The condition affects plain refusals only; busy,
    // incompatible and similar answers are told for each partner of a group.
    const std::wstring message =
        AnswerMessage(answer, code, data, !(data.group && otherOfGroupPending) && entry->notify);
    // Any answer but an acceptance ends the wait for a video partner, AnswerWillInvite included,
    // although that one gives the user no message.
    if (code != AnswerAccepted && data.videoChat)
    {
        RemovePendingVideoPartner(data.partnerID);
    }
    if (!message.empty())
    {
        Notify(message, true);
    }
}

// Maps an answer code to the text for the user; an empty result means that nothing is shown. The
// texts come from the table for video chats or the one for other requests, depending on the
// original request.
std::wstring CInvitePartnerToSession::AnswerMessage(const BCommand& answer, std::uint32_t code,
                                                    const InvitedPartnerData& data,
                                                    bool tellRejection)
{
    const PocketmeetTextTable texts = TextsOf(data.videoChat);
    const std::wstring name = data.DisplayName();
    std::wstring message;
    switch (code)
    {
        // Neither code needs a message, so the text stays empty.
        case AnswerAccepted:
        case AnswerWillInvite:
            break;
        case AnswerRejected:
            if (tellRejection)
            {
                message = FormatText(texts.partnerRejected, {name});
            }
            break;
        case AnswerServerRejected:
        case AnswerServerRejectedToo:
            message = FormatText(texts.masterRejected, {name});
            break;
        case AnswerNotAllowed:
            message = FormatText(texts.partnerNotAllowed, {name});
            break;
        case AnswerIncompatible:
            message = FormatText(texts.incompatible, {name});
            break;
        case AnswerBusy:
            message = FormatText(texts.partnerBusy, {name});
            break;
        default:
            // A code not listed above can bring its own text in the answer, which is shown as it
            // came. Without one the code is only logged and the user sees nothing.
            if (answer.HasParam(invitation::kAnsOtherText))
            {
                message = answer.GetParamString(invitation::kAnsOtherText).second;
            }
            else
            {
                Log(L"CInvitePartnerToSession::ReceivedPocketmeetAnswer(): Unknown result!",
                    klhelper::LogLevelError);
            }
            break;
    }
    return message;
}

// The result says whether the message was of the answer kind, not whether it settled a request:
// true also comes back for an answer that cannot be read or whose number is unknown, so the caller
// can treat the message as dealt with.
bool CInvitePartnerToSession::ReceivedAnswerMessage(const BCommand& message)
{
    if (ReadUInt(message, invitation::kMsgKind) != kAnswerMessageKind)
    {
        return false;
    }
    BCommand answer;
    try
    {
        // Fetching the parameter and decoding it both sit inside the try, so an exception from
        // either is logged here and does not reach the receiver.
        answer = klhelper::DeserializeBCommand(message.GetParam(invitation::kMsgAnswer));
    }
    catch (const std::exception& error)
    {
        Log(LogFormat(L"BuddyClientReceive.ReceivedMessageToClient: deserialize Pocketmeet "
                      L"command: %1%") %
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return true;
    }
    ReceivedPocketmeetAnswer(answer);
    return true;
}

// Looks only at whether the nearby request was delivered and writes failures to the log. The
// pending entry is left alone: it still ends by the partner's answer, a withdrawal or the
// time-out.
void CInvitePartnerToSession::HandleNearbyAccessInvitationResponse(int error,
                                                                   const BCommand& response)
{
    if (error != 0)
    {
        Log(LogFormat(L"CInvitePartnerToSession::HandleNearbyAccessInvitationResponse: error %1%") %
                error,
            klhelper::LogLevelError);
        return;
    }
    const std::uint8_t commandClass = response.GetParamUChar(BCommand::kParamCommandClass).second;
    // Class and type must both match before the failure parameter is read; another command falls
    // through to the log line at the end. A failure value of 0 means success and passes without a
    // trace.
    if (commandClass == kNearbyClass && response.GetCommandType() == kNearbyResponseType)
    {
        const std::uint32_t failure = ReadUInt(response, nearbyrequest::kParamFailure);
        if (failure != 0)
        {
            Log(LogFormat(L"CInvitePartnerToSession::HandleNearbyAccessInvitationResponse: "
                          L"request failed with error %1%") %
                    failure,
                klhelper::LogLevelError);
        }
        return;
    }
    Log(LogFormat(L"CInvitePartnerToSession::HandleNearbyAccessInvitationResponse: received "
                  L"unexpected innerBCmd CC=%1% CT=%2%") %
            static_cast<int>(commandClass) % static_cast<int>(response.GetCommandType()),
        klhelper::LogLevelError);
}

bool CInvitePartnerToSession::IsVideoChatRunning(bool checkWidget) const
{
    // Without the service no video chat counts as running.
    return m_services.isVideoChatRunning && m_services.isVideoChatRunning(checkWidget);
}

// Can be called from the timer's thread through OnRequestTimeout, so the removal is posted to the
// main thread when a poster is available; otherwise it runs at once on the calling thread.
void CInvitePartnerToSession::RemovePendingVideoPartner(std::uint32_t partnerID)
{
    if (!m_services.removePendingVideoPartner)
    {
        return;
    }
    // The posted task gets its own copy of the function and does not refer to this object, which
    // may be destroyed before the task runs.
    const auto remove = m_services.removePendingVideoPartner;
    if (m_services.postToMainThread)
    {
        m_services.postToMainThread([remove, partnerID] { remove(partnerID); });
    }
    else
    {
        remove(partnerID);
    }
}

void CInvitePartnerToSession::Notify(const std::wstring& text, bool outcome)
{
    if (m_services.notify)
    {
        // The last argument separates the two uses: false for the notice that a request is
        // waiting, true for the result of a partner's answer.
        m_services.notify(text, Settings().notificationTimeoutMilliseconds, outcome);
    }
}

void CInvitePartnerToSession::ShowOkBox(const std::wstring& title, const std::wstring& text)
{
    if (!m_services.makeMessageBox)
    {
        return;
    }
    const std::shared_ptr<klshared::IMessageBox> box =
        m_services.makeMessageBox(title, text, kOkButtonType, 0);
    // The box is registered with the handler before it is shown, so the handler already knows it
    // when the user can react.
    m_boxes->AddMessageBox(box);
    box->Show();
}

}  // namespace klgui
