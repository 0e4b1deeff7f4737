#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/video/IKLWidgetVideo.h"
#include "media/video/CVideoFrame.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/support/gui/RecordingWidget.h"

namespace kltest
{

// A video widget that notes what the video-frame sinks tell it (and, as a
// recording widget, what the manager does with its view).
class RecordingVideoWidget : public BasicRecordingWidget<klgui::IKLWidgetVideo>
{
public:
    struct Frame
    {
        klhelper::ParticipantIdentifier participant;
        std::uint32_t width;
        std::uint32_t height;
        std::shared_ptr<klmultimedia::IVideoCodec> codec;
        std::shared_ptr<klgui::CServerClientBaseGUI> session;
        bool keyFrame;
    };

    RecordingVideoWidget(std::weak_ptr<klgui::IControl> control, bool collapsed)
        : BasicRecordingWidget(klgui::kWidgetTypeVideo, std::move(control), collapsed)
    {
    }

    void AddParticipant(const klhelper::ParticipantIdentifier& participant) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        added.push_back(participant);
    }
    void NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                  const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                  const std::weak_ptr<klgui::CServerClientBaseGUI>& session,
                  klhelper::ParticipantIdentifier participant) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back({participant, frame->GetWidth(), frame->GetHeight(), codec, session.lock(),
                          frame->IsKeyFrame()});
    }
    void StopVideoOfParticipant(const klhelper::ParticipantIdentifier& participant) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped.push_back(participant);
    }
    // The tiles and the own video are not this recorder's business.
    bool HasRemoteParticipants() override { return false; }
    void RemovePendingParticipant(std::uint32_t /*partnerID*/) override {}
    void BringToFront() override {}
    void EnforceSendingAllowed(bool /*allowed*/) override {}
    void AddVideoOfParticipant(klhelper::ParticipantIdentifier /*participant*/) override {}
    void RemoveVideoOfParticipant(klhelper::ParticipantIdentifier /*participant*/) override {}
    void AddVideoOfPendingParticipant(const std::vector<std::uint32_t>& /*partnerIDs*/,
                                      const std::wstring& /*name*/, std::int32_t /*requestID*/,
                                      std::optional<std::uint32_t> /*accountID*/,
                                      const std::string& /*pictureBaseURL*/) override
    {
    }
    void OnParticipantDataChanged() override {}
    void UpdatePresenterOrganizer() override {}
    bool IsSending() const override { return false; }
    void SetSending(bool /*sending*/) override {}
    bool IsSendingAllowed() const override { return false; }
    void SetSendingAllowed(bool /*allowed*/) override {}
    bool IsSendingTriggered() const override { return false; }
    void SetSendingTriggered(bool /*triggered*/) override {}
    // The recorder follows no hub events.
    void Initialize() override {}

    std::mutex mutex;
    std::vector<klhelper::ParticipantIdentifier> added;
    std::vector<Frame> frames;
    std::vector<klhelper::ParticipantIdentifier> stopped;
};

// While it lives the widget manager's factory makes recording video widgets
// (and no other type) and this keeps them, unless told not to. Releases the
// manager when it goes.
class VideoWidgetCreators
{
public:
    VideoWidgetCreators()
    {
        klgui::CWidgetManager::SetWidgetCreatorForTests(
            [this](klgui::WidgetType type, const std::shared_ptr<klgui::IControl>& control,
                   bool collapsed,
                   std::shared_ptr<klgui::IKLWidgetView>& view) -> std::shared_ptr<klgui::IKLWidget>
            {
                if (type != klgui::kWidgetTypeVideo)
                {
                    return nullptr;
                }
                auto widget =
                    std::make_shared<RecordingVideoWidget>(control, collapsed || startCollapsed);
                view = widget;
                controls.push_back(control);
                seen.push_back(widget);
                if (keep)
                {
                    made.push_back(widget);
                }
                threads.push_back(std::this_thread::get_id());
                return widget;
            });
    }
    ~VideoWidgetCreators()
    {
        klgui::CWidgetManager::SetWidgetCreatorForTests(nullptr);
        klgui::CWidgetManager::ReleaseInstance();
    }
    VideoWidgetCreators(const VideoWidgetCreators&) = delete;
    VideoWidgetCreators& operator=(const VideoWidgetCreators&) = delete;

    // The panel each widget was made for.
    std::vector<std::shared_ptr<klgui::IControl>> controls;
    bool keep = true;
    // Every widget starts collapsed.
    bool startCollapsed = false;
    std::vector<std::shared_ptr<RecordingVideoWidget>> made;
    // Every widget made, kept or not.
    std::vector<std::weak_ptr<RecordingVideoWidget>> seen;
    // The thread each widget was made on.
    std::vector<std::thread::id> threads;
};

}  // namespace kltest
