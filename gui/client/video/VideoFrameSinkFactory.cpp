#include "gui/client/video/VideoFrameSinkFactory.h"

#include <utility>

#include "core/wire/BCommand.h"
#include "gui/client/video/VideoFrameSinkToSessionPlayer.h"
#include "gui/widgets/video/VideoFrameSinkToVideoWidget.h"
#include "media/video/CVideoChannel.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klmultimedia
{

std::shared_ptr<IVideoChannel> VideoFrameSinkFactory::CreateVideoChannel(
    const std::shared_ptr<klshared::CConnectParam>& connectParam,
    const std::shared_ptr<klgui::CServerClientBaseGUI>& session,
    const klhelper::BCommand& decoderParameters)
{
    const klhelper::ParticipantIdentifier participant =
        decoderParameters.GetParticipantIdentifier();
    std::shared_ptr<IVideoFrameSink> sink;
    if (connectParam && connectParam->GetConnectionMode() == kSessionPlayerMode)
    {
        const bool presenter = session && participant == session->GetMyParticipantIdentifier();
        sink = std::make_shared<CVideoFrameSinkToSessionPlayer>(session, participant, presenter);
    }
    else
    {
        sink = std::make_shared<CVideoFrameSinkToVideoWidget>(participant);
        sink->SetSession(session);
    }
    std::shared_ptr<CVideoChannel> channel = CVideoChannel::Create(sink, decoderParameters);
    if (session && CVideoFrameSinkToVideoWidget::FindVideoWidget(session))
    {
        CVideoFrameSinkToVideoWidget::ShowControlPanel(*session);
    }
    return channel;
}

void InstallVideoFrameSinks(std::shared_ptr<IVideoFrameSinkFactory> factory)
{
    MediaServices services = GetMediaServices();
    services.videoSinks = std::move(factory);
    SetMediaServices(services);
}

}  // namespace klmultimedia
