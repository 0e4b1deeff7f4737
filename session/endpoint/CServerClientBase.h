#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/io/IIpcCommandHandler.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "session/endpoint/CConnectionHandler.h"
#include "settings/records/RCAccessControl.h"
#include "settings/records/TQualitySettingsStruct.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class InfoCommandHandlerBase;

// What the outgoing session controller and the incoming session share:
// answers to the partner's access requests, removal of meeting
// participants, the start of a VPN between two participants, the traffic
// figures the network side reports, the display quality, and the routing of
// the network side's session-level commands to the virtual hooks below.
//
// Threads: answers and removals are built on the caller's thread (main or a
// session thread) and go out through the pseudo socket; HandleIpcCommand and
// the hooks it calls run on the IPC thread and must not destroy the session;
// events are raised on the calling thread. The mutex guards the VPN waiting
// set and the reported figures and is never held while a command is sent.
// Owned through a shared pointer by its session manager.
class CServerClientBase : public CConnectionHandler, public klinterprocessbase::IIpcCommandHandler
{
public:
    // Request kind of a presenter handover.
    static constexpr std::uint32_t kHandoverRequest = 7;
    // How answers leave the pseudo socket: flags and destination (the
    // network side).
    static constexpr std::uint32_t kAnswerFlags = 136;
    static constexpr std::uint32_t kNetworkSideMask = 1;

    explicit CServerClientBase(std::shared_ptr<CConnectParam> connectParam);
    ~CServerClientBase() override;

    // Starts a change of direction; nothing here (0).
    virtual int StartDirectionChange(bool flag, std::uint64_t value);
    virtual std::wstring GetSessionName() const;

    // Answers to a request of kind `kind` (the access-control subjects):
    // type 22 with 1 the kind, 2 the answer and, for a refusal, 4 = 0.
    // To the network side (class 2).
    virtual void SendServiceAnswer(std::uint32_t kind, bool granted);
    // To one participant (class 1, 247 the participant).
    virtual void SendParticipantAnswer(std::uint32_t kind, bool granted,
                                       const klhelper::ParticipantIdentifier& participant);
    // The same with 3 the target participant.
    void SendParticipantAnswerTo(std::uint32_t kind, bool granted,
                                 const klhelper::ParticipantIdentifier& participant,
                                 const klhelper::ParticipantIdentifier& target);
    // To a partner's request from `source` about `target` (247 and 3); sent
    // once more with 247 the target when the two differ. `handoverValue`
    // is what the answering window gives for a handover: it is kept and
    // written into the own participant record. A granted answer while
    // nobody presents is followed by the type-9 command that makes the
    // network side appoint one.
    virtual void SendAnswer(std::uint32_t kind, bool granted,
                            const klhelper::ParticipantIdentifier& source,
                            const klhelper::ParticipantIdentifier& target,
                            const std::optional<std::uint8_t>& handoverValue);

    // Replaces the connect parameters' quality settings and raises their
    // quality-changed signal; nothing without connect parameters.
    virtual void SetQualitySettings(const TQualitySettingsStruct& settings);
    // The connect parameters' settings, else the defaults.
    TQualitySettingsStruct GetQualitySettings() const;
    using QualityChangedSlot =
        std::function<void(const TQualitySettingsStruct& old, const TQualitySettingsStruct& now)>;
    // An empty connection without connect parameters.
    boost::signals2::connection ConnectQualityChanged(QualityChangedSlot slot);

    // Meeting commands go to the participant manager; those it handled of
    // types 5, 6 and 18 reach the matching hook. Type 4 of class 2 ends the
    // session. True for both; false for anything else.
    bool HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command) override;

    // Hooks of HandleIpcCommand; nothing here.
    virtual void Received_MeetingRemoveParticipant(
        const std::shared_ptr<klhelper::BCommand>& command);
    virtual void Received_SwitchPresenter(const std::shared_ptr<klhelper::BCommand>& command);
    virtual void Received_MeetingRequestPresenterHandover(
        const std::shared_ptr<klhelper::BCommand>& command);
    virtual void HandleSessionTerminate(const std::shared_ptr<klhelper::BCommand>& command);

    // Display names from the participant manager; the unknown-partner text
    // without one.
    std::wstring GetParticipantName(const klhelper::ParticipantIdentifier& identifier,
                                    std::uint32_t flags) const;
    std::wstring GetPartnerName(std::uint32_t flags) const;

    std::uint64_t GetTrafficIn() const;
    std::uint64_t GetTrafficOut() const;
    std::wstring GetSessionInfoText() const;
    void SetSessionInfo(std::uint64_t trafficIn, std::uint64_t trafficOut,
                        const std::wstring& text);
    void SetNetworkFlag(bool flag);
    bool GetNetworkFlag() const;
    bool IsActive() const;

    bool GetHandoverAnswer() const;
    std::uint8_t GetHandoverAnswerValue() const;
    void SetHandoverAnswerValue(std::uint8_t value);

    // `record` switched to the custom profile, with changing sides allowed
    // as far as the outgoing profile lets the partner see the desktop, and
    // denied while outgoing connections are not allowed.
    static klclientbase::RCAccessControl MakeIncomingAccessControl(
        const klclientbase::RCAccessControl& record);

    // Asks the network side to remove `victim` (invalid: this participant)
    // or, when forcing, to end the meeting; nothing without a socket.
    void SendRemoveParticipant(bool forceEndMeeting, const klhelper::ParticipantIdentifier& victim);
    // A participant waits for a VPN with this one.
    void AddVpnWaitingParticipant(const klhelper::ParticipantIdentifier& participant);
    // Starts the VPN with every waiting participant whose VPN stream this
    // participant subscribed and who subscribed this participant's; the
    // others keep waiting for a later call.
    void SendStartVpnIfAvailable();
    // The partner's client is up: event 1020 with the session and the
    // participant of parameter 248.
    void RaiseSessionEvent1020(const klhelper::BCommand& command);

    // The partner information of the session, set by the derived sessions.
    std::shared_ptr<InfoCommandHandlerBase> GetPartnerInformation() const;

    // The partner's session-state command: the operating-system session
    // event of parameter 1 (5 logon, 6 logoff, 7 lock, 8 unlock) goes to
    // the partner information. False, so that the caller goes on with the
    // command. Runs on the thread that dispatches the session's commands.
    virtual bool ReceivedInfoCommand(const klhelper::BCommand& command);

    // What the partner announced, as its partner information answers it;
    // without one: OS 255, empty texts, unknown states, and capabilities
    // only in the participant manager's all-capabilities mode. Any thread.
    std::int32_t GetPartnerOS() const;
    std::wstring GetPartnerVersion() const;
    std::wstring GetPartnerText27() const;
    std::wstring GetPartnerText28() const;
    std::int32_t GetPartnerLogonState() const;
    std::int32_t GetPartnerLockState() const;
    bool IsPartnerCapability29() const;
    // 30 and 31 are also true in meetings (connection mode 9).
    bool IsPartnerCapability30() const;
    bool IsPartnerCapability31() const;
    bool IsPartnerCapability47() const;
    // The partner takes own camera video: the video capability (31), which
    // a meeting implies.
    bool PartnerSupportsVideo() const { return IsPartnerCapability31(); }

protected:
    void SetActive(bool active);
    void SetPartnerInformation(const std::shared_ptr<InfoCommandHandlerBase>& information);

private:
    // Sends through the pseudo socket; false when there is none.
    bool SendToPartnerSide(klhelper::BCommand& command);
    void NoteHandoverAnswer(std::uint32_t kind, bool granted);
    bool PartnerCapability(bool (InfoCommandHandlerBase::*has)() const) const;
    bool IsMeeting() const;

    mutable std::mutex m_mutex;
    std::set<klhelper::ParticipantIdentifier> m_vpnWaiting;
    // Written by the IPC command handler, read by the windows: under the
    // mutex as well.
    std::uint64_t m_trafficIn = 0;
    std::uint64_t m_trafficOut = 0;
    std::wstring m_infoText;
    bool m_networkFlag = false;
    bool m_active = false;
    bool m_handoverAnswer = false;
    std::uint8_t m_handoverAnswerValue = 0;
    std::shared_ptr<InfoCommandHandlerBase> m_partnerInformation;
};

}  // namespace klshared
