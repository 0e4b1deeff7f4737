#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "session/IEventHandler.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBase.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{

// One entry of the network side's bandwidth report of a session.
struct ClientCapacity
{
    klhelper::ParticipantIdentifier participant;
    std::uint32_t capacity = 0;
    std::int32_t secondValue = 0;
};

// The interface's base of the outgoing session controller and the incoming
// session: what both add to the shared session endpoint on the interface
// side. It listens on the event hub for the session's participant events,
// keeps the conference-call data of meetings, reads the network side's
// participant removals, bandwidth reports and inactivity ends, and keeps
// the session's message boxes (they close with the session).
//
// Created only as a shared object; the creator calls SetSelfReference at
// once, then SetPseudoSocket, StartParticipantManager and
// SetParticipantManagerEvents.
//
// Threads: HandleEvent runs on the thread that raised the event; the command
// hooks on the IPC thread or the session's command thread; the getters on
// any thread. The conference mutex guards the conference fields of the
// connect parameters and is never held while an event is raised or a
// command handed on. No operation may destroy the session from a callback
// of its own (the hub holds the handler weakly).
class CServerClientBaseGUI : public klshared::CServerClientBase,
                             public klshared::IEventHandler,
                             public klshared::CKLMessageBoxHandler
{
public:
    // What a session reads from the connect parameters' conference fields
    // without connect parameters.
    static constexpr std::int32_t kNoConferenceValue = 4;

    explicit CServerClientBaseGUI(std::shared_ptr<klshared::CConnectParam> connectParam);
    ~CServerClientBaseGUI() override;

    // Keeps the weak self reference (callbacks are bound to it) and
    // registers the session's events with the hub, in the order 1006, 1017,
    // 1024, 1013, 1000, 1001, 1027, 1062. Call once, right after creation.
    virtual void SetSelfReference(const std::weak_ptr<CServerClientBaseGUI>& self);
    std::weak_ptr<CServerClientBaseGUI> GetSelfReference() const { return m_self; }

    // 2 on the outgoing side, 1 on the incoming side.
    virtual int GetEndpointSide() const = 0;
    // A copy of the session's effective access control.
    virtual klclientbase::RCAccessControl GetAccessControl() const = 0;

    // Event 1062 (voice activity) for every session; every other event only
    // when its key 1000 names this session. Raising thread.
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // The network side removed a participant: checks the error code of
    // parameter 4 and the participant of 101 (else 1).
    void Received_MeetingRemoveParticipant(
        const std::shared_ptr<klhelper::BCommand>& command) override;
    // Reason 28 in parameter 7 (inactive too long) shows the time-out notice.
    void HandleSessionTerminate(const std::shared_ptr<klhelper::BCommand>& command) override;
    // Conference-call data of a meeting: parameters 1 to 5 each replace their
    // field when present; a malformed telephone list is logged and leaves
    // the list. Raises event 1025 afterwards.
    virtual void Received_ConferenceInfo(const std::shared_ptr<klhelper::BCommand>& command);

    std::wstring GetConferenceSessionNumber() const;
    std::vector<klshared::ConferencePhoneNumber> GetConferencePhoneList() const;
    std::int32_t GetConferenceValue() const;
    std::wstring GetConferenceText() const;

    // Stores the flag and tells OnLocalVideoSendingChanged, only on a change.
    void SetLocalVideoSending(bool sending);
    bool GetLocalVideoSending() const;
    bool GetIncomingFlag() const { return m_incomingFlag; }
    void SetIncomingFlag(bool flag) { m_incomingFlag = flag; }

    // Forgets the presenter nomination and the direction-change starter in
    // the settings when they name a participant of this session.
    void ClearPresenterSettings();
    // The smallest capacity and second value over the entries with a
    // capacity and a positive second value (starting from the largest
    // values), stored in the connect parameters; event 1040 when the second
    // value is 2 or more.
    void HandleBandwidthReport(const std::vector<ClientCapacity>& capacities);

    // The localised "IDS_SESSION_TIMEOUT_TIMED_OUT" with the partner's name;
    // empty when the text cannot be formed.
    std::wstring SessionTimeoutNoticeText() const;
    void ShowSessionTimeoutNotice();

protected:
    virtual void OnLocalAudioSendingChanged(bool) {}
    virtual void OnLocalVideoSendingChanged(bool) {}
    virtual void HandleNewRemoteFileInFileShareWidget() {}

private:
    void RegisterSessionEvents();

    std::weak_ptr<CServerClientBaseGUI> m_self;
    mutable std::mutex m_conferenceMutex;
    mutable std::mutex m_videoMutex;
    bool m_localVideoSending = false;
    bool m_incomingFlag = false;
};

}  // namespace klgui
