#include "media/audio/hub/CreateRemoteAudioPlayer.h"

#include <utility>

#include "core/logging/Logging.h"
#include "media/pipeline/RemoteAudioPipeline.h"
#include "media/remoteaudio/CRemoteAudioPlayer.h"
#include "media/voip/DataTypeAudioFrame.h"
#include "media/voip/RemoteAudioReceiverToPipelineAdapter.h"

namespace klmultimedia
{

DataTypeAudioFramePCM RemoteAudioPlaybackFormat()
{
    DataTypeAudioFramePCM format;
    format.SetChannels(2);
    format.SetBytesPerSample(2);
    format.SetSecondFlag(1);
    format.SetSampleRate(48000);
    format.SetFrameDuration(20.0);
    return format;
}

std::shared_ptr<IRemoteAudioPlayer> CreateRemoteAudioPlayer(
    const RemoteAudioReceiverOptions& options, const AudioFormat& streamFormat,
    const std::shared_ptr<klhelper::BCommand>& initCommand)
{
    if (!options.pipelineFactory)
    {
        return std::make_shared<CRemoteAudioPlayer>(streamFormat, initCommand);
    }
    auto pipeline = std::make_unique<RemoteAudioPipeline>(
        options.pipelineFactory, options.playbackClock, RemoteAudioPlaybackFormat());
    pipeline->Init(streamFormat, initCommand, options.outputPortProvider(),
                   options.releaseCallback);
    if (!pipeline->HasInput())
    {
        // The chain logged why it was refused; a player that drops every
        // packet would only hide that the stream cannot be played.
        return nullptr;
    }
    return std::make_shared<RemoteAudioReceiverToPipelineAdapter>(std::move(pipeline),
                                                                  streamFormat);
}

}  // namespace klmultimedia
