/*
 * Takes in the commands of the contact-list connection and matches answers to the requests they
 * belong to. RegisterPendingRequest files a sent request under its number in a process-wide table
 * and restarts the time-out; ProcessCommand sorts an incoming command by type, and
 * ReceivedAccountResponse takes the matching entry out and passes it with the answer to the
 * handler for its request type. Handlers report through the callbacks stored in the entry, the
 * contact-list root or the signal behind RaiseEvent. Requests left unanswered leave through
 * ResponseTimeout. Initialize must come before the first request if time-outs are to run; Shutdown
 * gives up table, timer and slots.
 */
#include "gui/contacts/CBuddyClientReceive.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/mainwindow/CMessageLayer.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/master/InstantSupportData.h"
#include "core/text/TextConversion.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/errors/CryptoExceptions.h"
#include "gui/client/manager/CRestoreSession.h"
#include "gui/contacts/BuddyListLoginState.h"
#include "gui/contacts/CBListRoot.h"
#include "gui/contacts/CBuddyClientSend.h"
#include "gui/contacts/account/ServerErrorTexts.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

using klbuddytypes::BuddyResponse;

// A message to the client (type 31): its kind in parameter 7; an online
// notification names its sender in 3 and its instant-support flag in 37.
constexpr std::uint8_t kMessageToClientType = 31;
constexpr std::uint8_t kParamMessageKind = 7;
constexpr std::uint8_t kParamSenderID = 3;
constexpr std::uint8_t kParamInstantSupport = 37;
// A master message (kind 6) says in parameter 30 whether to store or show it.
constexpr std::uint8_t kParamMasterMessageMode = 30;

// What is kept of a sent request until an answer, a time-out or a reset takes it out of the table.
// The request number is the key of the map and is not repeated here.
struct PendingEntry
{
    std::uint8_t type = 0;
    // Asks ResponseTimeout for an extra warning when this request expires; it plays no part when
    // an answer arrives.
    bool report = false;
    std::uint32_t entryId = 0;
    PendingCallbacks callbacks;
};

struct ReceiveState
{
    std::mutex mutex;  // the table, the timer source and the timer
    // The order by request number matters: ResponseTimeout removes from the front up to the number
    // that expired.
    std::map<std::uint32_t, PendingEntry> pending;
    std::shared_ptr<GuiTimerSource> timers;
    // One timer serves the whole table. It carries the number of the request registered last, so
    // each new request pushes the time-out back for the older ones too.
    std::unique_ptr<GuiTimer> timer;
    // Outside the mutex's care, since a signals2 signal does its own locking. It is fired without
    // the mutex held, so a slot may send a new request.
    boost::signals2::signal<void(CBuddyClientReceive::eCmd, const void*)> received;
};

// The state is built on the first call, which the language makes thread-safe for a local static,
// so no caller depends on the order of start-up.
ReceiveState& ReceiveStateInstance()
{
    static ReceiveState state;
    return state;
}

// Picks the commands that ProcessCommand has matched by request number. These are command types;
// the request type that selects a handler comes from the pending entry instead.
bool IsResponseType(std::uint8_t type)
{
    switch (type)
    {
        case 1:
        case 21:
        case 22:
        case 57:
        case 130:
        case 133:
        case 139:
        case 157:
            return true;
        default:
            return false;
    }
}

// Silences the warning about unknown commands and does nothing else. ProcessCommand asks it last,
// so a type listed here is still offered to ReceivedPushedCommand first.
bool IsIgnoredType(std::uint8_t type)
{
    switch (type)
    {
        case 20:
        case 40:
        case 64:
        case 65:
        case 66:
        case 81:
        case 99:
        case 106:
        case 162:
            return true;
        default:
            return false;
    }
}

// The server's error text, or the local text of its message number.
std::wstring ResponseText(const klhelper::BCommand& response, std::uint32_t messageNumber)
{
    // Both ends of the range count. For a number inside it parameter 14 is not read, even if the
    // server sent a text there.
    if (messageNumber >= klguibackend::Detail::kFirstServerErrorWithText &&
        messageNumber <= klguibackend::Detail::kLastServerErrorWithText)
    {
        return klguibackend::Detail::ServerErrorText(static_cast<int>(messageNumber));
    }
    return response.GetParamString(14).second;
}

std::uint32_t AnswerUInt(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUInt(number);
    // A value counts when its first member is 4; otherwise the result is 0. Callers therefore
    // cannot tell a missing parameter from a 0 that was sent.
    return value.first == 4 ? value.second : 0;
}

// The key was made before the server had given the group its number, so it travels in the
// callbacks and is filed here under the ID from the answer. The key is stored before the group is
// added and announced, so a slot that reacts to the new group can already find it.
void ReceivedAddGroupResponse(const BuddyResponse& response, const PendingCallbacks& callbacks,
                              CBListRoot& root)
{
    const std::uint32_t groupId = AnswerUInt(response.command, 17);
    const auto encryption = root.GetEncryption();
    if (encryption && !callbacks.newGroupKey.Empty())
    {
        try
        {
            encryption->SetEncryptedGroupKey(groupId, callbacks.newGroupKey);
        }
        catch (const klhelper::CEncryptionError& error)
        {
            // A key that cannot be stored is logged and no more: the group exists on the server by
            // now, so it is still added and announced below.
            klhelper::Log(
                klhelper::LogFormat(
                    L"CBuddyClientReceive::ReceivedAddGroupResponse: adding groupkey: %1%") %
                    klhelper::Utf8ToWString(error.what()),
                klhelper::LogLevelError);
        }
    }
    const auto mirrored = response.command.GetParamBool(80);
    klbuddytypes::GroupRecord group;
    group.groupID = groupId;
    group.name = response.command.GetParamString(10).second;
    // The group counts as externally synchronised when the flag is present with a first member of
    // 1 and is true; a missing flag means false.
    group.externalSync = mirrored.first == 1 && mirrored.second;
    root.AddGroup(group);
    // The payload points to a local variable. Slots run inside this call and must copy the number
    // if they need it later.
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_INSERT_GROUP, &groupId);
}

// Gets the caller a group ID together with a usable group key. The last argument of the callback
// tells whether both are there: a key in the answer is stored at once, while a group without one
// gets a new key, and the callback then waits for the answer to that second request.
void ReceivedGroupInformationForGroupNameResponse(const BuddyResponse& response,
                                                  const PendingCallbacks& callbacks,
                                                  CBListRoot& root)
{
    const auto& answer = callbacks.groupInfo;
    klbuddytypes::GroupInfoForGroupName info;
    if (!response.Succeeded())
    {
        klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive::"
                                          L"ReceivedGroupInformationForGroupNameResponse: failed "
                                          L"with error %1% ('%2%')") %
                          response.errorCode % response.text,
                      klhelper::LogLevelError);
        if (answer)
        {
            answer(response, info, false);
        }
        return;
    }
    info.groupId = AnswerUInt(response.command, 200);
    const auto encryption = root.GetEncryption();
    if (info.groupId == 0 || !encryption)
    {
        // A group id of 0 names no group: the caller makes the group itself.
        if (answer)
        {
            answer(response, info, false);
        }
        return;
    }
    // An empty key here means that the group exists but no key came with it, which leads to the
    // creation of one below.
    const klhelper::ByteArrayTuple key = response.command.GetParam(201);
    try
    {
        if (!key.Empty())
        {
            encryption->SetEncryptedGroupKey(info.groupId, key);
            if (answer)
            {
                answer(response, info, true);
            }
            return;
        }
        const klhelper::ByteArrayTuple created = encryption->CreateGroupKey(info.groupId);
        // The lambda holds copies of the callback, the answer and the group information, because
        // it runs after this function and its references are gone. The dropped callback is handed
        // on as well, so that the original caller also hears when the second request expires.
        const auto sent = CBuddyClientSend::RequestSetGroupKey(
            info.groupId, created,
            [answer, response, info](bool success)
            {
                if (answer)
                {
                    answer(response, info, success);
                }
            },
            callbacks.dropped);
        // A request number of 0 is taken as not sent. No answer will call the lambda then, so the
        // caller is told here.
        if (sent == 0 && answer)
        {
            answer(response, info, false);
        }
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"CBuddyClientReceive::ReceivedGroupInformationForGroupNameResponse: %1%") %
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        if (answer)
        {
            answer(response, info, false);
        }
    }
}

// Tells those who wait that the request failed, then writes the general log line with the
// request's type, number and error. A type with a message of its own, such as 134, thus appears
// twice in the log.
void HandleFailedResponse(const BuddyResponse& response, const PendingEntry& entry)
{
    switch (response.requestType)
    {
        case 10:
            // Raised for a failure as well, so that a caller waiting on the
            // signal for the new group hears that none comes.
            CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, &response);
            break;
        case 93:
            // The same callback receives true from HandleSucceededResponse, so the one who set the
            // key hears of either outcome.
            if (entry.callbacks.groupKeySet)
            {
                entry.callbacks.groupKeySet(false);
            }
            break;
        case 129:
        case 132:
        case 156:
            break;
        case 134:
            klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive::ReceivedAccountResponse: "
                                              L"ModifyInstantSupport failed with error %1% "
                                              L"('%2%')") %
                              response.errorCode % response.text,
                          klhelper::LogLevelError);
            break;
        default:
            klhelper::Log(
                klhelper::LogFormat(
                    L"BuddyClientReceive.HandleResponse.Error: unknown request type %1%") %
                    static_cast<unsigned>(response.requestType),
                klhelper::LogLevelError);
            break;
    }
    if (response.requestType == 129 || response.requestType == 132 || response.requestType == 156)
    {
        // Their handlers look at the error code themselves.
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"RequestFailed: request type: %1% requestId: %2% errorID: "
                                      L"%3% errorText: %4%") %
                      static_cast<unsigned>(response.requestType) % response.requestNumber %
                      response.errorCode % response.text,
                  klhelper::LogLevelError);
}

// The callback is called on failure too, with a number of 0; it must look at the response to tell
// an error from an answer without parameter 200.
void ReceivedCreateInstantSupportResponse(const BuddyResponse& response, const PendingEntry& entry)
{
    std::uint32_t number = 0;
    if (!response.Succeeded())
    {
        klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive::"
                                          L"ReceivedCreateInstantSupportResponse: failed "
                                          L"with error %1% ('%2%')") %
                          response.errorCode % response.text,
                      klhelper::LogLevelError);
    }
    else
    {
        number = AnswerUInt(response.command, 200);
    }
    if (entry.callbacks.created)
    {
        entry.callbacks.created(response, number);
    }
}

void ReceivedQueryInstantSupportResponse(const BuddyResponse& response, const PendingEntry& entry)
{
    klhelper::InstantSupportData data;
    if (!response.Succeeded())
    {
        klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive::"
                                          L"ReceivedQueryInstantSupportResponse: failed "
                                          L"with error %1% ('%2%')") %
                          response.errorCode % response.text,
                      klhelper::LogLevelError);
    }
    else
    {
        data = klhelper::InstantSupportData::FromBCommand(response.command);
    }
    // A caller that left a callback gets the result alone; otherwise it goes to all slots. After a
    // failure both ways carry the data as default-built, and the callback can see the error in the
    // response, which the slots do not receive.
    if (entry.callbacks.queried)
    {
        entry.callbacks.queried(response, data);
    }
    else
    {
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_INSTANT_SUPPORT_CHANGED, &data);
    }
}

void ReceivedTemporaryPartnerResponse(const BuddyResponse& response, CBListRoot& root)
{
    const klhelper::BCommand& answer = response.command;
    // Starts from a new record with just the account ID filled in, whereas ReceivedLoginResponse
    // builds on the properties the root already holds.
    klbuddytypes::tAccountProperties properties;
    properties.accountID = AnswerUInt(answer, 6);
    root.SetAccountProperties(properties);
    // The order of the three values is what slots rely on: parameters 6, 22 and 18.
    // ReceivedLoginResponse reads 6 as the account ID and 22 as the session ID.
    const klbuddytypes::ThreeValues temporary{AnswerUInt(answer, 6), AnswerUInt(answer, 22),
                                              AnswerUInt(answer, 18)};
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_TEMPORARY_PARTNER_ANSWER, &temporary);
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, &response);
}

// The answer to a request that succeeded, by its type.
void HandleSucceededResponse(const BuddyResponse& response, const PendingEntry& entry,
                             CBListRoot& root)
{
    switch (response.requestType)
    {
        case 10:
            ReceivedAddGroupResponse(response, entry.callbacks, root);
            // Comes after BC_INSERT_GROUP, so a slot waiting for this response finds the group
            // already in the root.
            CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, &response);
            break;
        case 56:
            ReceivedTemporaryPartnerResponse(response, root);
            break;
        case 58:
            CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, &response);
            break;
        case 93:
            if (entry.callbacks.groupKeySet)
            {
                entry.callbacks.groupKeySet(true);
            }
            break;
        // Success of these two needs no further step; they are listed to keep them out of the log
        // of unknown types.
        case 18:
        case 134:
            break;
        default:
            klhelper::Log(klhelper::LogFormat(
                              L"BuddyClientReceive.HandleResponse.OK: unknown request type %1%") %
                              static_cast<unsigned>(response.requestType),
                          klhelper::LogLevelError);
            break;
    }
}

// Runs without the state mutex, which is not recursive: a callback or slot may register a new
// request and would otherwise block on it.
void HandleResponse(const BuddyResponse& response, const PendingEntry& entry, CBListRoot& root)
{
    // These three take their answer whether it succeeded or not.
    switch (response.requestType)
    {
        case 129:
            ReceivedCreateInstantSupportResponse(response, entry);
            return;
        case 132:
            ReceivedQueryInstantSupportResponse(response, entry);
            return;
        case 156:
            ReceivedGroupInformationForGroupNameResponse(response, entry.callbacks, root);
            return;
        default:
            break;
    }
    if (!response.Succeeded())
    {
        HandleFailedResponse(response, entry);
        return;
    }
    HandleSucceededResponse(response, entry, root);
}

}  // namespace

void CBuddyClientReceive::Initialize(std::shared_ptr<GuiTimerSource> timers)
{
    ReceiveState& state = ReceiveStateInstance();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The first source stays. A later call changes nothing until Shutdown has taken the source
    // out.
    if (!state.timers)
    {
        state.timers = std::move(timers);
    }
}

void CBuddyClientReceive::Shutdown()
{
    ReceiveState& state = ReceiveStateInstance();
    // The contents are moved into locals so that cancelling the timer and destroying the callbacks
    // happen after the mutex is released. The callbacks are destroyed without being called: nobody
    // is told through dropped that the request is gone.
    std::unique_ptr<GuiTimer> timer;
    std::map<std::uint32_t, PendingEntry> pending;
    // A timer may refer to its source: it goes first.
    std::shared_ptr<GuiTimerSource> timers;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        timer = std::move(state.timer);
        pending.swap(state.pending);
        timers = std::move(state.timers);
    }
    if (timer)
    {
        timer->Cancel();
    }
    timer.reset();
    timers.reset();
    state.received.disconnect_all_slots();
}

boost::signals2::connection CBuddyClientReceive::ConnectBuddyCommandReceived(Slot slot)
{
    return ReceiveStateInstance().received.connect(std::move(slot));
}

// Calls the slots one after another on the caller's thread. The event decides what the untyped
// payload points to: a group ID for BC_INSERT_GROUP, a BuddyResponse for BC_ACCOUNT_RESPONSE,
// InstantSupportData for BC_INSTANT_SUPPORT_CHANGED, ThreeValues for BC_TEMPORARY_PARTNER_ANSWER
// and null for BC_ACCOUNT_PROPERTY. A new call must keep to the type its slots cast to.
void CBuddyClientReceive::RaiseEvent(eCmd event, const void* payload)
{
    ReceiveStateInstance().received(event, payload);
}

// The order of the tests decides who gets a command. The handlers in the conditions return true
// once they have dealt with it, which is why their branches are empty; a type 31 message of some
// other kind falls through to ReceivedPushedCommand.
void CBuddyClientReceive::ProcessCommand(const klhelper::BCommand& command)
{
    // Logged but not fatal: pending callbacks and the contact-list root are served even with no
    // slot connected.
    if (ReceiveStateInstance().received.empty())
    {
        klhelper::Log(
            L"BuddyClientReceive.ProcessCommand: s_BuddyCommandReceived not connected to any "
            L"slots.",
            klhelper::LogLevelError);
    }
    const std::uint8_t type = command.GetCommandType();
    if (IsResponseType(type))
    {
        ReceivedAccountResponse(command);
    }
    else if (type == kMessageToClientType && ReceivedOnlineNotification(command))
    {
    }
    else if (type == kMessageToClientType && ReceivedMasterMessage(command))
    {
    }
    else if (type == 141)
    {
        const auto data = klhelper::InstantSupportData::FromBCommand(command);
        RaiseEvent(BC_INSTANT_SUPPORT_CHANGED, &data);
    }
    else if (ReceivedPushedCommand(command))
    {
    }
    else if (!IsIgnoredType(type))
    {
        klhelper::Log(
            L"CBuddyClientReceive::ProcessCommand: Unknown BuddyCommand: " + std::to_wstring(type),
            klhelper::LogLevelWarning);
    }
}

bool CBuddyClientReceive::ReceivedOnlineNotification(const klhelper::BCommand& message)
{
    if (message.GetParamUInt(kParamMessageKind).second != kOnlineNotification)
    {
        return false;
    }
    const std::uint32_t sender = message.GetParamUInt(kParamSenderID).second;
    if (sender == 0)
    {
        klhelper::Log(L"Received Online Notification: QuorlixID of the sender is zero !",
                      klhelper::LogLevelWarning);
        // True means that the message was recognised, not that it was acted on; false would send
        // it on to the next handlers in ProcessCommand.
        return true;
    }
    const bool instantSupport = message.GetParamBool(kParamInstantSupport).second;
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        klhelper::Log(
            L"Received Online Notification: no main thread, the session restore "
            L"does not learn of it",
            klhelper::LogLevelWarning);
        return true;
    }
    // Sender and flag are captured by value, since the message is a reference that need not
    // outlive this call.
    mainThread->Post(
        [sender, instantSupport]
        { CRestoreSession::GetInstance()->OnOnlineNotification(sender, instantSupport); });
    return true;
}

bool CBuddyClientReceive::ReceivedMasterMessage(const klhelper::BCommand& message)
{
    if (message.GetParamUInt(kParamMessageKind).second != kMasterMessage)
    {
        return false;
    }
    const auto mode = message.GetParamInt(kParamMasterMessageMode);
    // A first member of 0 marks the mode as missing, which is logged apart from a mode that was
    // sent but is neither 1 nor 2.
    if (mode.first == 0)
    {
        klhelper::Log(L"No mode info in MasterMessage.", klhelper::LogLevelInfo);
        return true;
    }
    switch (mode.second)
    {
        case 1:
            CMessageLayer::StoreMessage(message);
            break;
        case 2:
            CMessageLayer::DisplayBCommandMessage(message, 0);
            break;
        default:
            klhelper::Log(
                klhelper::LogFormat(L"Invalid mode (%1%) in MasterMessage.") % mode.second,
                klhelper::LogLevelInfo);
            break;
    }
    return true;
}

// Must have run before the answer is processed, or ReceivedAccountResponse finds no entry and
// drops that answer. Registering a number again replaces its entry.
void CBuddyClientReceive::RegisterPendingRequest(std::uint32_t requestNumber,
                                                 std::uint8_t requestType, bool report,
                                                 std::uint32_t entryId, PendingCallbacks callbacks)
{
    ReceiveState& state = ReceiveStateInstance();
    std::unique_ptr<GuiTimer> previous;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        previous = std::move(state.timer);
        if (state.timers)
        {
            // Started under the mutex, before the entry is stored. A time-out firing at once on
            // another thread has to wait for the mutex and then finds the entry in place.
            state.timer =
                state.timers->Start(std::chrono::milliseconds(kResponseTimeoutMilliseconds),
                                    [requestNumber] { ResponseTimeout(requestNumber); });
        }
        else
        {
            klhelper::Log(
                L"CBuddyClientReceive: no timer source, answers are awaited without "
                L"a time-out",
                klhelper::LogLevelWarning);
        }
        state.pending[requestNumber] =
            PendingEntry{requestType, report, entryId, std::move(callbacks)};
    }
    // Cancelled after the mutex is released, because a callback of the old timer may be waiting
    // for that mutex in ResponseTimeout.
    if (previous)
    {
        previous->Cancel();
    }
}

// Drops every request up to and including the given number. With 5, 6 and 9 pending and a time-out
// for 6, entries 5 and 6 go and 9 stays, having its own later timer. Finding nothing to remove is
// normal when the answers came in just before.
void CBuddyClientReceive::ResponseTimeout(std::uint32_t requestNumber)
{
    ReceiveState& state = ReceiveStateInstance();
    std::vector<PendingEntry> removed;
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Taken before the removal, so it also counts newer requests that stay: in the example it
        // is 3, while two types are listed.
        count = state.pending.size();
        for (auto entry = state.pending.begin();
             entry != state.pending.end() && entry->first <= requestNumber;)
        {
            removed.push_back(std::move(entry->second));
            entry = state.pending.erase(entry);
        }
    }
    if (removed.empty())
    {
        return;
    }
    std::wstring line = L"BuddyList: Response timeout reached. Missing responses (" +
                        std::to_wstring(count) + L"): ";
    bool listRequest = false;
    bool report = false;
    for (const PendingEntry& entry : removed)
    {
        line += std::to_wstring(entry.type) + L", ";
        listRequest = listRequest || entry.type == 18 || entry.type == 138;
        report = report || entry.report;
    }
    klhelper::Log(line, klhelper::LogLevelError);
    const bool signedIn = CBListRoot::GetInstance() && IsBuddyListLoggedIn();
    // After a lost answer the local list may differ from the server's, so it is fetched anew. If a
    // list request is itself among the expired ones this is skipped, or a silent server would draw
    // one list request after another.
    if (signedIn && !listRequest)
    {
        if (report)
        {
            klhelper::Log(
                L"CBuddyClientReceive: IDS_BUDDY_RESPONSE_TIMEOUT (no message box "
                L"in this build)",
                klhelper::LogLevelWarning);
        }
        CBuddyClientSend::RequestBuddyList();
    }
    // Called last and without the mutex, so these callbacks may register requests again.
    for (const PendingEntry& entry : removed)
    {
        if (entry.callbacks.dropped)
        {
            entry.callbacks.dropped();
        }
    }
}

void CBuddyClientReceive::ReceivedAccountResponse(const klhelper::BCommand& command)
{
    const auto root = CBListRoot::GetInstance();
    // Leaves before the table is touched: the entry remains pending until the time-out or a reset.
    if (!root)
    {
        return;
    }
    BuddyResponse response;
    response.requestNumber = AnswerUInt(command, 1);
    response.errorCode = AnswerUInt(command, 2);
    response.messageNumber = AnswerUInt(command, 3);
    response.text = ResponseText(command, response.messageNumber);
    response.command = command;

    ReceiveState& state = ReceiveStateInstance();
    PendingEntry entry;
    std::unique_ptr<GuiTimer> timer;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto found = state.pending.find(response.requestNumber);
        // Usual for an answer that comes after its time-out, after a reset or a second time, hence
        // the low log level.
        if (found == state.pending.end())
        {
            klhelper::Log(klhelper::LogFormat(L"BuddyClientReceive.ReceivedAccountResponse: "
                                              L"request ID %1% not found in m_pendingchanges") %
                              response.requestNumber,
                          klhelper::LogLevelVerbose);
            return;
        }
        // Moved out and erased under the mutex, so an answer and a time-out arriving together
        // cannot both use the same entry.
        entry = std::move(found->second);
        state.pending.erase(found);
        // The timer goes with the last entry. If 5 and 6 are pending and 6 is answered, it keeps
        // running for 5.
        if (state.pending.empty())
        {
            timer = std::move(state.timer);
        }
    }
    if (timer)
    {
        timer->Cancel();
    }
    // The answer itself is identified by number; what was asked is known from the entry stored at
    // registration.
    response.requestType = entry.type;
    HandleResponse(response, entry, *root);
}

// Forgets the requests without calling their callbacks, dropped included. ReceivedLoginResponse
// uses it so that nothing from before the login is matched or times out afterwards.
void CBuddyClientReceive::ResetPendingRequests()
{
    ReceiveState& state = ReceiveStateInstance();
    std::unique_ptr<GuiTimer> timer;
    std::map<std::uint32_t, PendingEntry> pending;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        timer = std::move(state.timer);
        pending.swap(state.pending);
    }
    if (timer)
    {
        timer->Cancel();
    }
}

std::size_t CBuddyClientReceive::PendingRequestCount()
{
    ReceiveState& state = ReceiveStateInstance();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.pending.size();
}

}  // namespace klgui
