#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/sessionlist/CKLWidgetSessionList.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListMediator.h"

namespace klgui
{

class CServerClientBaseGUI;
class GuiTimer;
class GuiTimerSource;

// The participant-list widget (type 256) of this program: the platform part
// of CKLWidgetSessionList over its box. It hands the rows to its mediator
// on the main thread, keeps the lock state the box shows, the two timers
// that give up a pending presenter nomination or direction change after the
// message boxes' time-out plus 5 s, and composes the meeting invitation.
//
// Threads: the row and pending changes come from any thread and are posted
// to the main thread in the order they arrive; the timers fire where their
// source runs them (the main loop unless a test sets another).
class CKLWidgetSessionListMac : public MacWidget<CKLWidgetSessionList, KLWidgetSessionListMediator>
{
public:
    static constexpr int kResizeMode = 3;
    // The timers wait the message boxes' time-out plus this long.
    static constexpr std::chrono::seconds kTimerGrace{5};

    CKLWidgetSessionListMac(std::weak_ptr<IControl> control, bool collapsed,
                            const std::shared_ptr<CServerClientBaseGUI>& session);
    ~CKLWidgetSessionListMac() override;

    // Tests give a manual clock before the timers are armed.
    void SetTimerSource(std::shared_ptr<GuiTimerSource> source);

    void CreateMediator(bool resizable, bool collapsed) override;
    // -1 re-reads the meeting information and the rows, odd values the
    // meeting information only, other values nothing.
    void Refresh(int value) override;
    std::vector<WidgetMenuEntry> GetMenuItems() const override;
    void OnWidgetMenuItem(std::uint32_t identifier) override;

    void StartNominationTimer() override;
    void StartDirectionChangeTimer() override;
    void StopNominationTimer() override;
    void RemoveEntryView(const klhelper::ParticipantIdentifier& participant) override;
    void AddEntryView(const std::shared_ptr<ISessionListParticipantEntry>& entry) override;
    std::wstring GetMeetingPassword() const override;
    void UpdateMeetingLocked() override;
    void SetMyselfEntry(const std::weak_ptr<ISessionListParticipantEntry>& entry) override;
    void OnPendingParticipantAdded(const klhelper::ParticipantIdentifier& participant,
                                   const PendingParticipant& record) override;
    void OnPendingParticipantRemoved(const klhelper::ParticipantIdentifier& participant) override;

    // The meeting information of the mediator's flags (main thread).
    void UpdateMeetingInfo();
    bool IsMeetingLocked() const;

    // Opens the mail of an invitation into the session's meeting (a new
    // meeting when the session has no meeting number).
    void InviteParticipants();
    // The conference-call text of the invitation; empty unless the
    // audio conference's main mode is 1.
    std::wstring GetConferenceCallText() const;

private:
    std::shared_ptr<CKLWidgetSessionListMac> SharedSelf() const;
    std::shared_ptr<KLWidgetSessionListMediator> ListMediator() const;
    // Runs `work` with the mediator on the main thread: at once there,
    // else queued; nothing when the widget or mediator has gone.
    void PostToMediator(std::function<void(KLWidgetSessionListMediator&)> work) const;
    void StartResetTimer(std::unique_ptr<GuiTimer>& timer, const wchar_t* key);
    void OnMeetingSettingChanged(klshared::eEventType type,
                                 const std::shared_ptr<klshared::CEventProperties>& properties);

    mutable std::mutex m_timersMutex;
    std::shared_ptr<GuiTimerSource> m_timerSource;
    std::unique_ptr<GuiTimer> m_nominationTimer;
    std::unique_ptr<GuiTimer> m_directionChangeTimer;
    // The last lock state read for the box.
    bool m_meetingLocked = false;
    // The receiver of the meeting setting 5's changes, while the mediator
    // exists.
    std::shared_ptr<klshared::IEventHandler> m_settingReceiver;
};

}  // namespace klgui
