/*
 * Holds the platform-independent part of the back monitor: which session's screen it shows, and
 * how sharing and quality choices reach the sessions and the desktop process. The layers above are
 * reached through one process-wide set of callbacks, installed whole and copied out under a mutex.
 * The shown session is kept as a weak pointer under its own mutex, and derived widgets are told of
 * a change through LocalDesktopChanged. Incoming sessions are steered by commands over the IPC
 * link, while an outgoing session goes through the presenter callback.
 */
#include "gui/widgets/backmonitor/IKLWidgetBackmonitor.h"

#include <utility>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "gui/widgets/backmonitor/BackMonitorServices.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace backmonitor_widget
{

constexpr std::uint8_t kDesktopSettingsType = klhelper::incomingservice::desktopsettings::kType;
constexpr std::uint8_t kDesktopClass = 1;

std::mutex g_backMonitorServicesMutex;
BackMonitorServices g_backMonitorServices;

// A session without connection parameters counts as not being a meeting.
bool IsMeeting(const CServerClientBaseGUI& session)
{
    const auto parameters = session.GetConnectParam();
    return parameters && parameters->GetConnectionMode() == klshared::kMeetingConnection;
}

// To the desktop process, no answer expected; false without a link.
bool SendToDesktopProcess(const klhelper::BCommand& command)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(klhelper::LogFormat(L"IKLWidgetBackmonitor: no IPC link, command %1% not "
                                          L"sent to the desktop process") %
                          static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelWarning);
        return false;
    }
    endpoint->SendCommand(command, IKLWidgetBackmonitor::kDesktopProcessMask);
    return true;
}

// Having a link is not enough: the peer types are a bit mask, and a bit of the desktop process
// must be set in it.
bool IsDesktopProcessConnected()
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    return endpoint &&
           (endpoint->GetConnectedPeerTypes() & IKLWidgetBackmonitor::kDesktopProcessMask) != 0;
}

void AddByte(klhelper::BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

}  // namespace backmonitor_widget

void SetBackMonitorServices(BackMonitorServices services)
{
    std::lock_guard<std::mutex> lock(backmonitor_widget::g_backMonitorServicesMutex);
    backmonitor_widget::g_backMonitorServices = std::move(services);
}

// Returning a copy lets callers run the callbacks after the mutex is released. A callback may
// therefore call back into this pair of functions without deadlocking, and a caller keeps a
// consistent set even if another one is installed meanwhile.
BackMonitorServices GetBackMonitorServices()
{
    std::lock_guard<std::mutex> lock(backmonitor_widget::g_backMonitorServicesMutex);
    return backmonitor_widget::g_backMonitorServices;
}

IKLWidgetBackmonitor::IKLWidgetBackmonitor() : IKLWidget(kSessionKindUnset) {}

// The inner block releases the mutex before LocalDesktopChanged runs. An override that calls
// GetLocalDesktop takes the same non-recursive mutex and would deadlock if it were still held.
// ResetLocalDesktop keeps to the same order.
void IKLWidgetBackmonitor::SetLocalDesktop(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    {
        std::lock_guard<std::mutex> lock(m_localDesktopMutex);
        m_localDesktop = session;
    }
    LocalDesktopChanged();
}

void IKLWidgetBackmonitor::ResetLocalDesktop()
{
    {
        std::lock_guard<std::mutex> lock(m_localDesktopMutex);
        m_localDesktop.reset();
    }
    LocalDesktopChanged();
}

std::weak_ptr<CServerClientBaseGUI> IKLWidgetBackmonitor::GetLocalDesktop() const
{
    std::lock_guard<std::mutex> lock(m_localDesktopMutex);
    return m_localDesktop;
}

// Empty when the session has gone, when no lookup is installed, or when the lookup itself finds
// nothing.
std::shared_ptr<ILocalDesktop> IKLWidgetBackmonitor::GetLocalDesktopInterface() const
{
    const auto session = GetLocalDesktop().lock();
    const auto find = GetBackMonitorServices().localDesktop;
    return session && find ? find(session) : nullptr;
}

// Asks for a format report only for an incoming session that already knows its own screen. If the
// size or depth is still missing or zero there is nothing to report yet, and the method leaves the
// widget unchanged.
void IKLWidgetBackmonitor::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    if (!live || live->GetEndpointSide() != kSessionKindIncoming)
    {
        return;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    if (!live->GetOwnScreen(width, height, depth) || width == 0 || height == 0 || depth == 0)
    {
        return;
    }
    // The widget passes itself as a shared pointer, which also keeps it alive for the length of
    // the report.
    const auto self = std::dynamic_pointer_cast<IKLWidgetBackmonitor>(GetSelfWeak().lock());
    if (const auto report = GetBackMonitorServices().reportDesktopFormat; report && self)
    {
        report(live, self);
    }
}

void IKLWidgetBackmonitor::OnNewDesktopBuffer(std::uint32_t width, std::uint32_t height,
                                              std::uint32_t bitsPerPixel,
                                              const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    // A meeting session is adopted only while no live session is shown. If meetings A and B both
    // deliver buffers and A came first, B's buffers are ignored until A is destroyed or reset; B's
    // next buffer then makes it the shown one.
    if (live && !GetLocalDesktop().lock() && backmonitor_widget::IsMeeting(*live))
    {
        SetLocalDesktop(session);
    }
    const auto shown = GetLocalDesktop().lock();
    if (live && shown == live)
    {
        // The format goes first because CKLWidgetBackmonitorMac builds the full rectangle of
        // InvalidateAll from the format its mediator holds. The last argument is false, so that no
        // picture-size request is sent from here.
        DesktopFormatChanged(width, height, bitsPerPixel, true, false);
        InvalidateAll();
    }
}

// The side of the shown session decides the route. For an incoming session every state is
// forwarded to the desktop process as a number. For any other side only kSharingStartOrResume has
// an effect, which is to nominate the own participant as presenter; other states are ignored
// without a log entry.
void IKLWidgetBackmonitor::SetScreenSharingState(int state)
{
    const auto session = GetLocalDesktop().lock();
    if (!session)
    {
        klhelper::Log(
            L"IKLWidgetBackmonitor: no local desktop, the screen sharing state is "
            L"not changed",
            klhelper::LogLevelWarning);
        return;
    }
    if (session->GetEndpointSide() == kSessionKindIncoming)
    {
        klhelper::BCommand command(backmonitor_widget::kDesktopSettingsType,
                                   backmonitor_widget::kDesktopClass, nullptr);
        command.AddParamUInt(klhelper::incomingservice::desktopsettings::kSharingState,
                             static_cast<std::uint32_t>(state));
        backmonitor_widget::SendToDesktopProcess(command);
        return;
    }
    if (state != kSharingStartOrResume)
    {
        return;
    }
    if (const auto nominate = GetBackMonitorServices().nominateOwnPresenter)
    {
        nominate(session);
        return;
    }
    klhelper::Log(
        L"IKLWidgetBackmonitor: the own participant cannot be nominated as presenter "
        L"here",
        klhelper::LogLevelWarning);
}

// The IDs are in a sorted set, so the session with the lowest one answers for all: with 7 and 12
// the settings of 7 are returned. If that session is not found, the result is a default record;
// the next ID is not tried.
klshared::TQualitySettingsStruct IKLWidgetBackmonitor::PullQualitySettings() const
{
    const std::set<int> ids = GetKLSessionIDs();
    const auto find = GetBackMonitorServices().findSession;
    if (ids.empty() || !find)
    {
        return {};
    }
    const auto session = find(static_cast<std::uint32_t>(*ids.begin()));
    return session ? session->GetQualitySettings() : klshared::TQualitySettingsStruct();
}

// Spreads one record in three steps: the full record to each of this widget's sessions that can be
// found, the quality mode alone through the socket-parameter callback, and selected fields to the
// desktop process. A missing callback skips its own step, and the others still run.
void IKLWidgetBackmonitor::PushQualitySettings(const klshared::TQualitySettingsStruct& settings)
{
    const BackMonitorServices services = GetBackMonitorServices();
    if (services.findSession)
    {
        for (const int id : GetKLSessionIDs())
        {
            if (const auto session = services.findSession(static_cast<std::uint32_t>(id)))
            {
                session->SetQualitySettings(settings);
            }
        }
    }
    if (services.setSocketParameterForAll)
    {
        services.setSocketParameterForAll(kQualityModeParameter,
                                          static_cast<std::int64_t>(settings.QualityMode));
    }
    // Tested before the command is built, so with no desktop process connected the method ends
    // quietly, without the warning that SendToDesktopProcess logs when there is no link.
    if (!backmonitor_widget::IsDesktopProcessConnected())
    {
        return;
    }
    // In this order; whether the video codec is used stays with the sessions.
    klhelper::BCommand command(backmonitor_widget::kDesktopSettingsType,
                               backmonitor_widget::kDesktopClass, nullptr);
    namespace desktopsettings = klhelper::incomingservice::desktopsettings;
    backmonitor_widget::AddByte(command, desktopsettings::kRemoveWallpaper,
                                settings.RemoveWallpaper);
    command.AddParamUInt(desktopsettings::kQualityMode, settings.QualityMode);
    command.AddParamUInt(desktopsettings::kColours, settings.Colors);
    command.AddParamUInt(desktopsettings::kCompression, settings.Compression);
    backmonitor_widget::AddByte(command, desktopsettings::kUseAeroGlass, settings.UseAeroGlass);
    backmonitor_widget::AddByte(command, desktopsettings::kDisableGuiAnimations,
                                settings.DisableGuiAnimations);
    backmonitor_widget::AddByte(command, desktopsettings::kUseHooks, settings.UseHooks);
    backmonitor_widget::SendToDesktopProcess(command);
}

}  // namespace klgui
