// A partner's camera stream as a session takes it: the input starts with a
// video init command (session command 41, in wire form, parsed as the
// session parses it), which builds the channel's decoder; the rest is a run
// of encoded pictures, each a 16-bit little-endian length and its bytes.
// Every picture that comes out is read whole, plane by plane, within the
// geometry it claims, which must be the init command's.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "media/video/CVideoChannel.h"
#include "media/video/CVideoFrame.h"
#include "media/video/IVideoFrameSink.h"
#include "media/video/codecs/CVideoCodecTheora.h"
#include "media/video/codecs/TheoraLibrary.h"

namespace
{

class TheoraFuzzSink : public klmultimedia::IVideoFrameSink
{
public:
    void SetSession(const std::shared_ptr<klgui::CServerClientBaseGUI>&) override {}
    std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const override { return nullptr; }
    void OnFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                 const std::shared_ptr<klmultimedia::IVideoCodec>& codec) override
    {
        klfuzz::Require(frame && codec);
        const klmultimedia::VideoFormat format = codec->GetFormat();
        klfuzz::Require(frame->GetWidth() == format.width && frame->GetHeight() == format.height);
        klfuzz::Require(format.width <= klmultimedia::CVideoCodecTheora::kMaxPeerWidth &&
                        format.height <= klmultimedia::CVideoCodecTheora::kMaxPeerHeight);
        const auto readPlane = [this](const std::uint8_t* plane, std::int64_t stride,
                                      std::uint32_t width, std::uint32_t height)
        {
            klfuzz::Require(plane != nullptr && stride >= width);
            for (std::uint32_t row = 0; row < height; ++row)
            {
                for (std::uint32_t column = 0; column < width; ++column)
                {
                    m_sum += plane[row * stride + column];
                }
            }
        };
        readPlane(frame->GetBuffer(), frame->GetStride(), frame->GetWidth(), frame->GetHeight());
        readPlane(frame->GetUPlane(), frame->GetChromaStride(), frame->GetWidth() / 2,
                  frame->GetHeight() / 2);
        readPlane(frame->GetVPlane(), frame->GetChromaStride(), frame->GetWidth() / 2,
                  frame->GetHeight() / 2);
    }
    void OnVideoStopped() override {}

private:
    std::uint64_t m_sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    // The codec's libraries are loaded at its first use; without them every
    // input would pass through a codec that decodes nothing.
    klfuzz::Require(klmultimedia::SystemTheoraCalls() != nullptr);
    klhelper::BCommand initCommand;
    const std::int32_t used = initCommand.Parse(data, static_cast<std::int32_t>(size));
    if (used <= 0 || initCommand.GetCommandType() != 41)
    {
        return 0;
    }
    const auto channel =
        klmultimedia::CVideoChannel::Create(std::make_shared<TheoraFuzzSink>(), initCommand);
    klfuzz::FuzzInput packets(data + used, size - static_cast<std::size_t>(used));
    for (int count = 0; count < 64 && packets.Left() > 0; ++count)
    {
        const std::size_t length = packets.TakeByte() | (std::size_t{packets.TakeByte()} << 8);
        const std::vector<std::uint8_t> packet = packets.TakeBytes(length);
        channel->DecodeFrame(klfuzz::ToTuple(packet));
    }
    return 0;
}
