#include "media/voip/sender/VoiceSenderSession.h"

#include <boost/signals2/signal.hpp>

namespace klmultimedia
{

struct VoiceSenderSession::Signals
{
    boost::signals2::signal<void(bool)> transmission;
};

VoiceSenderSession::VoiceSenderSession() : m_signals(std::make_unique<Signals>()) {}

VoiceSenderSession::~VoiceSenderSession() = default;

void VoiceSenderSession::Init(
    std::int32_t sessionId, std::shared_ptr<VoiceSenderSessionFormatChannelManager> channelManager,
    const std::wstring& logPrefix)
{
    m_sessionId = sessionId;
    m_channelManager = std::move(channelManager);
    if (!m_channelManager)
    {
        return;
    }
    m_channelManager->Init(logPrefix);
    if (m_pendingListener)
    {
        AddListener(std::exchange(m_pendingListener, nullptr));
    }
    // A switch made before the session was added applies now.
    if (m_transmission)
    {
        m_channelManager->SetTransmission(true);
    }
}

void VoiceSenderSession::SetTransmission(bool on)
{
    if (m_channelManager)
    {
        m_channelManager->SetTransmission(on);
    }
    m_transmission = on;
    m_signals->transmission(on);
}

void VoiceSenderSession::AddListener(const std::shared_ptr<ListenerSlot>& slot)
{
    if (m_channelManager)
    {
        m_channelManager->AddListener(slot);
    }
    else
    {
        m_pendingListener = slot;
    }
}

void VoiceSenderSession::RemoveListeners()
{
    m_pendingListener.reset();
    if (m_channelManager)
    {
        m_channelManager->RemoveListener();
    }
}

void VoiceSenderSession::Subscribe(const StateSlot& slot)
{
    m_signals->transmission.connect(slot);
    m_signals->transmission(m_transmission);
}

void VoiceSenderSession::DisconnectAll()
{
    m_signals->transmission.disconnect_all_slots();
}

void VoiceSenderSession::Terminate()
{
    if (m_channelManager)
    {
        m_channelManager->Terminate();
    }
}

}  // namespace klmultimedia
