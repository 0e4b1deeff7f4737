#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "core/io/CProcessConnector.h"

namespace klhelper
{

class CIntraProcessConnectorServer;

// The process connector whose two ends live in the same process: the
// interface's end and the network side's end, linked by
// CIntraProcessConnectorServer::Connect. A sent command is copied into the
// peer's inbox and the peer's owner is told DataAvailable once per command,
// posted on the sending end's strand (so notifications of one direction keep
// their order).
//
// Threads: SendBCommand and ReadBCommand may be called from any thread; the
// inbox is guarded by its connector's mutex and no operation holds two
// connectors' mutexes at once. Notifications run on the I/O worker.
class CIntraProcessConnector final : public CProcessConnector
{
public:
    static std::shared_ptr<CIntraProcessConnector> Create(EventFunction eventFunction);

    ~CIntraProcessConnector() override;

    // False, changing nothing, when there is no peer. A peer without event
    // function gets the command queued without notification.
    bool SendBCommand(const BCommand& command) override;
    std::shared_ptr<BCommand> ReadBCommand() override;
    // Both owners hear ConnectionClosed; the link stays as it is.
    void Stop() override;
    // Posts the reason (unless 0) to the own owner, detaches the owner and
    // unlinks the peer. Commands still in the inbox remain readable.
    void CloseConnection(EventFuncError reason) override;
    int GetConnectorType() const override { return ConnectorTypeInProcess; }
    // The peer's strand, on which this end's DataAvailable notifications run.
    std::shared_ptr<IOStrand> GetStrand() const override;

private:
    friend class CProcessConnector;
    friend class CIntraProcessConnectorServer;

    explicit CIntraProcessConnector(EventFunction eventFunction);

    static void Link(const std::shared_ptr<CIntraProcessConnector>& first,
                     const std::shared_ptr<CIntraProcessConnector>& second);
    std::shared_ptr<CIntraProcessConnector> GetPeer() const;
    void Deliver(std::shared_ptr<BCommand> command);
    // Runs on the strand: the owner of `target` hears `reason`.
    void PostNotification(const std::weak_ptr<CIntraProcessConnector>& target,
                          EventFuncError reason, bool dispatch);

    mutable std::mutex m_mutex;  // guards the inbox and the peer link
    std::deque<std::shared_ptr<BCommand>> m_inbox;
    std::weak_ptr<CIntraProcessConnector> m_peer;
    const std::shared_ptr<IOStrand> m_strand;
};

}  // namespace klhelper
