#pragma once

#include <memory>

#include "media/audio/hub/RemoteAudioReceiverOptions.h"
#include "media/voip/AudioFormat.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{

class IRemoteAudioPlayer;

// What the pipeline player delivers: 48-kHz stereo 16-bit frames of 20 ms.
DataTypeAudioFramePCM RemoteAudioPlaybackFormat();

// The player of one remote-audio stream of `streamFormat` whose codec
// `initCommand` describes. With a pipeline factory in the options: a
// remote-audio pipeline that turns the stream into 48-kHz stereo 16-bit
// frames of 20 ms for the options' output port, behind the pipeline adapter
// (the output-port provider is called once; an empty one throws
// std::bad_function_call); empty when the pipeline refuses the stream (no
// codec, or parameters it cannot play; it logs why). Without a factory: the
// classic player (CRemoteAudioPlayer), which plays through the process-wide
// audio driver; it stays uninitialised, and silent, when it cannot decode
// the stream.
//
// Any thread; the receiver calls it when the partner's init command arrives.
std::shared_ptr<IRemoteAudioPlayer> CreateRemoteAudioPlayer(
    const RemoteAudioReceiverOptions& options, const AudioFormat& streamFormat,
    const std::shared_ptr<klhelper::BCommand>& initCommand);

}  // namespace klmultimedia
