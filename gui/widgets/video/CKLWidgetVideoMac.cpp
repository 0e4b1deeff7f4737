#include "gui/widgets/video/CKLWidgetVideoMac.h"

#include <utility>

#include "gui/widgets/video/ParticipantVideoWindows.h"
#include "platform/application/loop/MainLoop.h"

namespace klgui
{

CKLWidgetVideoMac::CKLWidgetVideoMac(std::weak_ptr<IControl> control, bool collapsed)
    : CKLWidgetVideoMac(std::move(control), collapsed, klplatform::MainLoop::Instance())
{
}

CKLWidgetVideoMac::CKLWidgetVideoMac(std::weak_ptr<IControl> control, bool collapsed,
                                     klplatform::MainLoop& loop)
    : MacWidget(kWidgetTypeVideo, std::move(control), kResizeMode, collapsed),
      m_windows(ParticipantVideoWindows::Create(loop))
{
}

CKLWidgetVideoMac::~CKLWidgetVideoMac() = default;

void CKLWidgetVideoMac::AddVideoOfParticipant(klhelper::ParticipantIdentifier participant)
{
    m_windows->AddVideoOfParticipant(participant);
}

void CKLWidgetVideoMac::NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                                 const std::shared_ptr<klmultimedia::IVideoCodec>& /*codec*/,
                                 const std::weak_ptr<CServerClientBaseGUI>& /*session*/,
                                 klhelper::ParticipantIdentifier participant)
{
    m_windows->NewFrame(frame, participant);
}

void CKLWidgetVideoMac::StopVideoOfParticipant(klhelper::ParticipantIdentifier participant)
{
    m_windows->StopVideoOfParticipant(participant);
}

std::string CKLWidgetVideoMac::WindowTitle(klhelper::ParticipantIdentifier participant)
{
    return ParticipantVideoWindows::WindowTitle(participant);
}

void CKLWidgetVideoMac::OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& /*session*/)
{
    if (!HasSessions())
    {
        m_windows->CloseAll();
    }
}

}  // namespace klgui
