#include "media/voip/commands/VoIPV1BCommandSender.h"

#include <utility>

#include <boost/signals2/connection.hpp>

#include "core/text/dates/TimeMicroseconds.h"
#include "core/wire/BCommand.h"
#include "media/audio/CMediaManager.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/commands/VoIPVersion.h"
#include "session/channel/CPseudoSocket.h"

namespace klmultimedia
{

VoIPV1BCommandSender::VoIPV1BCommandSender(std::shared_ptr<klshared::CPseudoSocket> socket,
                                           std::shared_ptr<klhelper::BCommand> initCommand)
    : m_initCommand(std::move(initCommand)),
      m_socket(std::move(socket)),
      m_mediaManager(CMediaManager::GetInstance())
{
    SetLogPrefix(std::wstring());
}

VoIPV1BCommandSender::~VoIPV1BCommandSender() = default;

void VoIPV1BCommandSender::SetLogPrefix(const std::wstring& prefix)
{
    m_logPrefix = prefix;
    m_fullLogPrefix = prefix + L"VoIPV1BCommandSender: ";
}

void VoIPV1BCommandSender::SendInitCommand()
{
    m_initSentAt = static_cast<std::uint64_t>(klhelper::GetTimeMicroseconds());
    if (m_initCommand)
    {
        Send(*m_initCommand, kVoiceChannelFlagsV1Setup);
    }
}

boost::signals2::connection VoIPV1BCommandSender::ConnectCommandSent(const CommandSentSlot&)
{
    return boost::signals2::connection();
}

void VoIPV1BCommandSender::SetStatus(std::uint8_t active)
{
    m_streamingActive = active;
    if (m_socket && active != 1)
    {
        klhelper::BCommand stop(VoiceCommandV1Stop, kVoiceV1Routing);
        Send(stop, kVoiceChannelFlagsData);
    }
}

void VoIPV1BCommandSender::SendData(const AudioFrameEncoded& frame)
{
    klhelper::BCommand data(VoiceCommandV1Data, kVoiceV1Routing);
    // Borrowed: the frame outlives the send, which copies what it forwards.
    data.AddParam(kVoiceParamPayload, frame.GetPayload().get(),
                  static_cast<std::int32_t>(frame.GetPayloadLength()), false);
    Send(data, kVoiceChannelFlagsData);
}

bool VoIPV1BCommandSender::Send(klhelper::BCommand& command, std::uint32_t flags)
{
    return m_socket && m_socket->Send(command, flags, kVoicePartnerDestination, nullptr, 0);
}

}  // namespace klmultimedia
