#include "media/video/CVideoChannel.h"

#include <utility>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "media/video/CVideoFrame.h"
#include "media/video/IVideoFrameSink.h"
#include "media/video/codecs/IVideoCodec.h"

namespace klmultimedia
{

std::shared_ptr<CVideoChannel> CVideoChannel::Create(std::shared_ptr<IVideoFrameSink> sink,
                                                     const klhelper::BCommand& initCommand)
{
    std::shared_ptr<CVideoChannel> channel(new CVideoChannel(std::move(sink)));
    IVideoCodec::CreateDecoder(channel->m_decoder, initCommand);
    return channel;
}

CVideoChannel::CVideoChannel(std::shared_ptr<IVideoFrameSink> sink) : m_sink(std::move(sink)) {}

CVideoChannel::~CVideoChannel()
{
    if (m_sink)
    {
        m_sink->OnVideoStopped();
    }
}

void CVideoChannel::SetSession(const std::weak_ptr<klgui::CServerClientBaseGUI>& session)
{
    const std::shared_ptr<klgui::CServerClientBaseGUI> current = session.lock();
    if (current && m_sink && m_sink->GetSession() != current)
    {
        m_sink->SetSession(current);
    }
}

void CVideoChannel::SetDecoderParameters(const klhelper::BCommand& initCommand)
{
    std::shared_ptr<IVideoCodec> decoder;
    IVideoCodec::CreateDecoder(decoder, initCommand);
    if (!decoder)
    {
        return;
    }
    std::shared_ptr<IVideoCodec> previous;
    std::lock_guard<std::mutex> lock(m_mutex);
    previous = std::exchange(m_decoder, std::move(decoder));
}

void CVideoChannel::DecodeFrame(const klhelper::ByteArrayTuple& packet)
{
    const std::shared_ptr<IVideoCodec> decoder = GetDecoder();
    if (!decoder)
    {
        return;
    }
    std::lock_guard<std::mutex> decoding(m_decodeMutex);
    const std::uint32_t size = packet.Data() != nullptr ? packet.Length() : 0;
    const auto encoded = std::make_shared<CVideoFrame>(packet.Data(), size, false);
    const std::shared_ptr<CVideoFrame> picture = decoder->Process(encoded);
    if (picture && m_sink)
    {
        m_sink->OnFrame(picture, decoder);
    }
}

std::shared_ptr<IVideoCodec> CVideoChannel::GetDecoder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decoder;
}

}  // namespace klmultimedia
