/*
 * Passes commands between two linked connectors by copying each one into the other end's inbox,
 * with no socket involved. The sender queues the copy first and then posts a notification on its
 * own strand; the receiving owner pulls the command with ReadBCommand. Each end holds only a weak
 * link to the other, so neither keeps its peer alive, and operations take a strong reference
 * through GetPeer before they use it.
 */
#include "core/io/CIntraProcessConnector.h"

#include "core/io/IOStrand.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

std::shared_ptr<CIntraProcessConnector> CIntraProcessConnector::Create(EventFunction eventFunction)
{
    return MakeConnector<CIntraProcessConnector>(std::move(eventFunction));
}

CIntraProcessConnector::CIntraProcessConnector(EventFunction eventFunction)
    : CProcessConnector(std::move(eventFunction)), m_strand(std::make_shared<IOStrand>())
{
}

CIntraProcessConnector::~CIntraProcessConnector() = default;

void CIntraProcessConnector::Link(const std::shared_ptr<CIntraProcessConnector>& first,
                                  const std::shared_ptr<CIntraProcessConnector>& second)
{
    {
        // This lock is released before the second is taken; holding both could deadlock with
        // another thread that locks the same two ends in the opposite order.
        std::lock_guard<std::mutex> lock(first->m_mutex);
        first->m_peer = second;
    }
    std::lock_guard<std::mutex> lock(second->m_mutex);
    second->m_peer = first;
}

std::shared_ptr<CIntraProcessConnector> CIntraProcessConnector::GetPeer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peer.lock();
}

void CIntraProcessConnector::Deliver(std::shared_ptr<BCommand> command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inbox.push_back(std::move(command));
}

void CIntraProcessConnector::PostNotification(const std::weak_ptr<CIntraProcessConnector>& target,
                                              EventFuncError reason, bool dispatch)
{
    // The weak reference lets a queued notification lapse when its target is gone; the locked one
    // keeps the target alive while its event function runs.
    auto notify = [target, reason]
    {
        if (const std::shared_ptr<CIntraProcessConnector> connector = target.lock())
        {
            connector->Notify(reason);
        }
    };
    if (dispatch)
    {
        m_strand->Dispatch(std::move(notify));
    }
    else
    {
        m_strand->Post(std::move(notify));
    }
}

bool CIntraProcessConnector::SendBCommand(const BCommand& command)
{
    const std::shared_ptr<CIntraProcessConnector> peer = GetPeer();
    if (!peer)
    {
        return false;
    }
    peer->Deliver(std::make_shared<BCommand>(command));
    AddBytesSent(command.GetSerializedSize64());
    // The command is already in the inbox, so the notified owner can find it. Two quick sends post
    // two notifications; if the first reads both commands, the second reads null.
    if (peer->HasEventFunction())
    {
        PostNotification(peer, DataAvailable, false);
    }
    return true;
}

std::shared_ptr<BCommand> CIntraProcessConnector::ReadBCommand()
{
    std::shared_ptr<BCommand> command;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_inbox.empty())
        {
            return nullptr;
        }
        command = std::move(m_inbox.front());
        m_inbox.pop_front();
    }
    AddBytesReceived(command->GetSerializedSize64());
    return command;
}

void CIntraProcessConnector::Stop()
{
    SetClosing();
    const std::shared_ptr<CIntraProcessConnector> peer = GetPeer();
    if (peer && peer->HasEventFunction())
    {
        PostNotification(peer, ConnectionClosed, true);
    }
    if (HasEventFunction())
    {
        PostNotification(std::static_pointer_cast<CIntraProcessConnector>(GetSelf().lock()),
                         ConnectionClosed, false);
    }
}

void CIntraProcessConnector::CloseConnection(EventFuncError reason)
{
    // Detaching waits for event calls on other threads, so m_mutex must not be held yet: such a
    // call may need it in ReadBCommand. Notify can no longer reach the owner, hence the last
    // reason is posted with the function taken out here. A second call finds that function empty
    // and posts nothing.
    EventFunction eventFunction = DetachEventFunction();
    if (eventFunction && reason != DataAvailable)
    {
        std::weak_ptr<CProcessConnector> self = GetSelf();
        m_strand->Post([eventFunction, self, reason] { eventFunction(self, reason); });
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peer.reset();
}

std::shared_ptr<IOStrand> CIntraProcessConnector::GetStrand() const
{
    const std::shared_ptr<CIntraProcessConnector> peer = GetPeer();
    return peer ? peer->m_strand : nullptr;
}

}  // namespace klhelper
