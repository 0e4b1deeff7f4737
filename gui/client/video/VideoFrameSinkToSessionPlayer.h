#pragma once

#include <memory>
#include <mutex>

#include "core/identity/ParticipantIdentifier.h"
#include "media/video/IVideoFrameSink.h"

namespace klgui
{
class CClient;
class CRemoteDesktopPanel;
}  // namespace klgui

namespace klmultimedia
{

// Shows one participant's pictures of a played-back recording in the
// player's remote-screen panel (the session's remote screen number 0),
// which posts them to the player's view. The panel and the session are held
// weakly. The session is not a live one: SetSession does nothing and
// GetSession is always empty.
class CVideoFrameSinkToSessionPlayer : public IVideoFrameSink
{
public:
    // `session` is the player's session (a CClient); another kind shows
    // nothing.
    CVideoFrameSinkToSessionPlayer(const std::shared_ptr<klgui::CServerClientBaseGUI>& session,
                                   klhelper::ParticipantIdentifier participant, bool presenter);
    CVideoFrameSinkToSessionPlayer(const CVideoFrameSinkToSessionPlayer&) = delete;
    CVideoFrameSinkToSessionPlayer& operator=(const CVideoFrameSinkToSessionPlayer&) = delete;

    void SetSession(const std::shared_ptr<klgui::CServerClientBaseGUI>&) override {}
    std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const override { return nullptr; }
    void OnFrame(const std::shared_ptr<CVideoFrame>& frame,
                 const std::shared_ptr<IVideoCodec>& codec) override;
    void OnVideoStopped() override;

    bool IsPresenter() const { return m_presenter; }
    klhelper::ParticipantIdentifier GetParticipant() const { return m_participant; }

private:
    // The panel; looked up again while the session has no screen 0 yet
    // (the camera's init command can arrive before the screen's first
    // display parameters).
    std::shared_ptr<klgui::CRemoteDesktopPanel> GetPanel();

    std::mutex m_mutex;
    std::weak_ptr<klgui::CClient> m_client;
    std::weak_ptr<klgui::CRemoteDesktopPanel> m_panel;
    bool m_panelFound = false;
    const klhelper::ParticipantIdentifier m_participant;
    const bool m_presenter;
};

}  // namespace klmultimedia
