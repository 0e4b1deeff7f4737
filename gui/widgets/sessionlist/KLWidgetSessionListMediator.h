#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "core/identity/ParticipantIdentifier.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListViewController.h"
#include "participants/PendingParticipantsList.h"

namespace klgui
{

class CKLWidgetSessionListMac;
class ISessionListParticipantEntry;
class KLWidgetSessionListEntry;

// Couples the participant-list widget with its box: the set of rows
// (KLWidgetSessionListEntry, one per participant identifier: an entry row,
// or a pending row of a participant waiting for admission), the meeting
// flags the box shows, and the box's actions (invite, lock and unlock,
// admit and refuse a waiting participant).
//
// Rows are found by participant identifier, so a participant has at most
// one row: a pending row that gets the admitted participant's entry becomes
// that participant's row (and is no longer pending), and the withdrawal of
// a waiting participant takes only rows that are still pending. The view
// controller hears its entries observer when the rows change,
// MeetingLockedChanged and ButtonsShownChanged when the lock or the buttons
// change, UpdateWidgetSize when the meeting ID or password line comes or
// goes, and RefreshEntries (queued) on a full refresh.
//
// It observes "KLWidgetSessionListPendingParticipantAcceptNotification" and
// "...DenyNotification", whose userInfo "object" is the row (a
// std::shared_ptr<KLWidgetSessionListEntry>); it acts only for its own rows.
// One process-wide receiver of "KLWidgetSessionListInviteNotification" calls
// the notification's callback (a std::function<void()> under
// "KLWidgetSessionListInviteNotificationCallbackKey").
//
// Threads: the main thread; every action reads the widget through its weak
// reference and does nothing (answers false or "") when it has gone.
class KLWidgetSessionListMediator : public MacWidgetMediator<KLWidgetSessionListViewController>
{
public:
    using Row = std::shared_ptr<KLWidgetSessionListEntry>;
    using EntriesObserver = std::function<void()>;

    static constexpr const char* kPendingAcceptNotification =
        "KLWidgetSessionListPendingParticipantAcceptNotification";
    static constexpr const char* kPendingDenyNotification =
        "KLWidgetSessionListPendingParticipantDenyNotification";
    static constexpr const char* kInviteNotification = "KLWidgetSessionListInviteNotification";
    static constexpr const char* kNotificationObject = "object";
    static constexpr const char* kNotificationCallback =
        "KLWidgetSessionListInviteNotificationCallbackKey";

    explicit KLWidgetSessionListMediator(std::weak_ptr<IKLWidgetViewMac> widgetView);
    ~KLWidgetSessionListMediator() override;

    // The widget behind the view; empty when it is gone (or another).
    std::shared_ptr<CKLWidgetSessionListMac> SessionListWidgetPtr() const;
    std::shared_ptr<KLWidgetSessionListViewController> SessionListController() const;

    // The rows, in the order they came.
    const std::vector<Row>& GetEntries() const { return m_entries; }
    std::vector<Row> EntriesWithParticipantIdentifier(
        const klhelper::ParticipantIdentifier& participant) const;

    // Called after every change of the row set (the view controller).
    void SetEntriesObserver(EntriesObserver observer);

    // A row for the entry, or the entry handed to the participant's row.
    void AddEntryPtr(const std::shared_ptr<ISessionListParticipantEntry>& entry);
    // Every row of the participant.
    void RemoveEntryWithParticipantIdentifier(const klhelper::ParticipantIdentifier& participant);
    // A pending row, unless the participant has a row.
    void AddPendingParticipant(const klclientbase::PendingParticipant& record,
                               const klhelper::ParticipantIdentifier& participant);
    // The participant's rows that are still pending.
    void RemovePendingParticipantIdentifier(const klhelper::ParticipantIdentifier& participant);
    // Empties the row set.
    void ResetEntries();

    bool IsMeetingIdShown() const { return m_meetingIdShown; }
    bool IsMeetingPasswordShown() const { return m_meetingPasswordShown; }
    bool IsInviteButtonShown() const { return m_inviteButtonShown; }
    bool IsMeetingLockButtonShown() const { return m_meetingLockButtonShown; }
    bool IsMeetingLocked() const { return m_meetingIsLocked; }
    bool IsDividerShown() const { return m_meetingIdShown || m_meetingPasswordShown; }
    // A change of the shown ID or password resizes the box.
    void SetMeetingIdShown(bool shown);
    void SetMeetingPasswordShown(bool shown);
    void SetInviteButtonShown(bool shown);
    void SetMeetingLockButtonShown(bool shown);
    void SetMeetingIsLocked(bool locked);

    std::wstring GetTitle() const override;
    // Empty: no provider of meeting IDs exists here.
    std::wstring GetMeetingId() const;
    std::wstring GetMeetingPassword() const;
    // The contact list's root exists and the account is signed in.
    bool IsAccountLoggedIn() const;

    void InviteParticipants();
    // true locks, false unlocks (asking first when participants wait).
    void ChangeMeetingLockedSetting(bool locked);
    void PendingParticipantAccept(const Row& row);
    void PendingParticipantDeny(const Row& row);

    void TitleDidChange();
    void LoadProfileImages();
    // Queues the view controller's re-reading of its rows.
    void ReloadEntries();

    // Installs the process-wide receiver of the invite notification once.
    static void InstallInviteReceiver();

private:
    void RemoveRows(const std::function<bool(const Row&)>& which);
    void DecidePending(const Row& row, bool admit);
    void RowsChanged();
    bool OwnsRow(const Row& row) const;

    std::vector<Row> m_entries;
    EntriesObserver m_entriesObserver;
    bool m_meetingIdShown = false;
    bool m_meetingPasswordShown = false;
    bool m_inviteButtonShown = false;
    bool m_meetingLockButtonShown = false;
    bool m_meetingIsLocked = false;
    NotificationCenter::ObserverId m_acceptObserver = 0;
    NotificationCenter::ObserverId m_denyObserver = 0;
};

}  // namespace klgui
