#include "media/voip/sender/VoiceSenderSessionFormatChannel.h"

#include <utility>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/ForwardingFilter.h"
#include "media/pipeline/stages/ShuttingPipe.h"
#include "media/voip/sender/VoiceSenderFormatChannel.h"

namespace klmultimedia
{

VoiceSenderSessionFormatChannel::VoiceSenderSessionFormatChannel()
    : m_listenerConnection(std::make_unique<boost::signals2::connection>())
{
}

VoiceSenderSessionFormatChannel::~VoiceSenderSessionFormatChannel() = default;
VoiceSenderSessionFormatChannel::VoiceSenderSessionFormatChannel(
    VoiceSenderSessionFormatChannel&&) noexcept = default;
VoiceSenderSessionFormatChannel& VoiceSenderSessionFormatChannel::operator=(
    VoiceSenderSessionFormatChannel&&) noexcept = default;

void VoiceSenderSessionFormatChannel::SetFormatChannel(
    const std::weak_ptr<VoiceSenderFormatChannel>& channel)
{
    m_formatChannel = channel;
}

std::shared_ptr<VoiceSenderFormatChannel> VoiceSenderSessionFormatChannel::GetFormatChannel() const
{
    return m_formatChannel.lock();
}

void VoiceSenderSessionFormatChannel::SetLogPrefix(std::uint32_t sessionId, VoIP_Version version)
{
    m_logPrefix = (klhelper::LogFormat(L"VoIP: Sender: Session-format channel (%1%, %2%): ") %
                   sessionId % VoIPVersionText(version))
                      .Str();
}

void VoiceSenderSessionFormatChannel::SetCommandSender(
    const std::shared_ptr<IVoIPBCommandSender>& sender)
{
    m_sender = sender;
    const auto formatChannel = m_formatChannel.lock();
    if (formatChannel && sender)
    {
        m_forwarding = std::make_shared<MultimediaPipeline::ForwardingFilter>();
        const auto& factory = formatChannel->GetPipelineFactory();
        m_shuttingPipe = factory->CreateShuttingPipe(factory->StreamStrand());
        m_forwarding->SetOutput(m_shuttingPipe->GetInputPort());
        m_shuttingPipe->SetFilter(sender);
        m_entry = std::make_shared<MultimediaPipeline::PipeInputPort>(
            [forwarding = m_forwarding](const MultimediaPipeline::DataPtr& unit)
            { forwarding->Process(unit); });
        sender->SetLogPrefix(m_logPrefix);
        if (m_pipingStatus)
        {
            m_shuttingPipe->SetShut(!*m_pipingStatus);
        }
    }
    if (m_pendingListener)
    {
        AddListener(std::exchange(m_pendingListener, nullptr));
    }
    // A usage reported before the writer existed could not attach then.
    UpdateActive();
}

void VoiceSenderSessionFormatChannel::AddListener(const std::shared_ptr<ListenerSlot>& slot)
{
    if (!m_sender)
    {
        m_pendingListener = slot;
        return;
    }
    if (slot && *slot)
    {
        *m_listenerConnection = m_sender->ConnectCommandSent(*slot);
    }
    if (!m_listener)
    {
        m_listener = true;
        UpdateActive();
    }
    InitConnection();
}

void VoiceSenderSessionFormatChannel::RemoveListener()
{
    m_listenerConnection->disconnect();
    if (m_listener)
    {
        m_listener = false;
        UpdateActive();
    }
}

void VoiceSenderSessionFormatChannel::DisconnectListener()
{
    m_listenerConnection->disconnect();
}

void VoiceSenderSessionFormatChannel::SetUsage(bool inUse)
{
    if (inUse != m_streamUsed)
    {
        m_streamUsed = inUse;
        UpdateActive();
    }
}

void VoiceSenderSessionFormatChannel::UpdateActive()
{
    const bool wanted = m_streamUsed || m_listener;
    if (wanted == m_active)
    {
        return;
    }
    SetActive(wanted);
    klhelper::Log(klhelper::LogFormat(L"%1%Update active state us = %2%, ul = %3% to %4%") %
                      m_logPrefix % (m_streamUsed ? 1 : 0) % (m_listener ? 1 : 0) %
                      (m_active ? 1 : 0),
                  klhelper::LogLevelVerbose);
}

void VoiceSenderSessionFormatChannel::SetActive(bool on)
{
    const auto formatChannel = m_formatChannel.lock();
    if (!formatChannel || !m_forwarding)
    {
        // A later UpdateActive tries again.
        return;
    }
    if (on)
    {
        formatChannel->AddOutput(m_entry);
        klhelper::Log(klhelper::LogFormat(L"%1%Added to format channel") % m_logPrefix,
                      klhelper::LogLevelInfo);
    }
    else
    {
        formatChannel->RemoveOutput(m_entry);
        klhelper::Log(klhelper::LogFormat(L"%1%Removed from format channel") % m_logPrefix,
                      klhelper::LogLevelInfo);
    }
    m_active = on;
}

void VoiceSenderSessionFormatChannel::InitConnection()
{
    if (m_sender)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%Init connection") % m_logPrefix,
                      klhelper::LogLevelInfo);
        m_sender->SendInitCommand();
    }
}

void VoiceSenderSessionFormatChannel::SetPipingStatus(bool on)
{
    if (m_shuttingPipe)
    {
        m_shuttingPipe->SetShut(!on);
        klhelper::Log(
            klhelper::LogFormat(L"%1%Set piping status to %2%") % m_logPrefix % (on ? 1 : 0),
            klhelper::LogLevelInfo);
    }
    m_pipingStatus = on;
}

}  // namespace klmultimedia
