#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/BuddyEventPayload.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/mainwindow/CMessageLayer.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/master/InstantSupportData.h"
#include "core/master/MasterMessageFields.h"
#include "core/system/SharedKeyNames.h"
#include "core/text/TextConversion.h"
#include "gui/client/manager/CRestoreSession.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/receive/CBuddyClientReceiveResponses.h"
#include "gui/contacts/send/BuddyCommandValues.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

using klbuddytypes::BuddyResponse;

namespace mastermessage = klhelper::mastermessage;

// A master message (kind 6) says in parameter 30 whether to store or show it.
constexpr std::uint8_t kParamMasterMessageMode = 30;

struct ReceiveState
{
    std::mutex mutex;  // the table, the timer source and the timer
    std::map<std::uint32_t, BuddyResponses::PendingEntry> pending;
    std::shared_ptr<GuiTimerSource> timers;
    std::unique_ptr<GuiTimer> timer;
    boost::signals2::signal<void(CBuddyClientReceive::eCmd, const BuddyEventPayload&)> received;
};

ReceiveState& ReceiveStateInstance()
{
    static ReceiveState state;
    return state;
}

void RaiseWaiting(bool waiting)
{
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_WAIT_FOR_RESPONSE, waiting);
}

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

}  // namespace

void CBuddyClientReceive::Initialize(std::shared_ptr<GuiTimerSource> timers)
{
    ReceiveState& state = ReceiveStateInstance();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.timers)
    {
        state.timers = std::move(timers);
    }
}

void CBuddyClientReceive::Shutdown()
{
    ReceiveState& state = ReceiveStateInstance();
    std::unique_ptr<GuiTimer> timer;
    std::map<std::uint32_t, BuddyResponses::PendingEntry> pending;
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
    BuddyResponses::CloseErrorBoxes();
    state.received.disconnect_all_slots();
}

boost::signals2::connection CBuddyClientReceive::ConnectBuddyCommandReceived(Slot slot)
{
    return ReceiveStateInstance().received.connect(std::move(slot));
}

void CBuddyClientReceive::RaiseEvent(eCmd event, const BuddyEventPayload& payload)
{
    ReceiveStateInstance().received(event, payload);
}

void CBuddyClientReceive::RaiseEvent(eCmd event)
{
    ReceiveStateInstance().received(event, BuddyEventPayload());
}

void CBuddyClientReceive::ProcessCommand(const klhelper::BCommand& command)
{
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
    else if (type == mastermessage::kType && ReceivedOnlineNotification(command))
    {
    }
    else if (type == mastermessage::kType && ReceivedMasterMessage(command))
    {
    }
    else if (type == BuddyCommand::kSessionIdNotFound)
    {
        ReceivedAccountSessionIdNotFound();
    }
    else if (type == 141)
    {
        const auto data = klhelper::InstantSupportData::FromBCommand(command);
        RaiseEvent(BC_INSTANT_SUPPORT_CHANGED, data);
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
    if (message.GetParamUInt(mastermessage::kKind).second != kOnlineNotification)
    {
        return false;
    }
    const std::uint32_t sender = message.GetParamUInt(mastermessage::kSenderMachine).second;
    if (sender == 0)
    {
        klhelper::Log(L"Received Online Notification: QuorlixID of the sender is zero !",
                      klhelper::LogLevelWarning);
        return true;
    }
    const bool instantSupport = message.GetParamBool(mastermessage::kInstantSupport).second;
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        klhelper::Log(
            L"Received Online Notification: no main thread, the session restore "
            L"does not learn of it",
            klhelper::LogLevelWarning);
        return true;
    }
    mainThread->Post(
        [sender, instantSupport]
        { CRestoreSession::GetInstance()->OnOnlineNotification(sender, instantSupport); });
    return true;
}

bool CBuddyClientReceive::ReceivedMasterMessage(const klhelper::BCommand& message)
{
    if (message.GetParamUInt(mastermessage::kKind).second != kMasterMessage)
    {
        return false;
    }
    const auto mode = message.GetParamInt(kParamMasterMessageMode);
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
            BuddyResponses::PendingEntry{requestType, report, entryId, std::move(callbacks)};
    }
    if (previous)
    {
        previous->Cancel();
    }
    // Requests may be made on any thread; listeners hear of them on the
    // main thread.
    PostToMainThread([] { RaiseWaiting(true); });
}

void CBuddyClientReceive::ResponseTimeout(std::uint32_t requestNumber)
{
    ReceiveState& state = ReceiveStateInstance();
    std::vector<std::pair<std::uint32_t, BuddyResponses::PendingEntry>> removed;
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        count = state.pending.size();
        for (auto entry = state.pending.begin();
             entry != state.pending.end() && entry->first <= requestNumber;)
        {
            removed.emplace_back(entry->first, std::move(entry->second));
            entry = state.pending.erase(entry);
        }
    }
    if (!removed.empty())
    {
        std::wstring line = L"BuddyList: Response timeout reached. Missing responses (" +
                            std::to_wstring(count) + L"): ";
        bool show = CBListRoot::GetInstance() && IsBuddyListLoggedIn();
        bool report = false;
        for (const auto& [number, entry] : removed)
        {
            // A lost list request is not answered by asking for the list
            // again.
            if (number == requestNumber && (entry.type == 18 || entry.type == 138))
            {
                show = false;
            }
            line += std::to_wstring(entry.type) + L", ";
            report = report || entry.report;
        }
        klhelper::Log(line, klhelper::LogLevelError);
        if (show)
        {
            if (report)
            {
                BuddyResponses::ShowErrorBox(TranslateStringID(L"IDS_BUDDY_RESPONSE_TIMEOUT"));
            }
            CBuddyClientSend::RequestBuddyList();
        }
        for (const auto& [number, entry] : removed)
        {
            BuddyResponses::CallFailure(number, entry);
        }
    }
    RaiseWaiting(false);
}

void CBuddyClientReceive::ReceivedAccountResponse(const klhelper::BCommand& command)
{
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    BuddyResponse response;
    response.requestNumber = BuddyValues::ReadUInt(command, BuddyCommand::Param::kRequestNumber);
    response.errorCode = BuddyValues::ReadUInt(command, BuddyCommand::Param::kErrorCode);
    response.messageNumber = BuddyValues::ReadUInt(command, BuddyCommand::Param::kServerMessage);
    response.text = BuddyValues::ReadResponseText(command);
    response.command = command;

    ReceiveState& state = ReceiveStateInstance();
    BuddyResponses::PendingEntry entry;
    std::unique_ptr<GuiTimer> timer;
    bool emptied = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto found = state.pending.find(response.requestNumber);
        if (found == state.pending.end())
        {
            klhelper::Log(klhelper::LogFormat(L"BuddyClientReceive.ReceivedAccountResponse: "
                                              L"request ID %1% not found in m_pendingchanges") %
                              response.requestNumber,
                          klhelper::LogLevelVerbose);
            return;
        }
        entry = std::move(found->second);
        state.pending.erase(found);
        emptied = state.pending.empty();
        if (emptied)
        {
            timer = std::move(state.timer);
        }
    }
    if (timer)
    {
        timer->Cancel();
    }
    if (emptied)
    {
        RaiseWaiting(false);
    }
    response.requestType = entry.type;
    BuddyResponses::HandleResponse(response, entry, *root);
}

void CBuddyClientReceive::ReceivedAccountSessionIdNotFound()
{
    if (PendingRequestCount() == 0)
    {
        return;
    }
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    klhelper::Log(
        L"CBuddyClientReceive::ReceivedAccountSessionIdNotFound: Relogin because SessionID not "
        L"found",
        klhelper::LogLevelWarning);
    BuddyResponses::Relogin(*root);
}

namespace
{

// Empties the table, telling each removed request its failure; the reset
// also switches the manager's mirror off and tells the listeners.
void EmptyPendingRequests(bool reset)
{
    ReceiveState& state = ReceiveStateInstance();
    std::unique_ptr<GuiTimer> timer;
    std::map<std::uint32_t, BuddyResponses::PendingEntry> pending;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        timer = std::move(state.timer);
        pending.swap(state.pending);
    }
    if (timer)
    {
        timer->Cancel();
    }
    if (const auto settings = klshared::GetUserSettings();
        reset && settings &&
        settings->IsPropertyRegistered(klhelper::SharedSettingKeys::ExtCommunicationEnabled))
    {
        settings->SetProperty(klhelper::SharedSettingKeys::ExtCommunicationEnabled,
                              klhelper::PropertyValue(false), true, klhelper::ChangedByLogic);
    }
    for (const auto& [number, entry] : pending)
    {
        BuddyResponses::CallFailure(number, entry);
    }
    if (reset && !pending.empty())
    {
        RaiseWaiting(false);
    }
}

}  // namespace

void CBuddyClientReceive::ResetPendingRequests()
{
    EmptyPendingRequests(true);
}

void CBuddyClientReceive::DropPendingRequests()
{
    EmptyPendingRequests(false);
}

std::size_t CBuddyClientReceive::PendingRequestCount()
{
    ReceiveState& state = ReceiveStateInstance();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.pending.size();
}

}  // namespace klgui
