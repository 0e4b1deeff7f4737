#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper
namespace klclientbase
{
class RCAccessControl;
}
namespace klshared
{
class CConnectParam;
class CParticipantManager;
class CPseudoSocket;
}  // namespace klshared

namespace klgui
{

class CServerClientBaseGUI;

// The session's data-transceiver manager as its session endpoint and the
// session managers call it (file transfer, clipboard, file box, cloud
// storage). The interface's manager implements it; the application installs
// the factory that makes one of the right kind for a session, and every
// session endpoint makes its own through it when it is attached.
//
// Threads: the commands arrive on the session's command thread, the
// cloud-storage command on the main thread, the rest on any thread; the
// manager serialises itself.
class IDataTransceiverManagerGUI
{
public:
    // The role of the endpoint: the client of an outgoing session or the
    // served side of an incoming one. Classic file-transfer commands travel
    // with the role as their side.
    static constexpr std::uint32_t kRoleClient = 1;
    static constexpr std::uint32_t kRoleServer = 2;

    // Makes the manager of the given role; empty when it cannot.
    using Factory = std::function<std::shared_ptr<IDataTransceiverManagerGUI>(std::uint32_t role)>;

    virtual ~IDataTransceiverManagerGUI() = default;

    // An empty factory removes the installed one.
    static void SetFactory(Factory factory);
    // A manager from the installed factory; without one it logs a warning
    // and answers empty.
    static std::shared_ptr<IDataTransceiverManagerGUI> CreateInstalled(std::uint32_t role);

    // Creates the session's features and options; nothing when the
    // participant manager, the settings or the connection are missing.
    virtual void InitializeSession(
        std::uint32_t role,
        const std::shared_ptr<klshared::CParticipantManager>& participantManager,
        klhelper::ISettings* settings, const std::weak_ptr<klshared::CConnectParam>& connectParam,
        const std::shared_ptr<klshared::CPseudoSocket>& socket) = 0;
    // The session's file-sharing and cloud-storage set-up once it carries
    // data over streams.
    virtual void SetupFileSharing(const std::shared_ptr<klshared::CConnectParam>& connectParam,
                                  const std::shared_ptr<klshared::CPseudoSocket>& socket,
                                  const std::shared_ptr<CServerClientBaseGUI>& endpoint) = 0;
    // The partner's connection information: its participant's clipboard
    // and transfer versions, and, once the participant manager is
    // synchronised, the participant's features under the session's
    // access-control profile.
    // Registers the endpoint's file-share widget (when it has one) as the
    // observer of the session's file-box and cloud-storage controllers, in a
    // remote-control or meeting session; a widget made after the set-up
    // joins through this.
    virtual void ConnectFileSharingToWidgets(
        const std::shared_ptr<CServerClientBaseGUI>& endpoint) = 0;
    virtual void ReceivedPartnerInformation(const klhelper::BCommand& command,
                                            const klclientbase::RCAccessControl& access) = 0;
    // The session's participants, in display order, once its participant
    // manager is synchronised and whenever one comes or leaves: the
    // participant features are announced again under the access-control
    // profile.
    virtual void SynchronizeParticipants(
        const std::vector<klhelper::ParticipantIdentifier>& participants,
        const klclientbase::RCAccessControl& access) = 0;
    // Clipboard synchronisation with the participant on or off; switching it
    // on is subject to the session's access control. Managers without a
    // clipboard ignore it.
    virtual void SetClipboardSyncEnabled(const klhelper::ParticipantIdentifier& /*participant*/,
                                         bool /*enabled*/,
                                         const klclientbase::RCAccessControl& /*access*/)
    {
    }
    // A participant's own access-control record (its file-transfer right).
    virtual void ApplyParticipantAccessControl(
        const klhelper::ParticipantIdentifier& /*participant*/,
        const klclientbase::RCAccessControl& /*access*/)
    {
    }
    // A received command of type 11, 61, 62 or 63.
    virtual void ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command) = 0;
    // A classic file-transfer command and who handed it (0 the session's own
    // confirmation, else the endpoint's role).
    virtual void ForwardLegacyFileTransferCommand(
        const std::shared_ptr<klhelper::BCommand>& command, std::uint32_t side) = 0;
    // A cloud-storage command (88), on the main thread: true when the
    // cloud-storage controller took it.
    virtual bool ProcessCloudStorageCommand(const std::shared_ptr<klhelper::BCommand>& command) = 0;
    // Whether a transfer of the feature `kind` runs with the participant (the
    // invalid identifier: any); managers without such features answer false.
    virtual bool IsFeatureRunning(std::uint32_t /*kind*/,
                                  const klhelper::ParticipantIdentifier& /*participant*/) const
    {
        return false;
    }
    // Whether a transfer runs; the invalid identifier means any participant.
    virtual bool IsTransferRunning(const klhelper::ParticipantIdentifier& participant) const = 0;
    // Stops the transfers; `sessionEnds` when the whole session ends with
    // them (their partners then say nothing of the transfer's own end).
    virtual void StopTransfers(bool sessionEnds) = 0;
};

}  // namespace klgui
