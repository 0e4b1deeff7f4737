// The choice of the next packet among the own streams: priorities, fairness
// by time, rate limits and the router's congestion signal.
#include <algorithm>

#include <boost/system/error_code.hpp>

#include "core/bytes/CStreamData.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/MeetingCommands.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/SessionEnvironment.h"

namespace klnetwork
{
namespace
{
// A stream's advantage per priority step, in microseconds.
constexpr std::int64_t kPriorityStepMicros = 2000;

bool IsDrained(const OwnStream& stream)
{
    return stream.queue.empty() && stream.buffer->IsEmpty();
}
}  // namespace

void CStreamManager::MarkPending(const std::shared_ptr<OwnStream>& stream)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    if (std::find(m_pending.begin(), m_pending.end(), stream) != m_pending.end())
    {
        return;
    }
    {
        std::lock_guard<std::mutex> streamLock(stream->mutex);
        stream->lastSendMicros = NowMicros();
    }
    m_pending.push_back(stream);
}

std::size_t CStreamManager::GetPendingStreamCount() const
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    return m_pending.size();
}

std::shared_ptr<OwnStream> CStreamManager::SelectStream(std::uint32_t& shortestWait)
{
    const bool limited = RateLimitsApply();
    const std::uint32_t now = NowTick();
    std::shared_ptr<OwnStream> best;
    std::int64_t bestKey = 0;
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    for (auto entry = m_pending.begin(); entry != m_pending.end();)
    {
        const std::shared_ptr<OwnStream> stream = *entry;
        std::int64_t key = 0;
        {
            std::lock_guard<std::mutex> streamLock(stream->mutex);
            if (IsDrained(*stream))
            {
                entry = m_pending.erase(entry);
                continue;
            }
            key = stream->lastSendMicros - kPriorityStepMicros * stream->priority;
        }
        ++entry;
        if (limited)
        {
            const std::uint32_t wait = m_rateLimits.RemainingWait(stream->streamType, now);
            if (wait != 0)
            {
                shortestWait = std::min(shortestWait, wait);
                continue;
            }
        }
        if (m_congested && stream->yieldsCongestion != 0)
        {
            continue;
        }
        // The smallest (last send - 2 ms x priority) wins; a tie keeps the
        // stream met first.
        if (!best || key < bestKey)
        {
            best = stream;
            bestKey = key;
        }
    }
    return best;
}

void CStreamManager::GetOutgoingPacket(std::uint32_t budget, GetOutgoingPacketResult& result)
{
    result.wait = 0;
    std::uint32_t shortestWait = StreamRateLimits::kNoWait;
    const std::shared_ptr<OwnStream> stream = SelectStream(shortestWait);
    if (stream)
    {
        bool announceCongestion = false;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            result.produced = BuildDataStreamPacket(*stream, budget, result.packet,
                                                    result.acknowledgements, result.sendClass);
            if (IsDrained(*stream))
            {
                std::lock_guard<std::mutex> pending(m_pendingMutex);
                m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), stream),
                                m_pending.end());
            }
            announceCongestion = result.produced && stream->yieldsCongestion != 0 &&
                                 (stream->packetCounter == 1 || stream->completedMarked);
        }
        if (announceCongestion)
        {
            SendCongestionStatus();
        }
    }
    if (shortestWait != 0 && shortestWait != StreamRateLimits::kNoWait)
    {
        result.wait = shortestWait;
    }
}

void CStreamManager::SendCongestionStatus()
{
    if (!RateLimitsApply())
    {
        return;
    }
    std::map<std::uint32_t, std::shared_ptr<OwnStream>> streams;
    {
        std::lock_guard<std::mutex> lock(m_mainMutex);
        streams = m_ownStreams;
    }
    std::uint8_t waiting = 0;
    for (const auto& [id, stream] : streams)
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        if (stream->yieldsCongestion != 0 && !stream->completedMarked)
        {
            waiting = 1;
        }
    }
    klhelper::BCommand status(congestioncommand::kTypeStatus, congestioncommand::kClass,
                              std::shared_ptr<const klhelper::BCommand>());
    status.AddParam(congestioncommand::kParamState, &waiting, 1);
    const klhelper::ByteArrayTuple bytes = status.Serialize();
    SendTransportPacket(
        klhelper::CCommand(klhelper::CMD_CONGESTION_CONTROL, bytes.Data(), bytes.Length()),
        nullptr);
}

void CStreamManager::SetLimitedStreams(const std::wstring& text, bool overwrite, bool share)
{
    if (share)
    {
        m_shareLimits = true;
    }
    m_rateLimits.SetLimitedStreams(text, overwrite);
}

void CStreamManager::ReceivedCmdCongestionControl(const klhelper::CCommand& packet)
{
    klhelper::BCommand command;
    const auto length = static_cast<std::int32_t>(packet.GetLength());
    if (packet.GetData() == nullptr || length == 0 ||
        command.Parse(packet.GetData(), length) != length)
    {
        return;
    }
    if (command.GetCommandType() != congestioncommand::kTypeSignal)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::ReceivedCmdCongestionControl(): "
                                          L"unexpected CommandType=%2%") %
                          GetSession().logNumber % static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelError);
        return;
    }
    const auto oneByte = command.GetParamUChar(congestioncommand::kParamState);
    const std::uint32_t value = oneByte.first != 0
                                    ? oneByte.second
                                    : command.GetParamUInt(congestioncommand::kParamState).second;
    const bool congested = value == 1;
    const bool wasCongested = m_congested.exchange(congested);
    if (wasCongested && !congested)
    {
        // Streams that yielded may send again: a loop that ended on them
        // starts anew.
        WakeSender();
    }
}

void CStreamManager::HandleSendAcknowledges(const std::vector<SendAcknowledgeTask>& tasks,
                                            const boost::system::error_code& error)
{
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"CStreamManager::HandleSendAcknowledges: error %1% for "
                                          L"%2% ackTasks") %
                          error.value() % tasks.size(),
                      klhelper::LogLevelError);
        return;
    }
    const SessionEnvironment environment = GetSessionEnvironment();
    for (const SendAcknowledgeTask& task : tasks)
    {
        const int osSession = task.osSession == OutgoingCommand::kAnyOSSession
                                  ? GetSession().osSession
                                  : static_cast<int>(task.osSession);
        if (environment.sendToProcesses)
        {
            environment.sendToProcesses(*task.command, task.processMask, osSession, false);
        }
    }
}

}  // namespace klnetwork
