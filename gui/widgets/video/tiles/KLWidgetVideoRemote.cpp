#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"

#include <utility>

#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"

namespace klgui
{

std::shared_ptr<KLWidgetVideoRemote> KLWidgetVideoRemote::Create(
    std::weak_ptr<KLWidgetVideoMediator> mediator, klhelper::ParticipantIdentifier participant,
    std::shared_ptr<KLVideoFrame> frame)
{
    std::shared_ptr<KLWidgetVideoRemote> remote(
        new KLWidgetVideoRemote(std::move(mediator), participant, std::move(frame)));
    remote->Start();
    remote->MeetingPropertiesDidChange();
    return remote;
}

KLWidgetVideoRemote::KLWidgetVideoRemote(std::weak_ptr<KLWidgetVideoMediator> mediator,
                                         klhelper::ParticipantIdentifier participant,
                                         std::shared_ptr<KLVideoFrame> frame)
    : KLWidgetVideoBase(std::move(mediator), participant, true), m_currentFrame(std::move(frame))
{
}

KLWidgetVideoRemote::~KLWidgetVideoRemote() = default;

void KLWidgetVideoRemote::SetVideoStopped(bool stopped)
{
    if (stopped != m_videoStopped)
    {
        m_videoStopped = stopped;
        Changed(KLWidgetVideoProperty::VideoStopped);
        Changed(KLWidgetVideoProperty::AspectRatio);
    }
}

void KLWidgetVideoRemote::SetNewFrameAvailable(bool available)
{
    m_newFrameAvailable = available;
    if (available)
    {
        Changed(KLWidgetVideoProperty::NewFrameAvailable);
    }
}

void KLWidgetVideoRemote::SetCurrentFrame(std::shared_ptr<KLVideoFrame> frame)
{
    const bool sizeChanged = !m_currentFrame || !frame ||
                             m_currentFrame->GetWidth() != frame->GetWidth() ||
                             m_currentFrame->GetHeight() != frame->GetHeight();
    m_currentFrame = std::move(frame);
    if (sizeChanged && !m_videoStopped)
    {
        Changed(KLWidgetVideoProperty::AspectRatio);
    }
}

int KLWidgetVideoRemote::GetWidth() const
{
    return m_currentFrame ? m_currentFrame->GetWidth() : 0;
}

int KLWidgetVideoRemote::GetHeight() const
{
    return m_currentFrame ? m_currentFrame->GetHeight() : 0;
}

float KLWidgetVideoRemote::GetAspectRatio() const
{
    return m_videoStopped ? 1.0f : KLWidgetVideoBase::GetAspectRatio();
}

void KLWidgetVideoRemote::MeetingPropertiesDidChange()
{
    if (const auto mediator = GetWidgetMediator())
    {
        auto data = mediator->AccountPictureDataForParticipantIdentifier(GetIdentifier());
        const auto& current = GetAccountPictureData();
        if (data && !(current && data->IsEqualToAccountPictureData(*current)))
        {
            SetAccountPictureData(std::move(data));
        }
    }
    KLWidgetVideoBase::MeetingPropertiesDidChange();
}

}  // namespace klgui
