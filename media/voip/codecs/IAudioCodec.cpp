#include "media/voip/codecs/IAudioCodec.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/voip/codecs/AudioCodecInitCommand.h"
#include "media/voip/codecs/CAudioCodecOpus.h"
#include "media/voip/codecs/CAudioCodecSpeex.h"

namespace klmultimedia
{

void IAudioCodec::Create(std::shared_ptr<IAudioCodec>& result,
                         std::shared_ptr<klhelper::BCommand>& initCommand, std::int32_t codecType,
                         const std::any& initData)
{
    switch (codecType)
    {
        case kCodecTypeOpus:
            if (const auto* settings = std::any_cast<OpusInitData>(&initData))
                result = std::make_shared<CAudioCodecOpus>(*settings, initCommand.get());
            else
                klhelper::Log(L"RA: Codec init failed, codec init parameters wrong",
                              klhelper::LogLevelError);
            return;
        case kCodecTypeSpeex:
            if (const auto* framesPerPacket = std::any_cast<int>(&initData))
                result = std::make_shared<CAudioCodecSpeex>(*framesPerPacket, initCommand);
            else
                klhelper::Log(L"tried to init video codec with audio parameters",
                              klhelper::LogLevelError);
            return;
        default:
            klhelper::Log(klhelper::LogFormat(L"AudioCodec: Codec %1% not supported") % codecType,
                          klhelper::LogLevelError);
    }
}

void IAudioCodec::CreateDecoder(std::shared_ptr<IAudioCodec>& result,
                                const std::shared_ptr<klhelper::BCommand>& initCommand)
{
    const std::int32_t codecType =
        initCommand ? initCommand->GetParamInt(audiocodecinit::kCodecType).second : 0;
    switch (codecType)
    {
        case kCodecTypeOpus:
            result = std::make_shared<CAudioCodecOpus>(*initCommand);
            return;
        case kCodecTypeSpeex:
            result = std::make_shared<CAudioCodecSpeex>(*initCommand);
            return;
        default:
            klhelper::Log(
                klhelper::LogFormat(L"AudioCodec: Codec %1% not supported by this client version") %
                    codecType,
                klhelper::LogLevelError);
    }
}

}  // namespace klmultimedia
