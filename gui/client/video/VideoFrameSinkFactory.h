#pragma once

#include "session/media/SessionMedia.h"

namespace klmultimedia
{

// Builds a participant's video channel with the sink its session needs: the
// session player's panel when the session plays a recording back
// (connection mode 7; the participant presents when it is the session's own
// one), the session's video widget otherwise. Installed as the process's
// media services' `videoSinks`.
class VideoFrameSinkFactory : public IVideoFrameSinkFactory
{
public:
    static constexpr std::uint32_t kSessionPlayerMode = 7;

    std::shared_ptr<IVideoChannel> CreateVideoChannel(
        const std::shared_ptr<klshared::CConnectParam>& connectParam,
        const std::shared_ptr<klgui::CServerClientBaseGUI>& session,
        const klhelper::BCommand& decoderParameters) override;
};

// Makes `factory` the process's video-sink service (empty: none), leaving
// the other media services as they are.
void InstallVideoFrameSinks(std::shared_ptr<IVideoFrameSinkFactory> factory);

}  // namespace klmultimedia
