#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
}

namespace kldatatransceiver
{

class CFileTransferThreadClient;
class CFileTransferThreadServer;
class IClassicalFileTransferOperationHandlerClient;
class DataTransceiverManager;
class DataTransceiverSessionOptions;
class IClassicalFileTransferStatusHandlerServer;
class ParticipantOptionsClassicalFileTransfer;

// Owns the server thread of one partner: made with the partner's options,
// it creates and starts the thread; releasing it stops and joins it.
class DataTransceiverServerInstanceClassicalFileTransfer
{
public:
    explicit DataTransceiverServerInstanceClassicalFileTransfer(
        const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options);
    ~DataTransceiverServerInstanceClassicalFileTransfer();

    bool QueueCommand(const std::shared_ptr<klhelper::BCommand>& command);
    bool IsRunning() const;
    // The sender is the partner this thread serves, under either name.
    bool IsFromPartner(const klhelper::ParticipantIdentifier& sender) const;
    void SetShowPartnerName(bool show);
    void SetEndsWithSession(bool endsWithSession);

private:
    std::shared_ptr<CFileTransferThreadServer> m_thread;
};

// Owns the client thread of an outgoing session's file-transfer window:
// made with the partner's options, it creates and starts the thread;
// releasing it stops and joins it.
class DataTransceiverClientInstanceClassicalFileTransfer
{
public:
    explicit DataTransceiverClientInstanceClassicalFileTransfer(
        const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options);
    ~DataTransceiverClientInstanceClassicalFileTransfer();

    // Starts the thread; once, after the instance is where the partner's
    // commands are looked up.
    void Start();
    bool QueueCommand(const std::shared_ptr<klhelper::BCommand>& command);
    std::shared_ptr<CFileTransferThreadClient> GetThread() const { return m_thread; }

private:
    std::shared_ptr<CFileTransferThreadClient> m_thread;
};

// The classic file transfer of one session: on the served side one server
// thread per partner, made by the partner's session request (200) and fed
// every command of that partner; a command that no live thread takes is
// answered with the refusal of the session. It also keeps what a new
// server thread needs: the session options, the transfer log and the
// session's file-transfer confirmation (command 29).
//
// On the connecting side it keeps the one client thread that the
// file-transfer window starts; the partner's commands (side 1) go to it.
//
// Threads: commands arrive on the session's command thread; the set-up
// values are written during the session's set-up on the interface side.
// The servers' map has its own reader/writer mutex; threads are released
// (joined) outside it.
class DataTransceiverClassicalFileTransfer
{
public:
    explicit DataTransceiverClassicalFileTransfer(
        const std::weak_ptr<DataTransceiverManager>& manager);
    ~DataTransceiverClassicalFileTransfer();
    DataTransceiverClassicalFileTransfer(const DataTransceiverClassicalFileTransfer&) = delete;
    DataTransceiverClassicalFileTransfer& operator=(const DataTransceiverClassicalFileTransfer&) =
        delete;

    // `side`: 0 the session's own confirmation, 1 client, 2 server.
    void ReceivedLegacyCommand(const std::shared_ptr<klhelper::BCommand>& command,
                               std::uint32_t side);
    // Chunks commands carry nothing for the classic file transfer.
    void ReceivedChunks(const std::shared_ptr<klhelper::BCommand>&) {}
    void SetSessionOptions(const std::shared_ptr<DataTransceiverSessionOptions>& options)
    {
        serverInstanceOptions = options;
    }
    std::shared_ptr<DataTransceiverSessionOptions> GetSessionOptions() const
    {
        return serverInstanceOptions;
    }
    void SetServerLog(const std::weak_ptr<IClassicalFileTransferStatusHandlerServer>& log)
    {
        m_ServerLog = log;
    }
    // The last file-transfer confirmation of the session.
    bool IsAccessGranted() const { return m_AccessGranted; }
    bool IsServerRunning() const;
    // Stops and joins every server thread; `sessionEnds` tells their
    // partners whether the whole session ends with them.
    void StopServers(bool sessionEnds);

    // Makes and starts a client thread for the partner of `options`,
    // replacing an earlier one; its operations, or none.
    std::shared_ptr<IClassicalFileTransferOperationHandlerClient> StartClient(
        const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options);
    // Ends the client thread (stopped and joined).
    void StopClient();
    bool IsClientRunning() const;

private:
    using ServerInstance = DataTransceiverServerInstanceClassicalFileTransfer;

    void ReceivedLegacySessionCommand(const klhelper::BCommand& command);
    void ReceivedLegacyClientCommand(const std::shared_ptr<klhelper::BCommand>& command);
    void ReceivedLegacyServerCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // Under the exclusive lock; ended servers are moved to `ended` so that
    // the caller releases them after the lock.
    std::shared_ptr<ServerInstance> CreateServerInstance(
        const klhelper::ParticipantIdentifier& participant,
        std::map<klhelper::ParticipantIdentifier, std::shared_ptr<ServerInstance>>& ended);

    const std::weak_ptr<DataTransceiverManager> m_Manager;
    mutable std::shared_mutex m_ServersMutex;
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<ServerInstance>> m_ServerInstances;
    std::shared_ptr<DataTransceiverSessionOptions> serverInstanceOptions;
    std::weak_ptr<IClassicalFileTransferStatusHandlerServer> m_ServerLog;
    mutable std::mutex m_ClientMutex;
    std::shared_ptr<DataTransceiverClientInstanceClassicalFileTransfer> m_ClientInstance;
    bool m_AccessGranted = false;
};

}  // namespace kldatatransceiver
