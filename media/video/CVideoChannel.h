#pragma once

#include <memory>
#include <mutex>

#include "session/media/SessionMedia.h"

namespace klmultimedia
{

class IVideoCodec;
class IVideoFrameSink;

// One participant's camera video in one session: the stream's decoder,
// made from the sender's init command (session command 41) and rebuilt from
// every later one, and the sink that shows what it decodes.
//
// The decoder mutex guards only the decoder pointer, so a new init command
// never waits for a picture being decoded; decoding takes the decode mutex,
// since the session feeds a channel from its link's thread and from its
// command thread. Destroying the channel tells the sink that the video
// stopped.
class CVideoChannel : public IVideoChannel
{
public:
    // The decoder comes from IVideoCodec::CreateDecoder: none when the
    // command names an unsupported codec (its packets are then dropped).
    static std::shared_ptr<CVideoChannel> Create(std::shared_ptr<IVideoFrameSink> sink,
                                                 const klhelper::BCommand& initCommand);
    ~CVideoChannel() override;
    CVideoChannel(const CVideoChannel&) = delete;
    CVideoChannel& operator=(const CVideoChannel&) = delete;

    // Tells the sink of a session other than its current one.
    void SetSession(const std::weak_ptr<klgui::CServerClientBaseGUI>& session) override;
    // A new decoder from the command; an unsupported codec keeps the old one.
    void SetDecoderParameters(const klhelper::BCommand& initCommand) override;
    // Decodes one encoded picture and hands what comes out to the sink.
    void DecodeFrame(const klhelper::ByteArrayTuple& packet) override;

    std::shared_ptr<IVideoCodec> GetDecoder() const;

private:
    explicit CVideoChannel(std::shared_ptr<IVideoFrameSink> sink);

    std::shared_ptr<IVideoCodec> m_decoder;
    const std::shared_ptr<IVideoFrameSink> m_sink;
    mutable std::mutex m_mutex;
    std::mutex m_decodeMutex;
};

}  // namespace klmultimedia
