#include "gui/server/recording/CServerSessionRecorder.h"

#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "app/display/MonitorInfo.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/buffers/ResizableBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/recording/AutoRecordingSettings.h"
#include "codec/recording/CTileArraySessionRecorder.h"
#include "codec/recording/ScreenUpdateEncoding.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "core/wire/session/ScreenUpdateParameters.h"
#include "gui/server/incoming/IncomingCommands.h"
#include "gui/widgets/backmonitor/IKLWidgetBackmonitor.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klshared::CBitmapBuffer;

constexpr std::uint32_t kRecorderServiceMask = 4;
namespace displayfields = klshared::remotescreen::display;
namespace ScreenParam = klshared::ScreenParam;
namespace recordingstate = klhelper::incomingservice::recordingstate;
namespace imagerequest = klhelper::incomingservice::imagerequest;
namespace screenimage = klhelper::incomingservice::screenimage;
constexpr std::uint32_t kUpdateSendFlags = 136;
// Screen updates the recorder makes carry this in parameter 245.
constexpr std::uint32_t kOwnUpdateValue = 3;
constexpr int kUpdateQuality = 100;
// A changed rectangle is copied with this margin, so that what a scaled
// view samples around its edges is fresh too.
constexpr std::int32_t kCopyMargin = 4;

const klshared::eEventType kRecorderEvents[] = {
    klshared::EVENT_NEW_CLIENT_UP_AND_RUNNING, klshared::EVENT_SESSION_END,
    klshared::EVENT_MEETING_NEW_PARTICIPANT, klshared::EVENT_AUDIO_VIDEO_SOURCE_ADDED};

// A blank bitmap with rows packed tightly, so that an image of the screen
// matches its size byte for byte. Null (logged) when it cannot be had.
std::shared_ptr<CBitmapBuffer> MakeBlankBitmap(std::uint32_t width, std::uint32_t height,
                                               std::uint32_t depth)
{
    try
    {
        const auto stride = static_cast<std::uint32_t>(CBitmapBuffer::RowBytes(width, depth));
        auto bitmap = std::make_shared<CBitmapBuffer>(width, height, depth, stride,
                                                      klshared::Dimensions{width, height},
                                                      CBitmapBuffer::ColorFormat::Default);
        std::memset(bitmap->GetData(), 0, bitmap->GetSize());
        return bitmap;
    }
    catch (const std::bad_alloc&)
    {
        klhelper::Log(klhelper::LogFormat(L"CServerSessionRecorder: no memory for a screen of "
                                          L"%1%x%2%x%3%") %
                          width % height % depth,
                      klhelper::LogLevelError);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CServerSessionRecorder: no screen of %1%x%2%x%3%: "
                                          L"%4%") %
                          width % height % depth % error.what(),
                      klhelper::LogLevelError);
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<CServerSessionRecorder> CServerSessionRecorder::Create(
    RecorderEnvironment environment)
{
    return std::shared_ptr<CServerSessionRecorder>(
        new CServerSessionRecorder(std::move(environment)));
}

CServerSessionRecorder::CServerSessionRecorder(RecorderEnvironment environment)
    : CSessionRecorder(std::move(environment))
{
    const auto tickCount = Environment().tickCount;
    m_decoder = std::make_unique<klshared::CScreenUpdateDecoder>(
        [tickCount] { return static_cast<std::uint32_t>(tickCount()); });
}

CServerSessionRecorder::~CServerSessionRecorder()
{
    if (m_eventsRegistered)
    {
        UnregisterEvents();
    }
}

// --- Links and events.

void CServerSessionRecorder::Attach(const std::weak_ptr<IRecordedSession>& session)
{
    if (const std::shared_ptr<IRecordedSession> live = session.lock())
    {
        const RecordedScreenSize size = live->GetScreenSize();
        {
            std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
            if (m_decodedScreen && (m_decodedScreen->GetWidth() != size.width ||
                                    m_decodedScreen->GetHeight() != size.height ||
                                    m_decodedScreen->GetBitsPerPixel() != size.bitsPerPixel))
            {
                ReleaseBitmaps();
            }
        }
        SetServerClientBase(live);
    }
    RegisterEvents();
}

void CServerSessionRecorder::RegisterEvents()
{
    const std::shared_ptr<klshared::IEventHandler> self = shared_from_this();
    for (const klshared::eEventType type : kRecorderEvents)
    {
        klshared::CEventHub::GetInstance()->RegisterEvent(type, self);
    }
    m_eventsRegistered = true;
}

void CServerSessionRecorder::UnregisterEvents()
{
    for (const klshared::eEventType type : kRecorderEvents)
    {
        klshared::CEventHub::GetInstance()->TryUnregisterEvent(
            type, static_cast<klshared::IEventHandler*>(this));
    }
    m_eventsRegistered = false;
}

void CServerSessionRecorder::HandleEvent(klshared::eEventType type,
                                         std::shared_ptr<klshared::CEventProperties> properties)
{
    if (!properties || IsEventForOtherSession(*properties))
    {
        return;
    }
    switch (type)
    {
        case klshared::EVENT_NEW_CLIENT_UP_AND_RUNNING:
            AutoStart();
            break;
        case klshared::EVENT_SESSION_END:
            m_sessionEnded = true;
            StopRecording();
            break;
        case klshared::EVENT_MEETING_NEW_PARTICIPANT:
            if (IsRecording())
            {
                RequestRecordingConfirmation(true);
            }
            break;
        case klshared::EVENT_AUDIO_VIDEO_SOURCE_ADDED:
            if (IsRecording())
            {
                RequestRecordingConfirmation(false);
            }
            break;
        default:
            break;
    }
}

void CServerSessionRecorder::OnSessionEnded()
{
    // The session is going: nothing more goes to the service for it, and a
    // running recording is finished from what the session told while it
    // lived instead of being dropped with it.
    m_sessionEnded = true;
    UnregisterEvents();
    StopRecording();
}

// --- Automatic start.

const wchar_t* CServerSessionRecorder::MeetingRecordingRefusal(const IRecordedSession& session,
                                                               std::wstring& directory)
{
    const RecorderSettings settings = Environment().settings();
    klshared::AutoRecordingSettings::Presentation::Settings reader;
    reader.autorecordPresentation = [&settings] { return settings.autorecordPresentation; };
    reader.sessionRecorderDirectory = [&settings] { return settings.sessionRecorderDirectory; };
    if (!klshared::AutoRecordingSettings::Presentation::IsEnabled(directory, reader))
    {
        return L"auto recording of Meeting not activated";
    }
    if (!session.IsOwnParticipantPresenter())
    {
        return L"no presenter";
    }
    if (session.GetParticipants().size() < 2)
    {
        return L"only presenter available";
    }
    return nullptr;
}

void CServerSessionRecorder::AutoStart()
{
    if (IsStarting() || IsRecording())
    {
        return;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        klhelper::Log(L"CServerSessionRecorder::AutoStart: SCB is null", klhelper::LogLevelError);
        return;
    }
    if (!session->HasConnectParameters())
    {
        klhelper::Log(L"CServerSessionRecorder::AutoStart: ConnectParam() of SCB is null",
                      klhelper::LogLevelError);
        return;
    }
    std::wstring line = L"CServerSessionRecorder::AutoStart: AutoStart recording function called";
    bool activated = false;
    int storeMode = StoreWithDialog;
    std::wstring directory;
    const wchar_t* reason = L"unsupported connection mode";
    switch (session->GetConnectionMode())
    {
        case static_cast<int>(incoming::kMeetingMode):
            reason = MeetingRecordingRefusal(*session, directory);
            activated = reason == nullptr;
            break;
        case static_cast<int>(incoming::kRemoteControlMode):
        {
            bool confirm = false;
            if (klshared::AutoRecordingSettings::RemoteControl::IsEnabledForIncoming(confirm,
                                                                                     directory))
            {
                activated = true;
                storeMode = StoreSilently;
            }
            else
            {
                reason = L"auto recording of incoming RemoteControl not activated";
            }
            break;
        }
        default:
            break;
    }
    if (!activated)
    {
        klhelper::Log(line + L" and not activated (" + reason + L")", klhelper::LogLevelInfo);
        return;
    }
    line += L" and activated";
    if (storeMode == StoreSilently)
    {
        line += L" (recording will be stored silently without user interaction)";
    }
    klhelper::Log(line, klhelper::LogLevelInfo);
    StartRecording(storeMode, directory);
    if (!session->SetSessionValue(kRecordingSessionValue, 1))
    {
        klhelper::Log(L"CServerSessionRecorder::AutoStart: Socket is NULL",
                      klhelper::LogLevelCritical);
    }
}

// --- Start, stop, pause and resume (main thread).

bool CServerSessionRecorder::InternalRecordStart()
{
    // The copy of the screen is stale after a time without recording; the
    // service sends the screen anew once it hears that recording runs.
    ReleaseBitmaps();
    ConnectRemoteAudio();
    const bool started = CSessionRecorder::InternalRecordStart();
    if (started)
    {
        SendRecordingState(true);
    }
    return started;
}

void CServerSessionRecorder::RecordResume()
{
    ConnectRemoteAudio();
    CSessionRecorder::RecordResume();
    SendRecordingState(true);
}

void CServerSessionRecorder::RecordStop()
{
    // The session's end and its end event may both ask for the stop before
    // the first one ran; the later one finds nothing left to finish.
    if (IsStopping())
    {
        klhelper::Log(L"CServerSessionRecorder: recording already stopped",
                      klhelper::LogLevelVerbose);
        return;
    }
    if (!IsPaused())
    {
        StopScreenRecording();
    }
    CSessionRecorder::RecordStop();
}

void CServerSessionRecorder::RecordPause()
{
    StopScreenRecording();
    CSessionRecorder::RecordPause();
}

void CServerSessionRecorder::StopScreenRecording()
{
    SendRecordingState(false);
    bool hadScreen = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        hadScreen = static_cast<bool>(m_decodedScreen);
    }
    if (hadScreen)
    {
        NotifyBackMonitorSize();
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        ReleaseBitmaps();
        m_decoder->GetCacheManager().Reset();
    }
    else
    {
        klhelper::Log(L"CServerSessionRecorder: desktop buffer missing", klhelper::LogLevelError);
    }
    std::lock_guard<std::mutex> lock(m_remoteAudioMutex);
    m_remoteAudio.reset();
}

void CServerSessionRecorder::ConnectRemoteAudio()
{
    std::lock_guard<std::mutex> lock(m_remoteAudioMutex);
    if (m_remoteAudio && m_remoteAudio->IsConnected())
    {
        return;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    const std::weak_ptr<CSessionRecorder> weak = weak_from_this();
    m_remoteAudio = session->ConnectRemoteAudio(
        [weak](const BCommand& command)
        {
            if (const std::shared_ptr<CSessionRecorder> self = weak.lock())
            {
                self->RecordCommand(command);
            }
        });
    if (!m_remoteAudio && !m_remoteAudioMissingLogged.exchange(true))
    {
        klhelper::Log(
            L"CServerSessionRecorder: the session sends no remote audio, the shared "
            L"computer's sound is not recorded",
            klhelper::LogLevelWarning);
    }
}

void CServerSessionRecorder::SendRecordingState(bool recording)
{
    if (m_sessionEnded)
    {
        return;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    BCommand state(recordingstate::kType, incoming::kServiceClass, nullptr);
    const std::uint8_t running = recording ? 1 : 0;
    state.AddParam(recordingstate::kRunning, &running, 1);
    state.AddParamUInt(klhelper::ipclink::ParamSessionId, session->GetSessionID());
    incoming::SendToService(state, kRecorderServiceMask);
    if (!recording)
    {
        return;
    }
    BCommand request(imagerequest::kType, incoming::kServiceClass, nullptr);
    const std::uint8_t noImages = 0;
    request.AddParam(imagerequest::kWanted, &noImages, 1);
    request.AddParamUInt(klhelper::ipclink::ParamSessionId, session->GetSessionID());
    incoming::SendToService(request, kRecorderServiceMask);
}

// --- The screen copy.

void CServerSessionRecorder::ReleaseBitmaps()
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    m_decodedScreen.reset();
    m_displayBitmap.reset();
    m_screenDrawn = false;
}

void CServerSessionRecorder::ReleaseScreenBuffers()
{
    ReleaseBitmaps();
}

bool CServerSessionRecorder::ResizeDesktop(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t depth)
{
    // The depths the screen codec draws and encodes; anything else from the
    // screen side or the service describes no screen.
    const bool knownDepth = depth == 4 || depth == 8 || depth == 16 || depth == 32;
    if (width == 0 || height == 0 || !knownDepth ||
        !CBitmapBuffer::IsWithinScreenLimits(width, height, depth))
    {
        klhelper::Log(klhelper::LogFormat(L"CServerSessionRecorder: no screen of %1%x%2%x%3%") %
                          width % height % depth,
                      klhelper::LogLevelWarning);
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        ReleaseBitmaps();
        std::shared_ptr<CBitmapBuffer> decoded = MakeBlankBitmap(width, height, depth);
        std::shared_ptr<CBitmapBuffer> display =
            decoded ? MakeBlankBitmap(width, height, depth) : nullptr;
        if (!display)
        {
            return false;
        }
        m_decodedScreen = std::move(decoded);
        m_displayBitmap = std::move(display);
    }
    NotifyBackMonitorSize();
    return true;
}

void CServerSessionRecorder::RecordDisplayParameters(const BCommand& command)
{
    CSessionRecorder::RecordDisplayParameters(command);
    if (!LockSession())
    {
        return;
    }
    const std::uint32_t width = command.GetParamUInt(displayfields::kParamWidth).second;
    const std::uint32_t height = command.GetParamUInt(displayfields::kParamHeight).second;
    const std::uint32_t depth = command.GetParamUInt(displayfields::kParamColourDepth).second;
    const std::int32_t tileMode = command.GetParamInt(displayfields::kParamTileSize).second;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        m_screenStream = command.GetParamUInt(displayfields::kParamRemoteDesktopNumber).second;
    }
    if (!ResizeDesktop(width, height, tileMode > 0 ? 32 : depth))
    {
        return;
    }
    if (!IsStarting() && !IsRecording())
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    if (tileMode <= 0)
    {
        m_decoder->SetTileArrayDecoder(nullptr);
        m_tileReencoder.reset();
        return;
    }
    klshared::CCacheManager& caches = m_decoder->GetCacheManager();
    const auto tileSize = static_cast<std::uint32_t>(tileMode);
    m_decoder->SetTileArrayDecoder(klshared::CTileArrayDecoder::Create(
        tileSize, width, height, depth, caches.GetJpegHeaderCache(), caches.GetTileCache()));
    m_tileReencoder = klshared::CTileArraySessionRecorder::Create(tileSize, width, height, depth,
                                                                  caches.GetJpegHeaderCache());
    if (m_tileReencoder)
    {
        m_tileReencoder->SetQuality(
            static_cast<int>(command.GetParamUInt(displayfields::kParamQuality).second));
    }
}

void CServerSessionRecorder::RecordScreenUpdate(const BCommand& command)
{
    if (IsStarting() || IsRecording())
    {
        const std::shared_ptr<IKLWidgetBackmonitor> widget = GetBackMonitor(false);
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (m_decodedScreen)
        {
            const std::uint32_t stream = command.GetParamUInt(BCommand::kParamStreamType).second;
            const bool screenStream = m_screenStream != 0 && stream == m_screenStream;
            m_decoder->Decode(
                command, m_decodedScreen,
                [this, widget](const CRect& rect, bool flush, bool drawn)
                {
                    if (!rect.IsRectEmpty() || (flush && drawn))
                    {
                        m_screenDrawn = true;
                    }
                    if (widget && !rect.IsRectEmpty())
                    {
                        widget->InvalidateRect(rect, true, false);
                    }
                },
                screenStream);
        }
    }
    CSessionRecorder::RecordScreenUpdate(command);
}

void CServerSessionRecorder::RecordCacheSettings(const BCommand& command)
{
    if (IsStarting() || IsRecording())
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (m_decodedScreen)
        {
            m_decoder->ConfigureCaching(command, m_decodedScreen, {});
        }
    }
    CSessionRecorder::RecordCacheSettings(command);
}

bool CServerSessionRecorder::SerializeScreenUpdate(const BCommand& command,
                                                   klhelper::ByteArrayTuple& out)
{
    const auto cachedKey = command.GetParamUInt(ScreenParam::kCachedKey);
    if (cachedKey.first != 0)
    {
        klhelper::ByteArrayTuple data;
        bool found = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
            found = m_decoder->GetCacheManager().GetUpdateCache()->Get(cachedKey.second, data);
        }
        if (!found)
        {
            klhelper::Log(L"KLCmdUpdate_DataCached - not found in cache!", klhelper::LogLevelError);
            return false;
        }
        BCommand copy(command);
        copy.RemoveParam(ScreenParam::kCachedKey);
        copy.AddParam(ScreenParam::kData, data.Data(), static_cast<std::int32_t>(data.Length()));
        out = copy.Serialize();
        return true;
    }
    if (command.GetParamUChar(ScreenParam::kEncoding).second == 13)
    {
        std::vector<BCommand> tiles;
        bool reencoded = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
            if (m_tileReencoder && m_decodedScreen)
            {
                m_tileReencoder->ReencodeTiles(command, *m_decodedScreen, tiles);
                reencoded = true;
            }
        }
        if (reencoded)
        {
            // Added here, one record each; nothing is left for the caller.
            for (const BCommand& tile : tiles)
            {
                AddSerializedCommand(tile, false);
            }
            out = klhelper::ByteArrayTuple();
            return true;
        }
    }
    out = command.Serialize();
    return true;
}

void CServerSessionRecorder::RecordTileCacheRestore(const BCommand& command)
{
    std::vector<BCommand> tiles;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (!m_decodedScreen || !m_tileReencoder)
        {
            return;
        }
        m_tileReencoder->ReencodeTiles(command, *m_decodedScreen, tiles);
    }
    for (const BCommand& tile : tiles)
    {
        AddSerializedCommand(tile, false);
    }
}

void CServerSessionRecorder::ResetTileReencoder()
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    if (m_tileReencoder)
    {
        m_tileReencoder->ForgetJpegHeaders();
    }
}

void CServerSessionRecorder::RecordRegionFromBuffer(std::int32_t left, std::int32_t top,
                                                    std::int32_t right, std::int32_t bottom)
{
    if (!LockSession())
    {
        klhelper::Log(L"ServerSessionRecorder: SCB is null!", klhelper::LogLevelError);
        return;
    }
    std::shared_ptr<CBitmapBuffer> screen;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        screen = m_decodedScreen;
    }
    if (!screen)
    {
        return;
    }
    const auto width = static_cast<std::int32_t>(screen->GetWidth());
    const CRect region(left, top, right < width ? right : width, bottom);
    if (region.Intersect(screen->GetRect()).IsRectEmpty())
    {
        klhelper::Log(
            L"ServerSessionRecorder: Create update failed during uncached data "
            L"serialization!",
            klhelper::LogLevelError);
        return;
    }
    CreateUpdateFromBuffer(screen, region.Intersect(screen->GetRect()), false);
}

bool CServerSessionRecorder::CanCreateKeyFrame()
{
    if (!IsRecording() && !IsStarting())
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    return m_screenDrawn;
}

void CServerSessionRecorder::CreateKeyFrame()
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    const RecordedScreenSize size = session->GetScreenSize();
    const CRect screen(0, 0, static_cast<std::int32_t>(size.width),
                       static_cast<std::int32_t>(size.height));
    KeyFrameReady();
    if (!screen.IsRectEmpty())
    {
        CreateUpdate(*session, screen, true);
    }
}

void CServerSessionRecorder::CreateUpdate(const IRecordedSession& session, const CRect& rect,
                                          bool keyFrame)
{
    std::shared_ptr<CBitmapBuffer> bitmap;
    bool tiles = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        bitmap = m_decodedScreen;
        tiles = static_cast<bool>(m_tileReencoder);
    }
    CRect area = rect;
    if (!bitmap)
    {
        if (!keyFrame)
        {
            return;
        }
        const RecordedScreenSize size = session.GetScreenSize();
        bitmap = MakeBlankBitmap(size.width, size.height, tiles ? 32 : size.bitsPerPixel);
        if (!bitmap)
        {
            return;
        }
        area = bitmap->GetRect();
    }
    CreateUpdateFromBuffer(bitmap, area, keyFrame);
}

void CServerSessionRecorder::CreateUpdateFromBuffer(const std::shared_ptr<CBitmapBuffer>& bitmap,
                                                    const CRect& rect, bool keyFrame)
{
    if (!bitmap)
    {
        klhelper::Log(L"CSessionRecorder::CreateUpdateFromBuffer(): Buffer is null.",
                      klhelper::LogLevelError);
        return;
    }
    std::vector<klshared::ScreenUpdate> updates;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        const std::uint32_t depth = bitmap->GetBitsPerPixel();
        if (depth > 15)
        {
            updates.push_back(klshared::EncodeScreenUpdate(*bitmap, rect, kUpdateQuality));
        }
        else if (depth == 4 || depth == 8)
        {
            updates = klshared::EncodePaletteScreenUpdates(*bitmap, rect, false, depth == 4);
        }
    }
    // Sent without the bitmap lock: the socket side takes the state lock.
    bool first = true;
    for (const klshared::ScreenUpdate& update : updates)
    {
        // Only the first part of a key frame opens a block; the passes of a
        // palette picture follow in the same block as partial updates, so
        // that the block still holds the whole picture.
        BCommand command(static_cast<std::uint8_t>(keyFrame && first ? 25 : 2), kOwnUpdateValue);
        klshared::WriteScreenUpdate(command, update);
        if (update.data && !update.data->Empty())
        {
            command.AddParam(ScreenParam::kData, update.data->Data(),
                             static_cast<std::int32_t>(update.data->Length()));
        }
        Send(command, kUpdateSendFlags, 0, nullptr, 0);
        first = false;
    }
}

// --- The back monitor and the service's images.

std::shared_ptr<IKLWidgetBackmonitor> CServerSessionRecorder::GetBackMonitor(bool create)
{
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    if (const std::shared_ptr<IKLWidgetBackmonitor> widget = m_backMonitor.lock())
    {
        return widget;
    }
    if (!create)
    {
        return nullptr;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return nullptr;
    }
    const auto owner = std::dynamic_pointer_cast<CServerClientBaseGUI>(session);
    const auto manager = CWidgetManager::GetInstance();
    std::shared_ptr<IKLWidget> widget =
        owner ? manager->GetWidget(kWidgetTypeBackMonitor, owner) : nullptr;
    if (!widget && owner)
    {
        widget =
            manager->CreateClientWidget(kWidgetTypeBackMonitor, owner, false, true, true, false);
    }
    const auto backMonitor = std::dynamic_pointer_cast<IKLWidgetBackmonitor>(widget);
    if (!backMonitor && !m_backMonitorMissingLogged.exchange(true))
    {
        klhelper::Log(
            L"CServerSessionRecorder: no back-monitor widget, its picture and "
            L"recording controls are not shown",
            klhelper::LogLevelWarning);
    }
    m_backMonitor = backMonitor;
    return backMonitor;
}

void CServerSessionRecorder::NotifyBackMonitor()
{
    if (const std::shared_ptr<IKLWidgetBackmonitor> widget = GetBackMonitor(true))
    {
        widget->SessionRecorderStateChanged();
    }
}

void CServerSessionRecorder::NotifyBackMonitorSize()
{
    if (m_sessionEnded)
    {
        return;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (!session || !m_decodedScreen)
        {
            return;
        }
        width = m_decodedScreen->GetWidth();
        height = m_decodedScreen->GetHeight();
        depth = m_decodedScreen->GetBitsPerPixel();
    }
    if (const std::shared_ptr<IKLWidgetBackmonitor> widget = GetBackMonitor(true))
    {
        // The widget takes a meeting's session as its local desktop anew.
        widget->ResetLocalDesktop();
        widget->OnNewDesktopBuffer(width, height, depth,
                                   std::dynamic_pointer_cast<CServerClientBaseGUI>(session));
    }
}

void CServerSessionRecorder::ReportDesktopFormat(
    const std::shared_ptr<IKLWidgetBackmonitor>& widget)
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session || !widget || m_sessionEnded)
    {
        return;
    }
    const RecordedScreenSize size = session->GetScreenSize();
    widget->DesktopFormatChanged(size.width, size.height, size.bitsPerPixel, false, true);
}

void CServerSessionRecorder::ReceivedScreenImage(const std::shared_ptr<BCommand>& command)
{
    if (command)
    {
        SetScreenImage(*command);
    }
}

void CServerSessionRecorder::SetScreenImage(const BCommand& command)
{
    if (IsRecording() || IsStarting())
    {
        return;
    }
    if (!command.HasParam(screenimage::kRect) || !command.HasParam(screenimage::kPixels))
    {
        return;
    }
    const std::uint32_t width = command.GetParamUInt(screenimage::kWidth).second;
    const std::uint32_t height = command.GetParamUInt(screenimage::kHeight).second;
    const std::uint32_t depth = command.GetParamUInt(screenimage::kDepth).second;
    bool sameSize = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        sameSize = m_decodedScreen && m_decodedScreen->GetWidth() == width &&
                   m_decodedScreen->GetHeight() == height &&
                   m_decodedScreen->GetBitsPerPixel() == depth;
    }
    if (!sameSize && !ResizeDesktop(width, height, depth))
    {
        return;
    }
    const klhelper::ByteArrayTuple pixels = command.GetParam(screenimage::kPixels);
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (!m_decodedScreen || pixels.Length() != m_decodedScreen->GetSize())
        {
            return;
        }
        std::memcpy(m_decodedScreen->GetData(), pixels.Data(), pixels.Length());
    }
    const CRect rect = klshared::CScreenUpdateDecoder::ReadWireRect(command, screenimage::kRect);
    if (const std::shared_ptr<IKLWidgetBackmonitor> widget = GetBackMonitor(true))
    {
        widget->InvalidateRect(rect, true, false);
    }
}

// --- ILocalDesktop.

std::shared_ptr<CBitmapBuffer> CServerSessionRecorder::GetDesktopBitmap()
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    return m_displayBitmap;
}

void CServerSessionRecorder::GetDesktopSize(std::uint32_t& width, std::uint32_t& height,
                                            std::uint32_t& bitsPerPixel)
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    if (m_displayBitmap)
    {
        width = m_displayBitmap->GetWidth();
        height = m_displayBitmap->GetHeight();
        bitsPerPixel = m_displayBitmap->GetBitsPerPixel();
    }
}

int CServerSessionRecorder::GetMonitorCount()
{
    return klshared::GetMonitorCount();
}

void CServerSessionRecorder::OnDesktopRectChanged(const CRect& rect)
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    if (!m_decodedScreen || !m_displayBitmap)
    {
        return;
    }
    const CRect grown = CRect(rect.left - kCopyMargin, rect.top - kCopyMargin,
                              rect.right + kCopyMargin, rect.bottom + kCopyMargin)
                            .Intersect(m_decodedScreen->GetRect());
    if (grown.IsRectEmpty())
    {
        return;
    }
    const std::uint32_t depth = m_decodedScreen->GetBitsPerPixel();
    const auto first = static_cast<std::size_t>(static_cast<std::uint64_t>(grown.left) * depth / 8);
    const auto end = static_cast<std::size_t>(
        CBitmapBuffer::RowBytes(static_cast<std::uint64_t>(grown.right), depth));
    for (std::int32_t y = grown.top; y < grown.bottom; ++y)
    {
        const auto row = static_cast<std::uint32_t>(y);
        std::memcpy(m_displayBitmap->Row(row) + first, m_decodedScreen->Row(row) + first,
                    end - first);
    }
}

}  // namespace klgui
