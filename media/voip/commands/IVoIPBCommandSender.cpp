#include "media/voip/commands/IVoIPBCommandSender.h"

#include "media/pipeline/units/ControlData.h"
#include "media/voip/AudioFrameEncoded.h"

namespace klmultimedia
{

void IVoIPBCommandSender::Process(const MultimediaPipeline::DataPtr& unit)
{
    if (!unit)
    {
        return;
    }
    switch (unit->GetKind())
    {
        case MultimediaPipeline::DataKindSenderStatus:
            OnSenderStatus(static_cast<std::uint8_t>(
                static_cast<const MultimediaPipeline::ControlDataSenderStatus&>(*unit)
                    .GetStatus()));
            break;
        case MultimediaPipeline::DataKindEncodedAudioFrame:
            OnEncodedFrame(static_cast<const AudioFrameEncoded&>(*unit));
            break;
        default:
            break;
    }
}

}  // namespace klmultimedia
