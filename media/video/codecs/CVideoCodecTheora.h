#pragma once

#include <memory>

#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{

// Camera video as Theora, through libtheora's classic interface. An encoder
// is made from the picture geometry and writes the init command (geometry
// and the three header packets, TheoraInitCommand.h); a decoder is made
// from such a command. A codec whose set-up failed (libtheora refused the
// settings, a peer's geometry outside 1..1024 × 1..768, header packets
// libtheora refuses) stays uninitialised and gives nothing, without calling
// libtheora again.
//
// Encoder input that is not YV12 at the format's scale is converted into a
// kept frame first; YV12 at the right scale goes to libtheora as it is.
// Packets and pictures that come out are views of libtheora's buffers.
class CVideoCodecTheora : public IVideoCodec
{
public:
    static constexpr int kModeEncoder = 1;
    static constexpr int kModeDecoder = 2;
    // The decoder's bounds on a peer's geometry.
    static constexpr std::int32_t kMaxPeerWidth = 1024;
    static constexpr std::int32_t kMaxPeerHeight = 768;
    // The encoder's quality (0..63) unless the user settings say otherwise.
    static constexpr int kDefaultQuality = 32;

    // Encoder: replaces `initCommand` with a new init command.
    CVideoCodecTheora(const VideoFormat& format, std::shared_ptr<klhelper::BCommand>& initCommand);
    // Decoder.
    explicit CVideoCodecTheora(const klhelper::BCommand& initCommand);
    ~CVideoCodecTheora() override;

    VideoFormat GetFormat() const override { return m_format; }
    std::shared_ptr<CVideoFrame> Process(const std::shared_ptr<CVideoFrame>& frame) override;

    int GetMode() const { return m_mode; }

private:
    struct LibraryState;

    void InitialiseEncoder(std::shared_ptr<klhelper::BCommand>& initCommand);
    void InitialiseDecoder(const klhelper::BCommand& initCommand);
    std::shared_ptr<CVideoFrame> Encode(const CVideoFrame& picture);
    std::shared_ptr<CVideoFrame> Decode(const CVideoFrame& packet);

    int m_mode;
    std::unique_ptr<LibraryState> m_state;
    VideoFormat m_format;
    CVideoFrame m_input;
};

}  // namespace klmultimedia
