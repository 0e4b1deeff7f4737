#pragma once

// Stand-in for the network session record of the session set-up layer
// (klnetwork::KLSessionInformation) and its members, limited to the fields
// and operations that the session encryption negotiation and the meeting
// authentication read and write. The session set-up layer's own record
// takes its place once it is part of the program.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/identity/SessionIdentifier.h"
#include "core/threads/FirstTrueCombiner.h"

namespace klhelper
{
class BCommand;
class CAESEncryption;
class CCommand;
}  // namespace klhelper

namespace klnetwork
{

class CPersistentParticipantManager;
class MeetingAuthentication;
class MeetingAuthenticationSender;
class MeetingInfo;
struct SessionSetup;

using klhelper::FirstTrueCombiner;

// The transport session of a network session (weakly referenced): its
// strand, its default carrier's state and new carriers.
class ITransportSession
{
public:
    virtual ~ITransportSession() = default;
    // Runs the function on the session's strand.
    virtual void Post(std::function<void()> function) = 0;
    // True when the default carrier is missing or ending.
    virtual bool IsDefaultCarrierEnding() = 0;
    virtual void RequestNewCarrier(int carrierType, int producer) = 0;
};

// Sends the session's CCommands with a priority (1003 session control, 1
// meeting authentication); without a transport session nothing is sent.
class ICommandSender
{
public:
    virtual ~ICommandSender() = default;
    virtual void SendCommand(const klhelper::CCommand& command, int priority) = 0;
};

// Closing the session and the session's local participant and time limit.
class ISessionControl
{
public:
    // Reason codes of CloseSession.
    static constexpr int kReasonTimeLimit = 6;
    static constexpr int kReasonMeetingLoginFailed = 17;
    static constexpr int kReasonEncryptionFailed = 24;

    virtual ~ISessionControl() = default;
    virtual void CloseSession(int reason) = 0;
    virtual void RegisterLocalParticipant() = 0;
    // 0: no limit; when it runs out the session closes with reason 6.
    virtual void SetSessionTimeLimit(std::uint32_t seconds) = 0;
};

// Commands to the interface for this session.
class IIPCHandler
{
public:
    virtual ~IIPCHandler() = default;
    // Stamps the session ID into parameter 252 and sends to the interface
    // process of the target (0: the session's default target).
    virtual void SendCommandToGUI(const klhelper::BCommand& command, std::uint32_t target) = 0;
};

// The session's direction control (network/meeting/DirectionControl): the
// meeting login holds the partner's session commands while the meeting key
// is processed.
class IDirectionControl
{
public:
    virtual ~IDirectionControl() = default;
    virtual void HoldPartnerCommands() = 0;
    // Ends holding and replays the held commands in arrival order.
    virtual void ReleasePartnerCommands() = 0;
};

// Where the bytes of directed data (CCommand 109) go: the session's legacy
// data receiver, which parses them past its packet numbering.
class ILegacyDataCmdReceiver
{
public:
    virtual ~ILegacyDataCmdReceiver() = default;
    virtual void AccumulateDirect(const std::uint8_t* bytes, std::uint32_t length, bool encrypted,
                                  std::uint8_t flags) = 0;
};

// The session's local pseudo router.
class IPseudoRoutableCmdHandler
{
public:
    virtual ~IPseudoRoutableCmdHandler() = default;
    virtual bool IsPseudoRouterActive() = 0;
    virtual void StartPseudoRouter() = 0;
    virtual void StopPseudoRouter() = 0;
};

// One network session, as far as the secure channel uses it.
class KLSessionInformation : public std::enable_shared_from_this<KLSessionInformation>
{
public:
    // Received CCommands of the session: a slot that returns true has
    // consumed the command; later slots do not see it. Defined in
    // SessionReceivedCommandSignal.h, which the files that connect or raise
    // it include (boost.signals2 stays out of this widely included header).
    class ReceivedCommandSignal;

    KLSessionInformation();
    ~KLSessionInformation();

    // The command receiver: raises the signal, then routes CCommand 109 to
    // the meeting authentication and CCommand 59 (a serialised BCommand) to
    // the meeting-authentication receiver; true when handled.
    bool ReceiveCommand(const klhelper::CCommand& command);

    ReceivedCommandSignal& GetReceivedCommandSignal() { return *m_receivedCommand; }

    int logNumber = 0;
    // Process mask of the interface commands; 2 and 4 are set by the meeting login.
    std::uint32_t interfaceTarget = 0;
    int osSession = 0;
    std::uint32_t ownID = 0;
    std::uint32_t partnerID = 0;
    std::uint32_t partnerID2 = 0;
    klhelper::ParticipantIdentifier participantIdentifier;
    // Bit 0 set: the negotiation of version 2.
    std::uint16_t versionFlags = 0;
    // 0 none, 1 established, 2 meeting sub-session, 3 awaiting confirmation.
    std::int32_t encryptionStatus = 0;
    klhelper::ByteArrayTuple partnerPublicKey;
    klhelper::ByteArrayTuple partnerSignatureKey;
    std::shared_ptr<klhelper::CAESEncryption> sessionEncryption;
    klhelper::ByteArrayTuple meetingData;
    std::wstring sessionText;
    // Meeting status 5 adds the session text and value when the flag is set.
    bool meetingStatusFlag = false;
    std::uint32_t meetingStatusValue = 0;
    bool loggedIn = false;
    std::uint8_t connectionMode = 0;
    bool desktopSession = false;
    klhelper::GenericSessionIdentifier sessionIdentifier;
    // Values copied into the interface commands of the meeting login:
    // type 1 parameters 9, 12, 16, 24; type 3 parameters 2, 6, 7, 19, 22.
    std::uint32_t requestValues[4] = {0, 0, 0, 0};
    std::uint32_t loginValues[5] = {0, 0, 0, 0, 0};
    // The session mode (9 a meeting, 10 remote support) and the flag of the
    // last session-mode command (its parameter 13).
    std::int32_t sessionMode = 0;
    bool sessionModeFlag = false;

    std::weak_ptr<ITransportSession> transportSession;

    std::shared_ptr<ICommandSender> commandSender;
    std::shared_ptr<ISessionControl> sessionControl;
    std::shared_ptr<IIPCHandler> ipcHandler;
    std::shared_ptr<MeetingInfo> meetingInfo;
    std::shared_ptr<MeetingAuthentication> meetingAuthentication;
    std::shared_ptr<MeetingAuthenticationSender> meetingAuthenticationSender;
    std::shared_ptr<IDirectionControl> directionControl;
    std::shared_ptr<ILegacyDataCmdReceiver> legacyDataReceiver;
    // The session's persistent participant manager (network/meeting).
    std::shared_ptr<CPersistentParticipantManager> participantManager;
    std::shared_ptr<IPseudoRoutableCmdHandler> pseudoRouter;
    // The session registry's part: registry key, route and partner data and
    // the members (network/sessions); absent on records made elsewhere.
    std::shared_ptr<SessionSetup> setup;
    std::uint32_t sessionID = 0;

private:
    const std::unique_ptr<ReceivedCommandSignal> m_receivedCommand;

    void ReceivedCmdMeetingAuthentication(const klhelper::CCommand& command);
    void DispatchMeetingAuthentication(const klhelper::BCommand& command);
};

}  // namespace klnetwork
