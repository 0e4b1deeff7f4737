#include "media/voip/commands/VoIPChannelsOfSession.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

namespace klmultimedia
{

struct VoIPChannelsOfSession::Signals
{
};

std::shared_ptr<VoIPChannelsOfSession> VoIPChannelsOfSession::Create(std::uint32_t sessionId)
{
    return std::shared_ptr<VoIPChannelsOfSession>(new VoIPChannelsOfSession(sessionId));
}

VoIPChannelsOfSession::VoIPChannelsOfSession(std::uint32_t sessionId)
    : m_sessionId(sessionId), m_signals(std::make_unique<Signals>())
{
}

VoIPChannelsOfSession::~VoIPChannelsOfSession() = default;

void VoIPChannelsOfSession::Start(const UsageSlot&, const NewSubscriberSlot&,
                                  const ChannelCreatedSlot&)
{
}

void VoIPChannelsOfSession::Stop() {}

void VoIPChannelsOfSession::SetLogPrefix(const std::wstring& prefix)
{
    m_logPrefix = prefix + L"VoIP streams: ";
}

std::uint32_t VoIPChannelsOfSession::GetControlStreamId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controlStreamId;
}

std::uint32_t VoIPChannelsOfSession::GetDataStreamId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataStreamId;
}

bool VoIPChannelsOfSession::IsInUse(VoIP_Version version) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return version == VoIP_Version_V1 ? m_v1InUse : version == VoIP_Version_V3 && m_v3InUse;
}

}  // namespace klmultimedia
