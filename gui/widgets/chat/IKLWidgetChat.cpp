/*
 * Carries chat lines between the attached sessions and the platform subclass that shows them. A
 * received command is read, given a header and handed to PrintMessage; typed text becomes a
 * command that SendCommand steers into one session or all attached ones. The managers gathered as
 * sessions come and go feed the names, the addressee list and the header wording, and hub events
 * ask for a rebuild through UpdateParticipantList. InitWidget needs a shared pointer to own the
 * widget already, since it registers through the weak self reference.
 */
#include "gui/widgets/chat/IKLWidgetChat.h"

#include <algorithm>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/chat/ChatCommand.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace chat_widget_core
{

using klhelper::ParticipantIdentifier;
using klshared::ChatRecipients;

// The events the chat follows, in the order it registers them.
constexpr klshared::eEventType kChatEvents[] = {
    klshared::EVENT_MEETING_NEW_PARTICIPANT, klshared::EVENT_MEETING_REMOVED_PARTICIPANT,
    klshared::EVENT_MEETING_PROPERTY_CHANGE, klshared::EVENT_MEETING_SETTINGS_CHANGE,
    klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT};

}  // namespace chat_widget_core

using namespace chat_widget_core;

// The widget starts without a session side, and OnSessionChanged takes no session until that side
// is the incoming one. Events are not registered here because no shared pointer owns the object
// during construction.
IKLWidgetChat::IKLWidgetChat() : IKLWidget(kSessionKindUnset) {}

IKLWidgetChat::~IKLWidgetChat()
{
    for (const klshared::eEventType type : kChatEvents)
    {
        // Unregisters by raw pointer: in the destructor the last shared reference is gone, so the
        // weak self reference used by InitWidget can no longer be locked.
        GetHub()->TryUnregisterEvent(type, this);
    }
}

void IKLWidgetChat::InitWidget()
{
    // The hub is given the widget as an IEventHandler, hence the cast across to its second base.
    // If no shared pointer owns the widget, the lock yields null and no event is registered.
    const auto self = std::dynamic_pointer_cast<klshared::IEventHandler>(GetSelfWeak().lock());
    if (!self)
    {
        return;
    }
    for (const klshared::eEventType type : kChatEvents)
    {
        GetHub()->RegisterEvent(type, self);
    }
}

void IKLWidgetChat::HandleEvent(klshared::eEventType type,
                                std::shared_ptr<klshared::CEventProperties> properties)
{
    // Events of sessions this widget is not attached to end here, as do events without properties.
    // The session ID is stored as a signed int and cast back to the unsigned form that FindSession
    // compares.
    if (!properties ||
        !FindSession(static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID))))
    {
        return;
    }
    switch (type)
    {
        case klshared::EVENT_MEETING_NEW_PARTICIPANT:
        case klshared::EVENT_MEETING_REMOVED_PARTICIPANT:
        case klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT:
        case klshared::EVENT_MEETING_PROPERTY_CHANGE:
            UpdateParticipantList();
            return;
        case klshared::EVENT_MEETING_SETTINGS_CHANGE:
        {
            const auto setting =
                static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SETTING_TYPE));
            // Other meeting settings do not affect who may be addressed, so they cause no rebuild.
            if (setting != kSettingChatWithEveryone && setting != kSettingSeeEveryone)
            {
                return;
            }
            const auto manager = GetParticipantManager();
            // Participants who no longer see each other cannot chat with
            // everyone either; the organizer's client switches that off.
            if (manager && setting == kSettingSeeEveryone &&
                manager->IsParticipantOrganizer(manager->GetMyParticipantIdentifier()) &&
                !properties->GetBool(klshared::PROPERTY_SETTING_VALUE))
            {
                // Should this change come back as a settings event, its type is
                // kSettingChatWithEveryone, which only reaches the rebuild below and so cannot
                // loop.
                manager->SetMeetingSetting(kSettingChatWithEveryone, false);
            }
            UpdateParticipantList();
            return;
        }
        default:
            return;
    }
}

void IKLWidgetChat::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    if (!live)
    {
        return;
    }
    if (const auto manager = live->GetParticipantManager())
    {
        // The lock ends with this block, before UpdateParticipantList runs. LiveManagers takes the
        // same non-recursive mutex, so a rebuild that read the partners while it was still held
        // would block on itself.
        std::lock_guard<std::mutex> lock(m_managersMutex);
        m_managers.insert(manager);
    }
    UpdateParticipantList();
}

void IKLWidgetChat::OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    // A session that has already expired cannot name its manager, so nothing is erased for it. If
    // the manager is gone too, its entry stays in the set and LiveManagers passes over it.
    if (!live)
    {
        return;
    }
    if (const auto manager = live->GetParticipantManager())
    {
        std::lock_guard<std::mutex> lock(m_managersMutex);
        m_managers.erase(manager);
    }
    UpdateParticipantList();
}

void IKLWidgetChat::OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    if (GetSessionKind() != kSessionKindIncoming || HasMeetingSession())
    {
        return;
    }
    const auto live = session.lock();
    if (!live)
    {
        return;
    }
    const auto parameters = live->GetConnectParam();
    if (!parameters || parameters->GetConnectionMode() != klshared::kRemoteControlConnection ||
        live->GetEndpointSide() != GetSessionKind())
    {
        return;
    }
    // A session can report changes repeatedly; this check keeps one that is already attached from
    // being added again.
    if (!FindSession(live->GetSessionID()))
    {
        AddSession(live);
    }
}

void IKLWidgetChat::ReceivedChatMessage(const klhelper::BCommand& command)
{
    const ReceivedChatLine line = ReadChatCommand(command);
    // The kind is taken from the command as it came, and the header is worded from the receiving
    // side's own partner list. An unknown kind matches neither special case in FormatMessageHeader
    // and gives a header with the sender alone.
    ChatRecipients recipients(line.kind);
    recipients.Add(line.receiver);
    const std::wstring header =
        FormatMessageHeader(GetParticipantDisplayName(line.sender, kSenderNameFlags), recipients);
    PrintMessage(line.text, header, kReceivedColour);
}

// The addressee is named only where it tells the reader something; in every other case the
// receiver stays empty and the sender-only format is used. For example, a line to one participant
// names that participant when there are three partners, but not when there is one.
std::wstring IKLWidgetChat::FormatMessageHeader(const std::wstring& senderName,
                                                const ChatRecipients& recipients) const
{
    std::wstring receiver;
    if (recipients.GetKind() == ChatRecipients::kOneParticipant)
    {
        // With one other participant the addressee goes without saying.
        if (GetChatPartners().size() > 1 && recipients.Count() > 0)
        {
            receiver =
                GetParticipantDisplayName(recipients.GetRecipients().front(), kAddresseeNameFlags);
        }
    }
    else if (recipients.GetKind() == ChatRecipients::kAllOrganizers)
    {
        const auto partners = GetChatPartners();
        // If every partner is an organizer, "all organizers" means the same as everyone and is
        // left out. GetChatPartners may already be cut down to organizers and presenters, and then
        // a presenter who is not an organizer is what brings the text in.
        if (std::any_of(partners.begin(), partners.end(),
                        [](const klhelper::CParticipant& partner)
                        { return !partner.IsOrganizer(); }))
        {
            receiver = TranslateStringID(L"IDS_CHATMSG_ALL_ORGANIZERS");
        }
    }
    if (receiver.empty())
    {
        return (klhelper::LogFormat(TranslateStringID(L"IDS_CHATMSG_SENDERONLY_FORMAT")) %
                senderName)
            .Str();
    }
    return (klhelper::LogFormat(TranslateStringID(L"IDS_CHATMSG_SENDERRECV_FORMAT")) % senderName %
            receiver)
        .Str();
}

// Takes strong references under the mutex and returns them, so callers can query the managers
// after the lock is released, and none is destroyed during their loop. The order follows the set's
// ownership order, not the order in which sessions were attached.
std::vector<std::shared_ptr<klshared::CParticipantManager>> IKLWidgetChat::LiveManagers() const
{
    std::vector<std::shared_ptr<klshared::CParticipantManager>> live;
    std::lock_guard<std::mutex> lock(m_managersMutex);
    for (const auto& weak : m_managers)
    {
        if (auto manager = weak.lock())
        {
            live.push_back(std::move(manager));
        }
    }
    return live;
}

// The first manager that knows the identifier wins. Identifiers belong to a session, so this suits
// name lookup, while SendCommand searches session by session instead.
std::shared_ptr<klshared::CParticipantManager> IKLWidgetChat::FindParticipantManager(
    const ParticipantIdentifier& participant) const
{
    for (const auto& manager : LiveManagers())
    {
        if (manager->HasParticipant(participant))
        {
            return manager;
        }
    }
    return nullptr;
}

std::wstring IKLWidgetChat::GetParticipantDisplayName(const ParticipantIdentifier& participant,
                                                      std::uint32_t flags) const
{
    if (const auto manager = FindParticipantManager(participant))
    {
        return manager->GetParticipantDisplayName(participant, flags);
    }
    return TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
}

bool IKLWidgetChat::IsRestrictedToOrganizers() const
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return true;
    }
    const ParticipantIdentifier me = manager->GetMyParticipantIdentifier();
    const bool leads = manager->IsParticipantPresenter(me) || manager->IsParticipantOrganizer(me);
    // Both settings must be on for ordinary participants to chat freely. With chat on but seeing
    // everyone off, a participant who is neither presenter nor organizer gets true; a presenter
    // gets false under the same settings.
    const bool everyoneChats = manager->GetMeetingSetting(kSettingChatWithEveryone) &&
                               manager->GetMeetingSetting(kSettingSeeEveryone);
    return !leads && !everyoneChats;
}

std::vector<klhelper::CParticipant> IKLWidgetChat::GetChatPartners() const
{
    // Decided once from the widget's own manager and then applied to the participants of all
    // managers.
    const bool restricted = IsRestrictedToOrganizers();
    std::vector<klhelper::CParticipant> partners;
    for (const auto& manager : LiveManagers())
    {
        // The own identifier is asked of each manager, since it can differ from session to
        // session.
        const ParticipantIdentifier me = manager->GetMyParticipantIdentifier();
        for (const ParticipantIdentifier& identifier : manager->GetShownParticipantIdentifiers())
        {
            if (identifier == me)
            {
                continue;
            }
            klhelper::CParticipant record = manager->GetParticipant(identifier);
            // The list and the record come from two separate calls, so a participant may have left
            // in between; the validity check drops such a record.
            if (record.IsValid() && (!restricted || record.IsOrganizer() || record.IsPresenter()))
            {
                partners.push_back(std::move(record));
            }
        }
    }
    return partners;
}

std::shared_ptr<CServerClientBaseGUI> IKLWidgetChat::FindSession(std::uint32_t sessionID) const
{
    for (const auto& session : GetLiveSessions())
    {
        if (session->GetSessionID() == sessionID)
        {
            return session;
        }
    }
    return nullptr;
}

bool IKLWidgetChat::SendChatMessage(const ChatRecipients& recipients, const std::wstring& text)
{
    // A set of kind kNone is sent as a broadcast, and its recipient list is not looked at.
    if (recipients.GetKind() == ChatRecipients::kNone)
    {
        return SendToAll(text);
    }
    bool broadcast = recipients.GetKind() == ChatRecipients::kAllParticipants;
    const auto manager = GetParticipantManager();
    if (HasMeetingSession() && manager)
    {
        // Where participants may not chat with everyone, a line to all goes
        // to each addressee one by one.
        broadcast = broadcast && manager->GetMeetingSetting(kSettingChatWithEveryone);
    }
    if (broadcast)
    {
        return SendToAll(text);
    }
    bool sent = false;
    for (const ParticipantIdentifier& participant : recipients.GetRecipients())
    {
        // The send stands left of the || so that it runs for each recipient; the other way round,
        // the first success would skip the rest. An empty recipient list returns false.
        sent = SendToParticipant(participant, recipients.GetKind(), text) || sent;
    }
    return sent;
}

bool IKLWidgetChat::SendToAll(const std::wstring& text)
{
    klhelper::BCommand command = BuildChatToEveryone(text);
    return SendCommand(command);
}

bool IKLWidgetChat::SendToParticipant(const ParticipantIdentifier& participant, int kind,
                                      const std::wstring& text)
{
    klhelper::BCommand command = BuildChatToParticipant(participant, kind, text);
    return SendCommand(command);
}

bool IKLWidgetChat::SendIntoSession(CServerClientBaseGUI& session, klhelper::BCommand& command)
{
    const auto socket = session.GetPseudoSocket();
    if (!socket)
    {
        return false;
    }
    // Set before the send, so the session keeps the mark even when Send returns false.
    socket->SetSessionValue(chat_command::kSessionValueChatUsed, 1);
    return socket->Send(command, chat_command::kChannelFlags,
                        klshared::CServerClientBase::kNetworkSideMask, nullptr, 0);
}

bool IKLWidgetChat::SendCommand(klhelper::BCommand& command)
{
    const ReceivedChatLine addressing = ReadChatCommand(command);
    // The zero identifier is what ReadChatCommand gives for a command without a receiver, so it
    // selects the branch for every attached session.
    if (addressing.receiver != ParticipantIdentifier())
    {
        for (const auto& session : GetLiveSessions())
        {
            const auto manager = session->GetParticipantManager();
            if (manager && manager->HasParticipant(addressing.receiver))
            {
                // The search ends at the first session holding the receiver, and its result is
                // final: a refused send is not tried in another session.
                return SendIntoSession(*session, command);
            }
        }
        return false;
    }
    bool sent = false;
    for (const int sessionID : GetKLSessionIDs())
    {
        // An ID without a live session is skipped and does not count as sent.
        if (const auto session = FindSession(static_cast<std::uint32_t>(sessionID)))
        {
            sent = SendIntoSession(*session, command) || sent;
        }
    }
    return sent;
}

}  // namespace klgui
