/*
 * Keeps the participant entries of the attached sessions, plus the participants waiting to be let
 * into a meeting, and turns hub events into view refreshes. InitWidget registers for the events,
 * adds entries for sessions already attached and connects to the participant manager's
 * waiting-participant signals; it needs the widget's self pointer for the registrations and
 * signals. Entries, waiting participants, sessions and the own entry each have their own mutex,
 * released before calls into CWidgetManager, whose locks come before a widget's. Refreshes and
 * flashes go out through that manager, so other session list widgets are reached too.
 */
#include "gui/widgets/sessionlist/CKLWidgetSessionList.h"

#include <boost/signals2/connection.hpp>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/entries/CSessionListMeetingParticipantEntry.h"
#include "gui/widgets/sessionlist/entries/CSessionListPartnerEntry.h"
#include "gui/widgets/sessionlist/entries/CSessionListPartnerParticipantEntry.h"
#include "gui/widgets/sessionlist/entries/ISessionListParticipantEntry.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace session_list_core
{

// The events the list follows, in the order it registers them.
constexpr klshared::eEventType kListEvents[] = {
    klshared::EVENT_MEETING_NEW_PARTICIPANT,     klshared::EVENT_MEETING_REMOVED_PARTICIPANT,
    klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT, klshared::EVENT_MEETING_PROPERTY_CHANGE,
    klshared::EVENT_MEETING_SETTINGS_CHANGE,     klshared::EVENT_MEETING_MODIFY_GENERAL_RIGHT,
    klshared::EVENT_ACCOUNT_PICTURE_CHANGED};

// Rights whose change the rows show: audio and the control of the screen.
constexpr std::int32_t kShownRights[] = {3, 5};
// General-right (participant state) changes: 1 refreshes everything, 3
// brings the panel forward, 4 and 5 touch the meeting information.
constexpr std::int32_t kStateRefreshAll = 1;
constexpr std::int32_t kStateShowPanel = 3;
constexpr std::int32_t kStatesMeetingInfo[] = {4, 5};

// The unlock question's buttons: Allow first, Cancel second.
constexpr int kUnlockButtonAllow = 3;
constexpr int kUnlockButtonCancel = 2;
constexpr int kUnlockBoxPictureIcon = 4;

template <class Table>
bool ListTableContains(const Table& table, std::int32_t value)
{
    for (const auto each : table)
    {
        if (each == value)
        {
            return true;
        }
    }
    return false;
}

// A session without connect parameters counts as no meeting, so its partner gets a plain partner
// entry and the own participant is not listed.
bool IsMeetingSessionOfList(const CServerClientBaseGUI& session)
{
    const auto param = session.GetConnectParam();
    return param && param->GetConnectionMode() == klshared::kMeetingConnection;
}

}  // namespace session_list_core

using namespace session_list_core;

// Keeps the pending-participant connections; they end with the widget.
struct CKLWidgetSessionList::PendingConnections
{
    // Managers are held weakly, so the list does not prolong their lives. Each scoped connection
    // disconnects when its vector is destroyed. Guarded by m_pendingMutex.
    std::vector<std::pair<std::weak_ptr<klshared::CParticipantManager>,
                          std::vector<boost::signals2::scoped_connection>>>
        byManager;
};

CKLWidgetSessionList::CKLWidgetSessionList()
    : IKLWidget(kSessionKindUnset), m_pendingConnections(std::make_unique<PendingConnections>())
{
}

CKLWidgetSessionList::~CKLWidgetSessionList()
{
    // Runs even when OnConnectionClosing has unregistered before. The raw `this` is needed, since
    // no shared pointer to the widget can be obtained during destruction.
    UnregisterEventTypes();
}

std::shared_ptr<CKLWidgetSessionList> CKLWidgetSessionList::SharedSessionList() const
{
    return std::dynamic_pointer_cast<CKLWidgetSessionList>(GetSelfWeak().lock());
}

void CKLWidgetSessionList::InitWidget()
{
    // Without a self pointer no event is registered, but the sessions below are still processed.
    if (const auto self = SharedSessionList())
    {
        for (const klshared::eEventType type : kListEvents)
        {
            GetHub()->RegisterEvent(type, self);
        }
    }
    // Catches up on sessions attached before this call. One that was handled already gets its
    // entries replaced, not doubled, because m_entries is keyed by participant.
    for (const auto& session : GetSessions())
    {
        OnSessionAdded(session);
    }
    ConnectPendingParticipants();
}

void CKLWidgetSessionList::UnregisterEventTypes()
{
    for (const klshared::eEventType type : kListEvents)
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
}

void CKLWidgetSessionList::OnConnectionClosing(bool closing)
{
    // A call with false does nothing; in particular it does not register the events again.
    if (closing)
    {
        UnregisterEventTypes();
    }
}

void CKLWidgetSessionList::AddSession(const std::weak_ptr<CServerClientBaseGUI>& session,
                                      const std::weak_ptr<CServerClientBaseGUI>& replaced)
{
    IKLWidget::AddSession(session, replaced);
    const auto live = session.lock();
    const auto old = replaced.lock();
    // Entries move only while both sessions are alive. When B replaces A, each entry that pointed
    // to A points to B and keeps its participant key, so the rows survive the change.
    if (live && old)
    {
        // Held across SetSession, so an entry must not call back into GetEntries or AddEntry from
        // there: the mutex is not recursive.
        const std::lock_guard<std::mutex> lock(m_entriesMutex);
        for (const auto& [participant, entry] : m_entries)
        {
            if (entry->GetSession().lock() == old)
            {
                entry->SetSession(live);
            }
        }
    }
    // The attached session may bring a participant manager that is not connected yet.
    ConnectPendingParticipants();
}

void CKLWidgetSessionList::ConnectPendingParticipants()
{
    const auto manager = GetParticipantManager();
    const std::weak_ptr<IKLWidget> weakSelf = GetSelfWeak();
    // The factory attaches the first session before the widget knows
    // itself; InitWidget connects then.
    if (!manager || weakSelf.expired())
    {
        return;
    }
    // Covers both the search and the insertion below, so two threads attaching sessions at once
    // cannot both connect to the same manager.
    const std::lock_guard<std::mutex> lock(m_pendingMutex);
    auto& byManager = m_pendingConnections->byManager;
    // The record of a destroyed manager locks to null and cannot match, since `manager` is not
    // null here.
    for (const auto& [connected, connections] : byManager)
    {
        // One connection per manager: a second attachment of the same
        // session would report every waiting participant twice.
        if (connected.lock() == manager)
        {
            return;
        }
    }
    std::vector<boost::signals2::scoped_connection> connections;
    // The slots capture the widget weakly. A strong capture would let the connection keep the
    // widget alive while the widget keeps the connection, and neither would end.
    connections.emplace_back(manager->ConnectPendingParticipantAdded(
        [weakSelf](const klhelper::ParticipantIdentifier& participant,
                   const PendingParticipant& record)
        {
            if (const auto self = std::dynamic_pointer_cast<CKLWidgetSessionList>(weakSelf.lock()))
            {
                self->OnPendingParticipantAdded(participant, record);
            }
        }));
    connections.emplace_back(manager->ConnectPendingParticipantRemoved(
        [weakSelf](const klhelper::ParticipantIdentifier& participant)
        {
            if (const auto self = std::dynamic_pointer_cast<CKLWidgetSessionList>(weakSelf.lock()))
            {
                self->OnPendingParticipantRemoved(participant);
            }
        }));
    // Moved, because scoped connections cannot be copied; leaving them in the local vector would
    // disconnect them on return.
    byManager.emplace_back(manager, std::move(connections));
}

void CKLWidgetSessionList::OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    RefreshViewsOfSession(session.lock());
}

void CKLWidgetSessionList::RecordSession(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    if (!session)
    {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_sessionsMutex);
    // Stores the session under its ID without owning it. A later session with the same ID takes
    // the slot over.
    m_sessions[session->GetSessionID()] = session;
}

void CKLWidgetSessionList::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    // Recorded before the entries are made, because HandleEvent drops events whose session ID is
    // not in m_sessions. The refresh comes last so that the views find the new entries.
    RecordSession(live);
    AddEntriesOfSession(live);
    if (live)
    {
        RefreshViewsOfSession(live);
    }
}

void CKLWidgetSessionList::OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    // The participants to remove are read from the session's own manager, so an expired session
    // leaves the entries as they are.
    if (!live)
    {
        return;
    }
    if (const auto manager = live->GetParticipantManager())
    {
        for (const auto& participant : manager->GetParticipantIdentifiers())
        {
            RemoveEntry(participant);
        }
    }
    // The ID stays in m_sessions, so later events of this session still pass the check in
    // HandleEvent.
    RefreshViewsOfSession(live);
}

std::shared_ptr<CServerClientBaseGUI> CKLWidgetSessionList::FindSession(
    std::uint32_t sessionID) const
{
    const std::lock_guard<std::mutex> lock(m_sessionsMutex);
    const auto found = m_sessions.find(sessionID);
    // Null means either an unknown ID or a session that has since been destroyed; IsSessionKnown
    // tells the two apart.
    return found == m_sessions.end() ? nullptr : found->second.lock();
}

bool CKLWidgetSessionList::IsSessionKnown(std::uint32_t sessionID) const
{
    const std::lock_guard<std::mutex> lock(m_sessionsMutex);
    return m_sessions.count(sessionID) != 0;
}

void CKLWidgetSessionList::HandleEvent(klshared::eEventType type,
                                       std::shared_ptr<klshared::CEventProperties> properties)
{
    // Once the last owner has let go, a late event must not touch the list any more.
    if (GetSelfWeak().expired())
    {
        return;
    }
    // Handled before the properties are looked at, since this event needs neither them nor a
    // session.
    if (type == klshared::EVENT_ACCOUNT_PICTURE_CHANGED)
    {
        RefreshViewsOfType(kRefreshPictures);
        return;
    }
    if (!properties)
    {
        return;
    }
    const auto sessionID =
        static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID));
    // The hub delivers events of other sessions as well; those never recorded here are dropped.
    if (!IsSessionKnown(sessionID))
    {
        return;
    }
    // May be null although the ID is known. A new participant then gets no entry, but the views
    // still refresh and the panel flashes.
    const auto session = FindSession(sessionID);
    switch (type)
    {
        case klshared::EVENT_MEETING_NEW_PARTICIPANT:
            if (session)
            {
                AddParticipantEntry(session, klhelper::ParticipantIdentifier(properties->GetInt64(
                                                 klshared::PROPERTY_PARTICIPANT_ID)));
            }
            RefreshViewsOfType(kRefreshAll);
            FlashWidget();
            return;
        case klshared::EVENT_MEETING_REMOVED_PARTICIPANT:
            // Works by participant ID alone, so it also succeeds when the session object is
            // already gone.
            RemoveEntry(klhelper::ParticipantIdentifier(
                properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID)));
            RefreshViewsOfType(kRefreshAll);
            return;
        case klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT:
            // Stream type 5 refreshes the rows; type 4, for example, is not in the table and
            // changes nothing.
            if (ListTableContains(kShownRights, properties->GetInt(klshared::PROPERTY_STREAM_TYPE)))
            {
                RefreshViewsOfType(kRefreshAll);
            }
            return;
        case klshared::EVENT_MEETING_SETTINGS_CHANGE:
        case klshared::EVENT_MEETING_PROPERTY_CHANGE:
            RefreshViewsOfType(kRefreshAll);
            return;
        case klshared::EVENT_MEETING_MODIFY_GENERAL_RIGHT:
        {
            // The value picks one reaction at most: 1 refreshes all, 4 refreshes only the meeting
            // information, 3 shows the panel, and 2 falls through without effect.
            const std::int32_t state = properties->GetInt(klshared::PROPERTY_GENERAL_RIGHT_TYPE);
            if (state == kStateRefreshAll)
            {
                RefreshViewsOfType(kRefreshAll);
            }
            else if (ListTableContains(kStatesMeetingInfo, state))
            {
                RefreshViewsOfType(kRefreshMeetingInfo);
            }
            else if (state == kStateShowPanel)
            {
                if (const auto view = GetView())
                {
                    view->ShowControl();
                }
            }
            return;
        }
        default:
            return;
    }
}

void CKLWidgetSessionList::AddEntriesOfSession(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    const auto manager = live ? live->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return;
    }
    for (const auto& participant : manager->GetParticipantIdentifiers())
    {
        AddParticipantEntry(live, participant);
    }
}

// Chooses the entry class from two questions, whether the participant is the own one and whether
// the session is a meeting. Another participant becomes a participant entry in a meeting and a
// partner entry elsewhere; the own one becomes a myself entry in a meeting and nothing elsewhere.
void CKLWidgetSessionList::AddParticipantEntry(const std::shared_ptr<CServerClientBaseGUI>& session,
                                               const klhelper::ParticipantIdentifier& participant)
{
    if (!session)
    {
        return;
    }
    const auto manager = session->GetParticipantManager();
    // Without a manager this is a default identifier, and the comparison below runs against that.
    const klhelper::ParticipantIdentifier me =
        manager ? manager->GetMyParticipantIdentifier() : klhelper::ParticipantIdentifier();
    const bool meeting = IsMeetingSessionOfList(*session);
    std::shared_ptr<ISessionListParticipantEntry> entry;
    if (participant != me)
    {
        if (meeting)
        {
            entry = std::make_shared<CSessionListPartnerParticipantEntry>(session, participant, me);
        }
        else
        {
            entry = std::make_shared<CSessionListPartnerEntry>(session, participant);
        }
    }
    // The own participant is listed exactly in meetings.
    else if (meeting)
    {
        auto myself = std::make_shared<CSessionListMyselfParticipantEntry>(session, participant);
        bool known = false;
        {
            const std::lock_guard<std::mutex> lock(m_entriesMutex);
            // Must be read before AddEntry, which would make the answer true every time. The block
            // ends the lock first, because AddEntry takes the same mutex. When InitWidget repeats
            // a session, `known` is true and the presentation is not started again.
            known = m_entries.count(participant) != 0;
        }
        // Only a weak reference is kept there; the map filled by AddEntry is what keeps the entry
        // alive after this method.
        SetMyselfEntry(myself);
        AddEntry(session, myself);
        // The organiser's screen goes to the meeting as soon as its list
        // first shows it.
        if (!known)
        {
            myself->StartPresentationOnAutostart();
        }
        return;
    }
    if (entry)
    {
        AddEntry(session, entry);
    }
}

void CKLWidgetSessionList::AddEntry(const std::shared_ptr<CServerClientBaseGUI>& session,
                                    const std::shared_ptr<ISessionListParticipantEntry>& entry)
{
    if (!entry)
    {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_entriesMutex);
        // Indexing creates an empty slot for a new participant, so a null `stored` means there is
        // no older entry.
        auto& stored = m_entries[entry->GetParticipantIdentifier()];
        if (stored)
        {
            // The older object may still be held by a row; it follows the
            // session too.
            stored->SetSession(session);
        }
        stored = entry;
    }
    // Called after the lock is released, so the view side may read GetEntries from here without
    // waiting for itself.
    AddEntryView(entry);
}

void CKLWidgetSessionList::RemoveEntry(const klhelper::ParticipantIdentifier& participant)
{
    {
        const std::lock_guard<std::mutex> lock(m_entriesMutex);
        m_entries.erase(participant);
    }
    // The entry leaves the map first, so a view that reads the list during this call no longer
    // finds it. The call is made even when there was no entry.
    RemoveEntryView(participant);
}

void CKLWidgetSessionList::SetMyselfEntry(const std::weak_ptr<ISessionListParticipantEntry>& entry)
{
    const std::lock_guard<std::mutex> lock(m_myselfMutex);
    m_myselfEntry = entry;
}

std::weak_ptr<ISessionListParticipantEntry> CKLWidgetSessionList::GetMyselfEntry() const
{
    const std::lock_guard<std::mutex> lock(m_myselfMutex);
    // Locks to null once the entry has been removed and no row holds it; GetPopupMenuItems then
    // offers nothing.
    return m_myselfEntry;
}

void CKLWidgetSessionList::OnPendingParticipantAdded(
    const klhelper::ParticipantIdentifier& participant, const PendingParticipant& record)
{
    {
        const std::lock_guard<std::mutex> lock(m_pendingMutex);
        // A second report of the same participant overwrites the record, so the count in
        // OnUnlockMeeting does not grow.
        m_pending[participant] = record;
    }
    // Outside the lock, because flashing enters CWidgetManager, whose locks must be taken before
    // the widget's.
    FlashWidget();
}

void CKLWidgetSessionList::OnPendingParticipantRemoved(
    const klhelper::ParticipantIdentifier& participant)
{
    const std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending.erase(participant);
}

CKLWidgetSessionList::EntryMap CKLWidgetSessionList::GetEntries() const
{
    const std::lock_guard<std::mutex> lock(m_entriesMutex);
    // A copy of the map with shared entries: callers can iterate without the mutex, though an
    // entry may leave the list meanwhile.
    return m_entries;
}

CKLWidgetSessionList::PendingMap CKLWidgetSessionList::GetPendingParticipants() const
{
    const std::lock_guard<std::mutex> lock(m_pendingMutex);
    return m_pending;
}

void CKLWidgetSessionList::NotifyEntries(int value)
{
    // Iterates over a copy, so closing a box may add or remove entries without deadlock or broken
    // iterators. Entries that are not message box handlers are skipped.
    for (const auto& [participant, entry] : GetEntries())
    {
        if (const auto handler = std::dynamic_pointer_cast<klshared::CKLMessageBoxHandler>(entry))
        {
            handler->CloseMessageBox(kEntryBoxCategory, value);
        }
    }
    StopNominationTimer();
}

void CKLWidgetSessionList::LockMeeting()
{
    SetMeetingLocked(true);
}

void CKLWidgetSessionList::SetMeetingLocked(bool locked)
{
    const auto manager = GetParticipantManager();
    // The shown lock state is updated only when the manager reports the setting as done; any other
    // result leaves it alone.
    if (manager && manager->SetMeetingSetting(kSettingMeetingLocked, locked) ==
                       klclientbase::CParticipantManagerBase::kDone)
    {
        UpdateMeetingLocked();
    }
}

void CKLWidgetSessionList::OnUnlockMeeting()
{
    std::size_t waiting = 0;
    PendingParticipant first;
    {
        // Count and first record are copied under one lock, so the question names a participant
        // who belongs to that count.
        const std::lock_guard<std::mutex> lock(m_pendingMutex);
        waiting = m_pending.size();
        if (waiting != 0)
        {
            first = m_pending.begin()->second;
        }
    }
    // With nobody waiting there is nothing to ask, and the meeting is unlocked at once.
    if (waiting == 0)
    {
        SetMeetingLocked(false);
        return;
    }
    auto box = std::make_shared<CMessageBoxImpl>();
    box->SetTitleID(L"IDS_MEETING_WAITING_CAPTION");
    // Numbered placeholders, filled here: the box fills only plain ones.
    if (waiting == 1)
    {
        box->SetMessage(
            (klhelper::LogFormat(TranslateStringID(L"IDS_LOCKED_MEETING_CONFIRM_P1")) % first.name)
                .Str());
    }
    else
    {
        // The number is that of the others: with three waiting, the text gets the first one's name
        // and 2.
        box->SetMessage(
            (klhelper::LogFormat(TranslateStringID(L"IDS_MEETING_CONFIRM_UNLOCK_ALL_P2")) %
             first.name % std::to_wstring(waiting - 1))
                .Str());
    }
    box->SetButton1(klshared::GetMessageBoxButtonText(kUnlockButtonAllow, [](const std::wstring& id)
                                                      { return TranslateStringID(id.c_str()); }),
                    nullptr);
    box->SetButton2(
        klshared::GetMessageBoxButtonText(kUnlockButtonCancel, [](const std::wstring& id)
                                          { return TranslateStringID(id.c_str()); }),
        nullptr);
    box->SetAccountID(first.accountID);
    box->SetImageURL(first.pictureBaseURL);
    box->SetIcon(kUnlockBoxPictureIcon);
    AddMessageBox(box);
    const std::weak_ptr<IKLWidget> weakSelf = GetSelfWeak();
    // Returns without waiting for the answer, so the callback holds the widget weakly and does
    // nothing if it has gone by then.
    box->ShowModalAsync(
        [weakSelf](klshared::IMessageBox::MessageBoxButton button, bool)
        {
            const auto self = std::dynamic_pointer_cast<CKLWidgetSessionList>(weakSelf.lock());
            // The answer is the button's position from zero, not its text constant: 0 is the first
            // button, Allow, although kUnlockButtonAllow is 3. Any other answer leaves the meeting
            // locked.
            if (self && button == 0)
            {
                self->SetMeetingLocked(false);
            }
        });
}

std::vector<WidgetMenuEntry> CKLWidgetSessionList::GetPopupMenuItems() const
{
    const auto session = GetSession();
    const auto myself = GetMyselfEntry().lock();
    const auto manager = GetParticipantManager();
    // The menu is empty unless the session is a meeting, the own entry still exists and may change
    // everybody's visibility, and a manager is there to read the setting from.
    if (!session || !IsMeetingSessionOfList(*session) || !myself ||
        !myself->CanSetEverybodyVisible() || !manager)
    {
        return {};
    }
    WidgetMenuEntry entry;
    entry.identifier = kMenuEverybodyVisible;
    entry.titleId = L"IDS_EVERYBODYVISIBLE_OPTION";
    entry.enabled = true;
    entry.selected = manager->GetMeetingSetting(kSettingEverybodyVisible);
    return {entry};
}

void CKLWidgetSessionList::OnWidgetPopupCommand(std::uint32_t identifier)
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return;
    }
    if (identifier != kMenuEverybodyVisible)
    {
        klhelper::Log(klhelper::LogFormat(
                          L"CKLWidgetSessionListWin::OnWidgetPopupCommand(): Unknown cmdID %1%") %
                          identifier,
                      klhelper::LogLevelError);
        return;
    }
    // Flips the value as it stands at the click, not as it was when the menu was built, so a
    // change made in between is inverted too.
    manager->SetMeetingSetting(kSettingEverybodyVisible,
                               !manager->GetMeetingSetting(kSettingEverybodyVisible));
}

void CKLWidgetSessionList::RefreshViewsOfType(int value) const
{
    // Goes to the views of each listed widget of this type, so a change seen by one list also
    // reaches the others.
    CWidgetManager::GetInstance()->NotifyWidgetViewsOfType(kWidgetTypeSessionList, value);
}

void CKLWidgetSessionList::RefreshViewsOfSession(
    const std::shared_ptr<CServerClientBaseGUI>& session) const
{
    if (session)
    {
        CWidgetManager::GetInstance()->NotifyWidgetViewsOfSession(kWidgetTypeSessionList, session);
    }
}

void CKLWidgetSessionList::FlashWidget() const
{
    if (const auto self = GetSelfWeak().lock())
    {
        // Passes the flash flag alone, so a collapsed panel is not asked to expand. A widget
        // without a self pointer yet does not flash.
        CWidgetManager::GetInstance()->ShowWidget(self, CWidgetManager::kShowFlash);
    }
}

}  // namespace klgui
