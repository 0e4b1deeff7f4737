#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/system/CRect.h"
#include "gui/server/recording/CSessionRecorder.h"
#include "gui/server/recording/IServerSessionRecorder.h"
#include "gui/widgets/backmonitor/ILocalDesktop.h"
#include "session/endpoint/SessionEndpointNeighbours.h"

namespace klshared
{
class CBitmapBuffer;
class CScreenUpdateDecoder;
class CTileArraySessionRecorder;
}  // namespace klshared

namespace klgui
{

class IKLWidgetBackmonitor;

// The recorder of one incoming session. Over the recorder core it keeps a
// copy of this computer's screen, decoded from the session's screen updates,
// and re-encodes it as a full update whenever a key frame is due, so that
// every block of the recording opens with a whole picture. It starts by
// itself where the settings ask for it, follows the session's events, tells
// the service while it records (class 2, types 30 and 24) and feeds the
// back-monitor widget with the same bitmaps; while no recording runs it
// takes the service's images of the screen instead.
//
// Threads: RecordCommand and the key-frame questions on the session's
// command thread; start, stop, pause, resume and SetScreenImage on the main
// thread; events on the thread that raises them. The bitmap lock guards the
// two bitmaps, the decoder and the tile re-encoder; it is taken after the
// state lock or alone, and never held while a command is handed to the
// recorder's own socket side. Held by shared pointer (Create); it holds its
// session weakly and nothing it calls may destroy it.
class CServerSessionRecorder final : public CSessionRecorder,
                                     public IServerSessionRecorder,
                                     public ILocalDesktop,
                                     public IRecordingConsent
{
public:
    // Session value 39 tells the service that the session is recorded.
    static constexpr std::uint32_t kRecordingSessionValue = 39;

    static std::shared_ptr<CServerSessionRecorder> Create(RecorderEnvironment environment);
    ~CServerSessionRecorder() override;

    // --- IServerSessionRecorder.
    // Links the session and registers the recorder's events.
    void Attach(const std::weak_ptr<IRecordedSession>& session) override;
    void AutoStart() override;
    bool CanCreateKeyFrame() override;
    bool IsKeyFrameDue() override { return CSessionRecorder::IsKeyFrameDue(); }
    void CreateKeyFrame() override;
    void RecordCommand(const klhelper::BCommand& command) override
    {
        CSessionRecorder::RecordCommand(command);
    }
    bool IsRecording() const override { return CSessionRecorder::IsRecording(); }
    bool IsStarting() const override { return CSessionRecorder::IsStarting(); }
    bool StopRecording() override { return CSessionRecorder::StopRecording(); }
    void ReceivedScreenImage(const std::shared_ptr<klhelper::BCommand>& command) override;
    // Stops the recording (it is finished and stored with what the session
    // told while it lived) and unregisters the events.
    void OnSessionEnded() override;

    // The service's image of the screen for the back monitor (class 2, type
    // 25); ignored while recording or starting. Main thread.
    void SetScreenImage(const klhelper::BCommand& command);
    // The session's screen format to a back monitor just attached to the
    // session, which asks the desktop process for a picture of the size it
    // shows. Takes no lock of the recorder's: the back monitor may be the
    // one the recorder is making. Any thread.
    void ReportDesktopFormat(const std::shared_ptr<IKLWidgetBackmonitor>& widget);

    // --- IRecordingConsent: a participant's answer.
    void SetParticipantRecording(const klhelper::ParticipantIdentifier& participant,
                                 bool record) override
    {
        CSessionRecorder::SetParticipantRecording(participant, record);
    }

    // --- ILocalDesktop.
    std::shared_ptr<klshared::CBitmapBuffer> GetDesktopBitmap() override;
    std::recursive_mutex& GetDesktopMutex() override { return m_bitmapMutex; }
    void GetDesktopSize(std::uint32_t& width, std::uint32_t& height,
                        std::uint32_t& bitsPerPixel) override;
    int GetMonitorCount() override;
    void OnDesktopRectChanged(const CRect& rect) override;

    // Events 1020, 1015, 1000 and 1028 of the linked session.
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;
    void RegisterEvents();
    void UnregisterEvents();

protected:
    bool InternalRecordStart() override;
    void RecordStop() override;
    void RecordPause() override;
    void RecordResume() override;
    void RecordDisplayParameters(const klhelper::BCommand& command) override;
    void RecordScreenUpdate(const klhelper::BCommand& command) override;
    void RecordCacheSettings(const klhelper::BCommand& command) override;

    void RecordRegionFromBuffer(std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom) override;
    bool SerializeScreenUpdate(const klhelper::BCommand& command,
                               klhelper::ByteArrayTuple& out) override;
    void RecordTileCacheRestore(const klhelper::BCommand& command) override;
    void ResetTileReencoder() override;
    void NotifyBackMonitor() override;
    void ReleaseScreenBuffers() override;

private:
    explicit CServerSessionRecorder(RecorderEnvironment environment);

    // Why a meeting is not recorded from its start (null when it is); fills
    // the folder to record into from the settings.
    const wchar_t* MeetingRecordingRefusal(const IRecordedSession& session,
                                           std::wstring& directory);

    // A new pair of blank bitmaps; false (logged) for a size that cannot be.
    bool ResizeDesktop(std::uint32_t width, std::uint32_t height, std::uint32_t depth);
    void ReleaseBitmaps();
    // The update of a rectangle of the screen copy (a blank picture of the
    // session's screen for a key frame while there is no copy), handed to
    // the socket side.
    void CreateUpdate(const IRecordedSession& session, const CRect& rect, bool keyFrame);
    void CreateUpdateFromBuffer(const std::shared_ptr<klshared::CBitmapBuffer>& bitmap,
                                const CRect& rect, bool keyFrame);
    void StopScreenRecording();
    void ConnectRemoteAudio();
    void SendRecordingState(bool recording);
    std::shared_ptr<IKLWidgetBackmonitor> GetBackMonitor(bool create);
    void NotifyBackMonitorSize();

    mutable std::recursive_mutex m_bitmapMutex;
    std::unique_ptr<klshared::CScreenUpdateDecoder> m_decoder;
    std::shared_ptr<klshared::CBitmapBuffer> m_decodedScreen;
    std::shared_ptr<klshared::CBitmapBuffer> m_displayBitmap;
    std::shared_ptr<klshared::CTileArraySessionRecorder> m_tileReencoder;
    // Something was decoded into the screen copy since it was made.
    bool m_screenDrawn = false;
    // Parameter 14 of the last display parameters: the stream of the screen.
    std::uint32_t m_screenStream = 0;

    std::mutex m_widgetMutex;
    std::weak_ptr<IKLWidgetBackmonitor> m_backMonitor;
    std::atomic<bool> m_backMonitorMissingLogged{false};

    std::mutex m_remoteAudioMutex;
    std::shared_ptr<IRecordedSubscription> m_remoteAudio;
    std::atomic<bool> m_remoteAudioMissingLogged{false};

    std::atomic<bool> m_sessionEnded{false};
    std::atomic<bool> m_eventsRegistered{false};
};

}  // namespace klgui
