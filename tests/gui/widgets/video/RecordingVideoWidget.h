#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "gui/widgets/IKLWidgetVideo.h"
#include "gui/widgets/WidgetManagerStandIn.h"
#include "media/video/CVideoFrame.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace kltest
{

// A video widget that notes what the video-frame sinks tell it.
class RecordingVideoWidget : public klgui::IKLWidgetVideo
{
public:
    struct Frame
    {
        klhelper::ParticipantIdentifier participant;
        std::uint32_t width;
        std::uint32_t height;
        std::shared_ptr<klmultimedia::IVideoCodec> codec;
        std::shared_ptr<klgui::CServerClientBaseGUI> session;
    };

    explicit RecordingVideoWidget(std::uint32_t sessionID) : m_sessionID(sessionID) {}

    std::uint32_t GetWidgetSessionID() const override { return m_sessionID; }
    void HandleWidgetCommand(const klhelper::BCommand&) override {}
    void SetCreationFlags(const std::array<bool, 4>& flags) override { creationFlags = flags; }
    void SetCreationOptions(const klgui::WidgetOptions& options) override
    {
        creationOptions = options;
    }
    void SetPlacement(int placement) override { placements.push_back(placement); }

    void AddVideoOfParticipant(klhelper::ParticipantIdentifier participant) override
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
        frames.push_back(
            {participant, frame->GetWidth(), frame->GetHeight(), codec, session.lock()});
    }
    void StopVideoOfParticipant(klhelper::ParticipantIdentifier participant) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped.push_back(participant);
    }

    std::mutex mutex;
    std::optional<std::array<bool, 4>> creationFlags;
    std::optional<klgui::WidgetOptions> creationOptions;
    std::vector<int> placements;
    std::vector<klhelper::ParticipantIdentifier> added;
    std::vector<Frame> frames;
    std::vector<klhelper::ParticipantIdentifier> stopped;

private:
    const std::uint32_t m_sessionID;
};

// Makes video widgets for the widget manager (inside a panel and as client
// widgets) while it lives and keeps them, unless told not to (as the
// widget framework does not: the manager holds them weakly). Releases the
// manager when it goes.
class VideoWidgetCreators
{
public:
    VideoWidgetCreators()
    {
        const auto manager = klgui::CWidgetManagerStandIn::GetInstance();
        manager->SetPanelWidgetCreator(
            [this](const klgui::CWidgetManagerStandIn::PanelWidgetRequest& request)
            {
                panelRequests.push_back(request);
                return Make(request.type, request.sessionID);
            });
        manager->SetClientWidgetCreator([this](int type, std::uint32_t sessionID)
                                        { return Make(type, sessionID); });
    }
    ~VideoWidgetCreators() { klgui::CWidgetManagerStandIn::Release(); }
    VideoWidgetCreators(const VideoWidgetCreators&) = delete;
    VideoWidgetCreators& operator=(const VideoWidgetCreators&) = delete;

    std::vector<klgui::CWidgetManagerStandIn::PanelWidgetRequest> panelRequests;
    bool keep = true;
    std::vector<std::shared_ptr<RecordingVideoWidget>> made;
    // Every widget made, kept or not.
    std::vector<std::weak_ptr<RecordingVideoWidget>> seen;
    // The thread each widget was made on.
    std::vector<std::thread::id> threads;

private:
    std::shared_ptr<klgui::IManagedWidget> Make(int type, std::uint32_t sessionID)
    {
        if (type != klgui::CWidgetManagerStandIn::kVideoWidget)
        {
            return nullptr;
        }
        auto widget = std::make_shared<RecordingVideoWidget>(sessionID);
        seen.push_back(widget);
        if (keep)
        {
            made.push_back(widget);
        }
        threads.push_back(std::this_thread::get_id());
        return widget;
    }
};

}  // namespace kltest
