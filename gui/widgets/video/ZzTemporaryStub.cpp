#include "gui/widgets/video/KLWidgetVideoViewController.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
namespace klgui {
void KLWidgetVideoViewController::AddPendingParticipant(const std::wstring&, std::vector<std::uint32_t>, std::int32_t, std::optional<KLWidgetVideoAccountPictureData>) {}
void KLWidgetVideoViewController::AddVideoWithParticipantIdentifier(klhelper::ParticipantIdentifier, std::uint32_t) {}
void KLWidgetVideoViewController::Cleanup() {}
std::vector<std::shared_ptr<KLWidgetVideoBase>> KLWidgetVideoViewController::GetVideos() const { return {}; }
bool KLWidgetVideoViewController::HasRemoteParticipants() const { return false; }
void KLWidgetVideoViewController::NewFrame(std::shared_ptr<KLVideoFrame>, klhelper::ParticipantIdentifier) {}
void KLWidgetVideoViewController::OrderWindowFront() {}
std::shared_ptr<KLWidgetVideoRemote> KLWidgetVideoViewController::RemoteVideoWithParticipantIdentifier(klhelper::ParticipantIdentifier) const { return nullptr; }
void KLWidgetVideoViewController::RemovePendingParticipant(std::uint32_t) {}
void KLWidgetVideoViewController::RemoveVideoWithParticipantIdentifier(klhelper::ParticipantIdentifier) {}
void KLWidgetVideoViewController::ReportMessage(const std::wstring& m) { m_videoMessage = m; }
void KLWidgetVideoViewController::SetOrganizer(bool) {}
void KLWidgetVideoViewController::SetPresenter(bool) {}
void KLWidgetVideoViewController::SetSending(bool s) { m_sending = s; }
void KLWidgetVideoViewController::SetSendingAllowed(bool a) { m_sendingAllowed = a; }
void KLWidgetVideoViewController::SetSendingTriggered(bool t) { m_sendingTriggered = t; }
void KLWidgetVideoViewController::StopVideoWithParticipantIdentifier(klhelper::ParticipantIdentifier) {}
KLWidgetVideoBase::~KLWidgetVideoBase() {}
float KLWidgetVideoBase::GetAspectRatio() const { return 1; }
void KLWidgetVideoBase::MeetingPropertiesDidChange() {}
int KLWidgetVideoRemote::GetWidth() const { return 0; }
int KLWidgetVideoRemote::GetHeight() const { return 0; }
float KLWidgetVideoRemote::GetAspectRatio() const { return 1; }
void KLWidgetVideoRemote::MeetingPropertiesDidChange() {}
}
namespace klgui { KLWidgetVideoRemote::~KLWidgetVideoRemote() {} }
