#include "media/voip/commands/VoIPBCommandReceiver.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/wire/BCommand.h"
#include "media/voip/jitter/PacketPeriodStatistics.h"

namespace klmultimedia
{

struct VoIPBCommandReceiver::Signals
{
};

std::shared_ptr<VoIPBCommandReceiver> VoIPBCommandReceiver::Create(
    const klhelper::ParticipantIdentifier& partner, std::uint32_t sessionId,
    const std::wstring& logPrefix, Executor)
{
    return std::shared_ptr<VoIPBCommandReceiver>(
        new VoIPBCommandReceiver(partner, sessionId, logPrefix));
}

VoIPBCommandReceiver::VoIPBCommandReceiver(const klhelper::ParticipantIdentifier& partner,
                                           std::uint32_t sessionId, const std::wstring& logPrefix)
    : m_signals(std::make_unique<Signals>()), m_partner(partner), m_sessionId(sessionId)
{
    SetLogPrefix(logPrefix);
}

VoIPBCommandReceiver::~VoIPBCommandReceiver() = default;

void VoIPBCommandReceiver::SetOutput(const MultimediaPipeline::PipeInputPortPtr& output)
{
    m_output = output;
}

void VoIPBCommandReceiver::SetLogPrefix(const std::wstring& prefix)
{
    m_logPrefix = prefix;
    m_fullLogPrefix = prefix + L"VoIPBCommandReceiver: ";
}

bool VoIPBCommandReceiver::HandleCommand(const std::shared_ptr<klhelper::BCommand>&)
{
    return true;
}

void VoIPBCommandReceiver::OnStreamRegistered(const klhelper::DataStream&) {}

void VoIPBCommandReceiver::SetStreamUsed(bool used)
{
    m_streamUsed = used;
}

boost::signals2::connection VoIPBCommandReceiver::ConnectInitCommand(const InitCommandSlot&)
{
    return boost::signals2::connection();
}

boost::signals2::connection VoIPBCommandReceiver::ConnectVersionChanged(const VersionChangedSlot&)
{
    return boost::signals2::connection();
}

VoIPBCommandReceiver::ReliableTransportQuery VoIPBCommandReceiver::GetReliableTransportPredicate()
{
    return [] { return std::optional<bool>(); };
}

void VoIPBCommandReceiver::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

}  // namespace klmultimedia
