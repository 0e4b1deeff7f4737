#include "transport/sessions/keepalive/KeepAliveSession.h"

#include <algorithm>

#include <boost/system/error_code.hpp>

#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{

KeepAliveSession::KeepAliveSession() = default;

KeepAliveSession::~KeepAliveSession() = default;

void KeepAliveSession::Start()
{
    OnStrand([this] { StartInternal(); });
}

void KeepAliveSession::Stop()
{
    OnStrand(
        [this]
        {
            StopInternal();
            if (const auto session = m_RemoteSession.lock())
            {
                session->EndSession(0);
            }
        });
}

void KeepAliveSession::SendCmd(const klhelper::CCommand& command, bool persistent)
{
    SendCmds(std::vector<klhelper::CCommand>{command}, persistent);
}

void KeepAliveSession::SendCmd(klhelper::CCommand&& command, bool persistent)
{
    std::vector<klhelper::CCommand> commands;
    commands.push_back(std::move(command));
    SendCmds(std::move(commands), persistent);
}

void KeepAliveSession::SendCmds(const std::vector<klhelper::CCommand>& commands, bool persistent)
{
    SendCmds(std::vector<klhelper::CCommand>(commands), persistent);
}

void KeepAliveSession::SendCmds(std::vector<klhelper::CCommand>&& commands, bool persistent)
{
    if (commands.empty())
    {
        return;
    }
    auto shared = std::make_shared<std::vector<klhelper::CCommand>>(std::move(commands));
    OnStrand([this, shared, persistent] { Enqueue(std::move(*shared), persistent); });
}

void KeepAliveSession::Enqueue(std::vector<klhelper::CCommand> commands, bool persistent)
{
    for (klhelper::CCommand& command : commands)
    {
        m_QueuedBytes += command.GetLength();
        m_UnsentBytes += command.GetLength();
        m_SendQueue.push_back(QueueEntry{std::move(command), persistent});
    }
    Flush();
}

void KeepAliveSession::SetRemoteSession(const std::shared_ptr<RemoteSession>& session)
{
    if (session)
    {
        m_RemoteSession = session;
        m_RemoteSessionNumber = session->GetObjectNumber();
    }
}

void KeepAliveSession::ResetRemoteSession()
{
    m_RemoteSession.reset();
}

void KeepAliveSession::Flush()
{
    const auto session = m_RemoteSession.lock();
    if (!session || !IsConnected())
    {
        return;
    }
    if (m_InFlightCount == m_SendQueue.size() || m_WritePendingBytes >= kMaxWritePendingBytes)
    {
        return;
    }
    std::vector<klhelper::CCommand> batch;
    for (std::size_t index = m_InFlightCount; index < m_SendQueue.size(); ++index)
    {
        const std::uint32_t length = m_SendQueue[index].command.GetLength();
        if (m_WritePendingBytes + length > kMaxWritePendingBytes)
        {
            break;
        }
        batch.push_back(m_SendQueue[index].command);
        m_WritePendingBytes += length;
        m_UnackedBytes += length;
        m_UnsentBytes -= length;
        ++m_InFlightCount;
    }
    if (batch.empty())
    {
        return;
    }
    const auto count = static_cast<std::uint32_t>(batch.size());
    const std::uint64_t number = m_RemoteSessionNumber;
    std::weak_ptr<KeepAliveSession> weak = shared_from_this();
    const auto handler = [weak, count, number](bool isAck)
    {
        return [weak, count, number, isAck](const boost::system::error_code& error)
        {
            if (const auto self = weak.lock())
            {
                self->m_Strand.Post([self, error, isAck, count, number]
                                    { self->HandleWriteAck(error, isAck, count, number); });
            }
        };
    };
    session->PostCmds(std::move(batch), handler(false), handler(true),
                      CarrierSelector_CurrentCarrierForCommand);
}

void KeepAliveSession::HandleWriteAck(const boost::system::error_code& error, bool isAck,
                                      std::uint32_t count, std::uint64_t sessionNumber)
{
    if (count > m_SendQueue.size())
    {
        klhelper::Log(klhelper::LogFormat(L"KeepAliveSession::HandleWriteAck(): Count %1%, "
                                          L"SendQueue %2% (%3% Bytes)") %
                          count % m_SendQueue.size() % m_QueuedBytes,
                      klhelper::LogLevelCritical);
        return;
    }
    const bool accepted =
        !error || (isAck && error == error::make_error_code(error::ack_handler_not_supported));
    if (!accepted)
    {
        klhelper::Log(klhelper::LogFormat(L"KeepAliveSession::HandleWriteAck(): Count=%1%, "
                                          L"SendQueue: %2% (%3% Bytes), Error: %4%") %
                          count % m_SendQueue.size() % m_QueuedBytes %
                          klhelper::Utf8ToWString(error.message()),
                      klhelper::LogLevelVerbose);
        return;
    }
    if (sessionNumber != m_RemoteSessionNumber)
    {
        return;
    }
    std::uint32_t& index = isAck ? m_AckIndex : m_SendIndex;
    std::uint32_t& bytes = isAck ? m_UnackedBytes : m_WritePendingBytes;
    for (std::uint32_t i = 0; i < count && index + i < m_SendQueue.size(); ++i)
    {
        bytes -= m_SendQueue[index + i].command.GetLength();
    }
    index += count;
    const std::uint32_t done = std::min({m_SendIndex, m_AckIndex, m_InFlightCount});
    for (std::uint32_t i = 0; i < done; ++i)
    {
        m_QueuedBytes -= m_SendQueue.front().command.GetLength();
        m_SendQueue.pop_front();
    }
    m_SendIndex -= done;
    m_AckIndex -= done;
    m_InFlightCount -= done;
    Flush();
}

void KeepAliveSession::SendCompleteQueue()
{
    const auto session = m_RemoteSession.lock();
    if (!session)
    {
        klhelper::Log(
            L"KeepAliveSession::SendCompleteQueue(): KeepAliveSession is NULL. SHOULD "
            L"NOT HAPPEN!",
            klhelper::LogLevelCritical);
        return;
    }
    std::deque<QueueEntry> kept;
    for (QueueEntry& entry : m_SendQueue)
    {
        if (entry.persistent)
        {
            kept.push_back(std::move(entry));
        }
        else
        {
            m_QueuedBytes -= entry.command.GetLength();
        }
    }
    m_SendQueue.swap(kept);
    m_SendIndex = 0;
    m_AckIndex = 0;
    m_InFlightCount = 0;
    m_WritePendingBytes = 0;
    m_UnackedBytes = 0;
    m_UnsentBytes = m_QueuedBytes;
    klhelper::Log(klhelper::LogFormat(L"KeepAliveSession::SendCompleteQueue(): SendQueue: %1% (%2% "
                                      L"Bytes), RemoteSession %3% (ClientID %4%)") %
                      m_SendQueue.size() % m_QueuedBytes % session->GetObjectNumber() %
                      session->GetClientID(),
                  klhelper::LogLevelWarning);
    Flush();
}

void KeepAliveSession::KeepAliveChannelInitialized(const std::shared_ptr<RemoteSession>& session)
{
    const auto carrier = session->FindCarrier(CarrierSelector_CurrentCarrier);
    klhelper::Log(klhelper::LogFormat(L"KeepAliveSession::KeepAliveChannelInitialized(): "
                                      L"KeepAlive-Connection initialized with ID %1% (IP: %2%), "
                                      L"SendQueue %3% (%4% Bytes), SendIndex %5%, AckIndex %6%, "
                                      L"RemoteSessionID %7%") %
                      session->GetClientID() %
                      klhelper::IPToString(carrier ? carrier->GetRemoteIP() : 0) %
                      m_SendQueue.size() % m_QueuedBytes % m_SendIndex % m_AckIndex %
                      session->GetObjectNumber(),
                  klhelper::LogLevelError);
}

}  // namespace klasiolib
