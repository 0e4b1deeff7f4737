#include "media/video/codecs/IVideoCodec.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/video/codecs/CVideoCodecTheora.h"

namespace klmultimedia
{

void IVideoCodec::CreateEncoder(std::shared_ptr<IVideoCodec>& result,
                                std::shared_ptr<klhelper::BCommand>& initCommand,
                                std::int32_t codecType, const VideoFormat& format)
{
    if (codecType != kCodecTypeTheora)
    {
        klhelper::Log(klhelper::LogFormat(L"VideoCodec: Codec %1% not supported") % codecType,
                      klhelper::LogLevelError);
        return;
    }
    result = std::make_shared<CVideoCodecTheora>(format, initCommand);
}

void IVideoCodec::CreateDecoder(std::shared_ptr<IVideoCodec>& result,
                                const std::shared_ptr<klhelper::BCommand>& initCommand)
{
    CreateDecoder(result, initCommand ? *initCommand : klhelper::BCommand());
}

void IVideoCodec::CreateDecoder(std::shared_ptr<IVideoCodec>& result,
                                const klhelper::BCommand& initCommand)
{
    // Read as the session reads it, so that the logged value is the one sent.
    const std::uint32_t codecType = initCommand.GetParamUInt(kParamCodecType).second;
    if (codecType != static_cast<std::uint32_t>(kCodecTypeTheora))
    {
        klhelper::Log(
            klhelper::LogFormat(L"VideoCodec: Codec %1% not supported by this client version") %
                codecType,
            klhelper::LogLevelError);
        return;
    }
    result = std::make_shared<CVideoCodecTheora>(initCommand);
}

}  // namespace klmultimedia
