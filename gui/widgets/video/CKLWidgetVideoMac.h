#pragma once

#include <memory>

#include "gui/widgets/IKLWidgetVideo.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"

namespace klplatform
{
class MainLoop;
}

namespace klgui
{

class ParticipantVideoWindows;

// The video widget (type 8) of this program: a box in the panel whose line
// says where the video shows, and one window per partner whose video
// arrives (ParticipantVideoWindows). The windows close with the widget's
// last session and with the widget.
//
// Threads: any; the windows' work runs on their loop.
class CKLWidgetVideoMac : public MacWidget<IKLWidgetVideo, KLWidgetVideoMediator>
{
public:
    static constexpr int kResizeMode = 3;

    // The windows live on `loop` (the process's main loop by default).
    CKLWidgetVideoMac(std::weak_ptr<IControl> control, bool collapsed);
    CKLWidgetVideoMac(std::weak_ptr<IControl> control, bool collapsed, klplatform::MainLoop& loop);
    ~CKLWidgetVideoMac() override;

    void AddVideoOfParticipant(klhelper::ParticipantIdentifier participant) override;
    void NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                  const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                  const std::weak_ptr<CServerClientBaseGUI>& session,
                  klhelper::ParticipantIdentifier participant) override;
    void StopVideoOfParticipant(klhelper::ParticipantIdentifier participant) override;

    // The title of a participant's window.
    static std::string WindowTitle(klhelper::ParticipantIdentifier participant);

protected:
    void OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& session) override;

private:
    const std::shared_ptr<ParticipantVideoWindows> m_windows;
};

}  // namespace klgui
