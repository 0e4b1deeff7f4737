#include "gui/server/incoming/IncomingBackMonitorServices.h"

#include <memory>
#include <string>
#include <utility>

#include "gui/server/CServerThreadInfo.h"
#include "gui/server/MultipleSessionManager.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/recording/CServerSessionRecorder.h"
#include "gui/widgets/backmonitor/ILocalDesktop.h"

namespace klgui
{
namespace incoming_back_monitor
{

std::shared_ptr<CServerSessionRecorder> RecorderOf(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto incoming = std::dynamic_pointer_cast<CServerThreadInfo>(session);
    return incoming
               ? std::dynamic_pointer_cast<CServerSessionRecorder>(incoming->GetSessionRecorder())
               : nullptr;
}

// The meeting session and its recorder, held while the back monitor asks.
class MeetingRecording final : public IBackMonitorRecording
{
public:
    explicit MeetingRecording(std::shared_ptr<CServerThreadInfo> session)
        : m_session(std::move(session)), m_recorder(RecorderOf(m_session))
    {
    }

    int GetRecorderState() const override
    {
        if (!m_recorder)
        {
            return kNoRecorder;
        }
        if (m_recorder->IsRecording())
        {
            return kRecording;
        }
        if (m_recorder->IsPaused())
        {
            return kPaused;
        }
        if (m_recorder->IsStarting())
        {
            return kStarting;
        }
        return kStopped;
    }
    bool StartRecording(int mode, const std::wstring& directory) override
    {
        return m_recorder && m_recorder->CSessionRecorder::StartRecording(mode, directory);
    }
    bool StopRecording() override { return m_recorder && m_recorder->StopRecording(); }
    bool PauseRecording() override { return m_recorder && m_recorder->PauseRecording(); }
    bool SetSessionValue(std::uint32_t key, std::int64_t value) override
    {
        return m_session->SetSessionValue(key, value);
    }

private:
    const std::shared_ptr<CServerThreadInfo> m_session;
    const std::shared_ptr<CServerSessionRecorder> m_recorder;
};

}  // namespace incoming_back_monitor

void FillIncomingBackMonitorServices(BackMonitorServices& services)
{
    services.localDesktop =
        [](const std::shared_ptr<CServerClientBaseGUI>& session) -> std::shared_ptr<ILocalDesktop>
    { return incoming_back_monitor::RecorderOf(session); };
    services.reportDesktopFormat = [](const std::shared_ptr<CServerClientBaseGUI>& session,
                                      const std::shared_ptr<IKLWidgetBackmonitor>& widget)
    {
        if (const auto recorder = incoming_back_monitor::RecorderOf(session))
        {
            recorder->ReportDesktopFormat(widget);
        }
    };
    services.findSession = [](std::uint32_t sessionID) -> std::shared_ptr<CServerClientBaseGUI>
    {
        return std::dynamic_pointer_cast<CServerClientBaseGUI>(
            MultipleSessionManager::GetInstance()->FindServerClientBase(sessionID));
    };
    services.setSocketParameterForAll = [](std::uint32_t key, std::int64_t value)
    { SessionManagerServer::GetInstance()->SetSocketParameterForAll(key, value); };
    services.meetingRecording = []() -> std::shared_ptr<IBackMonitorRecording>
    {
        const auto session = SessionManagerServer::GetInstance()->FindMeetingSession();
        return session ? std::make_shared<incoming_back_monitor::MeetingRecording>(session)
                       : nullptr;
    };
}

}  // namespace klgui
