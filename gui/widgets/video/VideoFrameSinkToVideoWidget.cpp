/*
 * Carries one participant's decoded pictures to the video widget of a session. SetSession moves to
 * the main thread, where the widget is found or made and the participant's tile added; pictures
 * may arrive before that is done. OnFrame looks the widget up anew for each picture, and without
 * one it keeps no picture, only the decoder of a key frame. PictureToHandOver uses that memory for
 * the first picture that does find a widget. The mutex is released before calls into the widget or
 * its manager.
 */
#include "gui/widgets/video/VideoFrameSinkToVideoWidget.h"

#include <chrono>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/control/IControl.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/video/IKLWidgetVideo.h"
#include "media/video/CVideoFrame.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klmultimedia
{

CVideoFrameSinkToVideoWidget::CVideoFrameSinkToVideoWidget(
    klhelper::ParticipantIdentifier participant)
    : m_participant(participant)
{
}

CVideoFrameSinkToVideoWidget::~CVideoFrameSinkToVideoWidget()
{
    const std::shared_ptr<MainThreadCall> mainThread = GetMainThreadCall();
    if (m_widget && mainThread && !mainThread->IsMainThread())
    {
        // The pointer is moved into the posted call, so the member is empty when this object's
        // memory goes and the call's reset lets go of the reference on the main thread. On the
        // main thread itself, or without a dispatcher, the member's own destruction does it.
        mainThread->PostAsync([widget = std::move(m_widget)]() mutable { widget.reset(); });
    }
}

void CVideoFrameSinkToVideoWidget::SetSession(
    const std::shared_ptr<klgui::CServerClientBaseGUI>& session)
{
    const std::shared_ptr<MainThreadCall> mainThread = GetMainThreadCall();
    if (mainThread && !mainThread->IsMainThread())
    {
        {
            // The channel asks again with every picture until the main
            // thread got to it: one posting of a session is enough.
            std::lock_guard<std::mutex> lock(m_mutex);
            // The test for null has to come first: an m_posted that is unset or expired locks to
            // null and would compare equal to a null session.
            if (!session || m_posted.lock() == session)
            {
                return;
            }
            m_posted = session;
        }
        // The posted call owns both this sink and the session, so neither can go before it has
        // run. This needs the sink to be owned by a shared_ptr.
        mainThread->PostAsync([self = shared_from_this(), session]
                              { self->SetSessionOnMainThread(session); });
        return;
    }
    SetSessionOnMainThread(session);
}

void CVideoFrameSinkToVideoWidget::SetSessionOnMainThread(
    const std::shared_ptr<klgui::CServerClientBaseGUI>& session)
{
    if (!session)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A repeated call for the session already set ends here, so the widget is looked up and
        // the tile added once per session.
        if (m_session.lock() == session)
        {
            return;
        }
        m_session = session;
    }
    const auto manager = klgui::CWidgetManager::GetInstance();
    std::shared_ptr<klgui::IKLWidget> widget = manager->GetWidget(klgui::kWidgetTypeVideo, session);
    if (!widget)
    {
        switch (session->GetEndpointSide())
        {
            case klgui::kSessionKindIncoming:
                // The incoming side's one video widget, shared by its sessions.
                widget = manager->CreateWidget(klgui::kWidgetTypeVideo, session->GetControlPanel(),
                                               session, false, false, true, false, -1, false);
                break;
            case klgui::kSessionKindOutgoing:
                widget = manager->CreateClientWidget(klgui::kWidgetTypeVideo, session, false, true,
                                                     true, false);
                break;
            // A session of any other side gets no widget made for it.
            default:
                return;
        }
        // Catches a creation that gave nothing as well as one that gave another kind of widget,
        // because the cast of an empty pointer is empty too.
        if (!std::dynamic_pointer_cast<klgui::IKLWidgetVideo>(widget))
        {
            return;
        }
        // Reached only for a widget just made; one the session already had is not shown again.
        manager->ShowWidget(widget, kShowFlags);
    }
    // The participant's stream begins: its tile, in a new widget or in the
    // one the session has.
    if (const auto video = std::dynamic_pointer_cast<klgui::IKLWidgetVideo>(widget))
    {
        video->AddParticipant(m_participant);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_widget = widget;
    }
    ShowControlPanel(*session);
}

std::shared_ptr<klgui::CServerClientBaseGUI> CVideoFrameSinkToVideoWidget::GetSession() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session.lock();
}

void CVideoFrameSinkToVideoWidget::OnFrame(const std::shared_ptr<CVideoFrame>& frame,
                                           const std::shared_ptr<IVideoCodec>& codec)
{
    // Counted before the lookup, so the rate logged at the end covers pictures that found no
    // widget as well.
    m_decoded.Add(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
    const std::shared_ptr<klgui::CServerClientBaseGUI> session = GetSession();
    const std::shared_ptr<klgui::IKLWidgetVideo> widget = FindVideoWidget(session);
    if (!widget)
    {
        if (frame && frame->IsKeyFrame())
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Held weakly, so the memory does not prolong the decoder's life. A later key frame
            // without a widget overwrites it with its own decoder.
            m_undeliveredKeyFrameDecoder = codec;
        }
        return;
    }
    widget->NewFrame(PictureToHandOver(frame, codec), codec, session, m_participant);
}

std::shared_ptr<CVideoFrame> CVideoFrameSinkToVideoWidget::PictureToHandOver(
    const std::shared_ptr<CVideoFrame>& frame, const std::shared_ptr<IVideoCodec>& codec)
{
    std::shared_ptr<IVideoCodec> keyedDecoder;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taken and cleared in one step, so the mark is spent on the first picture handed over,
        // whatever the outcome. Say decoder A's key frame found no widget: the next picture from A
        // that finds one goes out marked as a key frame, and those after it go unchanged. If that
        // next picture comes from decoder B, it goes unchanged and the memory is gone all the
        // same.
        keyedDecoder = std::exchange(m_undeliveredKeyFrameDecoder, {}).lock();
    }
    // A decoder made anew since (the sender's new parameters) has not seen
    // that key frame: its pictures wait for one of its own.
    if (!frame || !keyedDecoder || keyedDecoder != codec || frame->IsKeyFrame() ||
        frame->GetKind() != kVideoFrameDecodedPicture)
    {
        return frame;
    }
    return std::make_shared<CVideoFrame>(frame->GetFormat(), frame->GetBuffer(),
                                         frame->GetBufferSize(), frame->GetStride(),
                                         frame->GetUPlane(), frame->GetVPlane(),
                                         frame->GetChromaSize(), frame->GetChromaStride(), true);
}

void CVideoFrameSinkToVideoWidget::OnVideoStopped()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The remembered key frame belongs to the video that ends; kept, it could mark a picture
        // of a later video as a key frame.
        m_undeliveredKeyFrameDecoder.reset();
    }
    // The exchange lets just the first stop write the line, even when stops come from several
    // threads at once.
    if (!m_decodedLogged.exchange(true))
    {
        klhelper::Log(klhelper::LogFormat(L"Video %1%: %2%") % m_participant.ToInt64() %
                          m_decoded.Describe(L"decoded"),
                      klhelper::LogLevelInfo);
    }
    const std::shared_ptr<klgui::CServerClientBaseGUI> session = GetSession();
    if (!session)
    {
        return;
    }
    if (const auto widget = FindVideoWidget(session))
    {
        widget->StopVideoOfParticipant(m_participant);
    }
}

std::shared_ptr<klgui::IKLWidgetVideo> CVideoFrameSinkToVideoWidget::FindVideoWidget(
    const std::shared_ptr<klgui::CServerClientBaseGUI>& session)
{
    // An empty result covers three cases: no session, no widget for it, or a widget that is not a
    // video widget.
    return session ? std::dynamic_pointer_cast<klgui::IKLWidgetVideo>(
                         klgui::CWidgetManager::GetInstance()->GetWidget(klgui::kWidgetTypeVideo,
                                                                         session))
                   : nullptr;
}

void CVideoFrameSinkToVideoWidget::ShowControlPanel(const klgui::CServerClientBaseGUI& session)
{
    const std::shared_ptr<klgui::IControl> panel = session.GetControlPanel();
    if (!panel)
    {
        return;
    }
    // The closure owns the panel, so it lives until the call has run, and hidden or minimised is
    // judged at that moment, not at posting.
    const auto show = [panel]
    {
        if (panel->IsHidden() || panel->IsMinimized())
        {
            panel->Show();
        }
    };
    // Windows change on the main thread only.
    const std::shared_ptr<MainThreadCall> mainThread = GetMainThreadCall();
    if (mainThread)
    {
        mainThread->Post(show);
        return;
    }
    // Without a dispatcher the panel is shown on the calling thread.
    show();
}

}  // namespace klmultimedia
