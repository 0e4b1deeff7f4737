#pragma once

#include <cstdint>
#include <memory>

#include "media/video/VideoFormat.h"

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{

class CVideoFrame;

// A video encoder or decoder, made only through the two factories below and
// chosen by a codec type number (4 Theora; nothing else is supported).
//
// An encoder takes one picture and gives one encoded packet; a decoder takes
// one packet (an encoded-packet frame) and gives one picture. What comes out
// points into the codec's own buffers and is valid until its next Process
// call; whoever keeps it longer copies or converts it. Empty when nothing
// came out.
//
// No lock: one thread at a time.
class IVideoCodec
{
public:
    static constexpr std::int32_t kCodecTypeTheora = 4;
    // The command type of the init command an encoder writes and a decoder
    // is made from, and the parameter that names the codec type in it.
    static constexpr std::uint8_t kInitCommandType = 41;
    static constexpr std::uint8_t kParamCodecType = 1;

    virtual ~IVideoCodec() = default;

    virtual VideoFormat GetFormat() const = 0;
    virtual std::shared_ptr<CVideoFrame> Process(const std::shared_ptr<CVideoFrame>& frame) = 0;

    // False when the codec's own set-up failed: it then gives nothing.
    bool IsInitialised() const { return m_initialised; }

    // Makes an encoder of `format` that replaces `initCommand` with the init
    // command its peers make their decoders from. An unsupported type is
    // logged and leaves `result` as it was.
    static void CreateEncoder(std::shared_ptr<IVideoCodec>& result,
                              std::shared_ptr<klhelper::BCommand>& initCommand,
                              std::int32_t codecType, const VideoFormat& format);
    // Makes a decoder from a peer's init command (its parameter 1 the codec
    // type; a command without it, or an empty pointer, reads as type 0). An
    // unsupported type is logged and leaves `result` as it was.
    static void CreateDecoder(std::shared_ptr<IVideoCodec>& result,
                              const std::shared_ptr<klhelper::BCommand>& initCommand);
    static void CreateDecoder(std::shared_ptr<IVideoCodec>& result,
                              const klhelper::BCommand& initCommand);

protected:
    IVideoCodec() = default;
    IVideoCodec(const IVideoCodec&) = delete;
    IVideoCodec& operator=(const IVideoCodec&) = delete;

    bool m_initialised = false;
};

}  // namespace klmultimedia
