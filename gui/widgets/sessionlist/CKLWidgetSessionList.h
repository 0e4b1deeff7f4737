#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "participants/PendingParticipantsList.h"
#include "session/IEventHandler.h"

namespace klgui
{

class ISessionListParticipantEntry;

// The platform-neutral part of the participant list (widget type 256): one
// entry per participant of the sessions the widget is attached to (the
// remote-control partner, the own participant of a meeting, the other
// meeting participants), the participants waiting for admission to a locked
// meeting, the meeting's lock and the everybody-visible option of the
// header menu. It follows the participant events of the event hub and tells
// its platform part (CKLWidgetSessionListMac) through the pure operations
// below when a row or the meeting information changed.
//
// Threads: events arrive on the thread that raises them, the pending-
// participant signals on the participant manager's; the menu, lock and
// unlock run on the main thread. The sessions, entries and pending maps sit
// under three mutexes, never two at once: entries are made with the
// sessions mutex released, the view is told with the entries mutex
// released, and NotifyEntries works on a copy. The only call made under the
// entries mutex is an older entry's SetSession.
class CKLWidgetSessionList : public IKLWidget,
                             public CKLMessageBoxHandlerGUI,
                             public klshared::IEventHandler
{
public:
    using PendingParticipant = klclientbase::PendingParticipant;
    using EntryMap =
        std::map<klhelper::ParticipantIdentifier, std::shared_ptr<ISessionListParticipantEntry>>;
    using PendingMap = std::map<klhelper::ParticipantIdentifier, PendingParticipant>;

    // The header menu's entry of the everybody-visible option.
    static constexpr std::uint32_t kMenuEverybodyVisible = 1;
    // Meeting settings: everybody sees everybody; the meeting is locked.
    static constexpr std::uint32_t kSettingEverybodyVisible = 3;
    static constexpr std::uint32_t kSettingMeetingLocked = 5;
    // Values the views are refreshed with: everything, the meeting
    // information only, the pictures (which the rows load themselves).
    static constexpr int kRefreshAll = -1;
    static constexpr int kRefreshMeetingInfo = 1;
    static constexpr int kRefreshPictures = 2;
    // Message boxes of this category are closed by NotifyEntries.
    static constexpr int kEntryBoxCategory = 2;

    CKLWidgetSessionList();
    ~CKLWidgetSessionList() override;

    // Registers for the participant events (1000, 1001, 1006, 1018, 1017,
    // 1022, 1060), then takes in the participants of every attached session.
    void InitWidget() override;
    // With true, stops following the events.
    void OnConnectionClosing(bool closing) override;
    // The base's attachment; then the entries of `replaced` move to the new
    // session and the first session's pending participants are followed.
    void AddSession(const std::weak_ptr<CServerClientBaseGUI>& session,
                    const std::weak_ptr<CServerClientBaseGUI>& replaced = {}) override;
    void OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // Done by the platform part.
    virtual void StartNominationTimer() = 0;
    virtual void StartDirectionChangeTimer() = 0;
    virtual void StopNominationTimer() = 0;
    virtual void RemoveEntryView(const klhelper::ParticipantIdentifier& participant) = 0;
    virtual void AddEntryView(const std::shared_ptr<ISessionListParticipantEntry>& entry) = 0;
    // Empty unless the own participant may see it.
    virtual std::wstring GetMeetingPassword() const = 0;
    virtual void UpdateMeetingLocked() = 0;

    virtual void SetMyselfEntry(const std::weak_ptr<ISessionListParticipantEntry>& entry);
    std::weak_ptr<ISessionListParticipantEntry> GetMyselfEntry() const;
    // A participant waiting for admission (overwrites an earlier record of
    // it) and its withdrawal. Any thread.
    virtual void OnPendingParticipantAdded(const klhelper::ParticipantIdentifier& participant,
                                           const PendingParticipant& record);
    virtual void OnPendingParticipantRemoved(const klhelper::ParticipantIdentifier& participant);

    // The entry that fits the participant's kind and the session's mode.
    void AddParticipantEntry(const std::shared_ptr<CServerClientBaseGUI>& session,
                             const klhelper::ParticipantIdentifier& participant);
    void AddEntriesOfSession(const std::weak_ptr<CServerClientBaseGUI>& session);
    void AddEntry(const std::shared_ptr<CServerClientBaseGUI>& session,
                  const std::shared_ptr<ISessionListParticipantEntry>& entry);
    void RemoveEntry(const klhelper::ParticipantIdentifier& participant);

    // Closes the entries' boxes of category 2 with that number and stops the
    // nomination timer.
    void NotifyEntries(int value);

    void LockMeeting();
    void SetMeetingLocked(bool locked);
    // Unlocks at once without waiting participants; else asks first whether
    // they may all come in. Main thread.
    void OnUnlockMeeting();

    // The header menu: the everybody-visible option, offered in a meeting
    // whose own participant may set it.
    std::vector<WidgetMenuEntry> GetPopupMenuItems() const;
    void OnWidgetPopupCommand(std::uint32_t identifier);

    // Copies, for the platform part and tests.
    EntryMap GetEntries() const;
    PendingMap GetPendingParticipants() const;
    // The live session recorded under the ID; empty when unknown or gone.
    std::shared_ptr<CServerClientBaseGUI> FindSession(std::uint32_t sessionID) const;

protected:
    void OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    void OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    // Records the session under its ID without making entries (the
    // platform part's constructor).
    void RecordSession(const std::shared_ptr<CServerClientBaseGUI>& session);
    std::shared_ptr<CKLWidgetSessionList> SharedSessionList() const;

private:
    struct PendingConnections;

    bool IsSessionKnown(std::uint32_t sessionID) const;
    void UnregisterEventTypes();
    void ConnectPendingParticipants();
    void RefreshViewsOfType(int value) const;
    void RefreshViewsOfSession(const std::shared_ptr<CServerClientBaseGUI>& session) const;
    void FlashWidget() const;

    mutable std::mutex m_sessionsMutex;
    std::map<std::uint32_t, std::weak_ptr<CServerClientBaseGUI>> m_sessions;
    mutable std::mutex m_entriesMutex;
    EntryMap m_entries;
    // Also guards the pending-participant connections.
    mutable std::mutex m_pendingMutex;
    PendingMap m_pending;
    std::unique_ptr<PendingConnections> m_pendingConnections;
    mutable std::mutex m_myselfMutex;
    std::weak_ptr<ISessionListParticipantEntry> m_myselfEntry;
};

}  // namespace klgui
