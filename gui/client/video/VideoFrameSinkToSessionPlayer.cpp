#include "gui/client/video/VideoFrameSinkToSessionPlayer.h"

#include "gui/client/controller/CClient.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"

namespace klmultimedia
{

namespace
{
// The played-back recording's screen.
constexpr std::int64_t kPlayerScreenNumber = 0;
}  // namespace

CVideoFrameSinkToSessionPlayer::CVideoFrameSinkToSessionPlayer(
    const std::shared_ptr<klgui::CServerClientBaseGUI>& session,
    klhelper::ParticipantIdentifier participant, bool presenter)
    : m_client(std::dynamic_pointer_cast<klgui::CClient>(session)),
      m_participant(participant),
      m_presenter(presenter)
{
    GetPanel();
}

std::shared_ptr<klgui::CRemoteDesktopPanel> CVideoFrameSinkToSessionPlayer::GetPanel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_panelFound)
    {
        return m_panel.lock();
    }
    const std::shared_ptr<klgui::CClient> client = m_client.lock();
    const std::shared_ptr<klgui::CRemoteDesktop> screen =
        client ? client->FindRemoteDesktop(kPlayerScreenNumber) : nullptr;
    std::shared_ptr<klgui::CRemoteDesktopPanel> panel = screen ? screen->GetPanel() : nullptr;
    if (panel)
    {
        m_panel = panel;
        m_panelFound = true;
    }
    return panel;
}

void CVideoFrameSinkToSessionPlayer::OnFrame(const std::shared_ptr<CVideoFrame>& frame,
                                             const std::shared_ptr<IVideoCodec>& codec)
{
    if (const auto panel = GetPanel())
    {
        panel->NewVideoFrame(frame, codec, m_participant, m_presenter);
    }
}

void CVideoFrameSinkToSessionPlayer::OnVideoStopped()
{
    if (const auto panel = GetPanel())
    {
        panel->VideoTerminated(m_participant);
    }
}

}  // namespace klmultimedia
