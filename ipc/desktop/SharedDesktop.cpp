#include "ipc/desktop/SharedDesktop.h"

#include <cstdlib>
#include <stdexcept>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "ipc/desktop/input/DisplayInput.h"
#include "ipc/desktop/input/WaylandInput.h"
#include "ipc/desktop/screen/DisplayScreenSource.h"
#include "ipc/desktop/screen/HiddenWindows.h"
#include "ipc/desktop/screen/WaylandScreenSource.h"
#include "platform/desktop/wayland/OpenRemoteDesktop.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/store/ISettings.h"

namespace klshared
{
namespace
{
// The portal's token for the person's choice to be remembered.
constexpr const wchar_t* kRestoreTokenKey = klgui::UserSettingsGUIKeys::WaylandRestoreToken;
}  // namespace

SharedDesktop SharedDesktop::Choose(bool standIn)
{
    return Choose(standIn, klplatform::DisplayFindingInputs::OfThisProcess());
}

SharedDesktop SharedDesktop::Choose(bool standIn, const klplatform::DisplayFindingInputs& inputs)
{
    SharedDesktop desktop;
    desktop.m_hidden = std::make_shared<HiddenWindows>();
    if (standIn)
    {
        desktop.m_kind = Kind::Pattern;
        return desktop;
    }
    const klplatform::SharedDisplay found = klplatform::FindSharedDisplay(inputs);
    switch (found.kind)
    {
        case klplatform::SharedDisplay::Kind::X11:
            desktop.m_kind = Kind::Display;
            desktop.m_display = found.display;
            if (!found.authority.empty())
            {
                // The connections of this process's sessions authenticate
                // with the console session's cookie.
                setenv("XAUTHORITY", found.authority.c_str(), 1);
            }
            break;
        case klplatform::SharedDisplay::Kind::Wayland:
            desktop.m_kind = Kind::Wayland;
            desktop.m_unshareable =
                klplatform::WhyNoRemoteDesktop(klplatform::RemoteDesktopSourceOfThisProcess());
            if (!desktop.m_unshareable.empty())
            {
                klhelper::Log(klhelper::LogFormat(L"Desktop process: the Wayland desktop cannot "
                                                  L"be shared: %1%") %
                                  klhelper::Utf8ToWString(desktop.m_unshareable),
                              klhelper::LogLevelWarning);
            }
            break;
        case klplatform::SharedDisplay::Kind::Nothing:
            desktop.m_kind = Kind::NoDisplay;
            break;
    }
    return desktop;
}

std::wstring SharedDesktop::Describe() const
{
    switch (m_kind)
    {
        case Kind::Display:
            return L"the X display " + klhelper::Utf8ToWString(m_display);
        case Kind::Pattern:
            return L"the pattern screen (DesktopStandIn is set)";
        case Kind::Wayland:
            return klplatform::RemoteDesktopSourceOfThisProcess() ==
                           klplatform::RemoteDesktopSource::Compositor
                       ? L"the Wayland desktop through the compositor's remote desktop"
                       : L"the Wayland desktop through the desktop portal";
        case Kind::NoDisplay:
            return L"the pattern screen: this machine has no display";
    }
    return std::wstring();
}

std::wstring SharedDesktop::RefusalText() const
{
    if (m_kind != Kind::Wayland || m_unshareable.empty())
    {
        return L"";
    }
    return L"This desktop (Wayland) offers no remote desktop to share.";
}

std::wstring SharedDesktop::PatternScreenText() const
{
    switch (m_kind)
    {
        case Kind::Pattern:
            return L"Test pattern, not the desktop (the setting DesktopStandIn is on)";
        case Kind::Display:
            return L"Test pattern, not the desktop (the X display " +
                   klhelper::Utf8ToWString(m_display) + L" cannot be opened)";
        case Kind::Wayland:
            return L"Test pattern, not the desktop (the Wayland desktop cannot be shared now)";
        case Kind::NoDisplay:
            break;
    }
    return L"Test pattern, not the desktop (this computer has no display)";
}

SharedDesktop::Devices SharedDesktop::Open(klhelper::ISettings* settings,
                                           const std::function<bool()>& abandoned) const
{
    switch (m_kind)
    {
        case Kind::Display:
            return OpenDisplay();
        case Kind::Wayland:
            return OpenWayland(settings, abandoned);
        case Kind::Pattern:
        case Kind::NoDisplay:
            break;
    }
    return {};
}

SharedDesktop::Devices SharedDesktop::OpenDisplay() const
{
    try
    {
        Devices devices;
        devices.screen = std::make_shared<DisplayScreenSource>(m_display, m_hidden);
        devices.input = std::make_shared<DisplayInput>(m_display);
        return devices;
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(klhelper::LogFormat(L"Desktop process: %1% cannot be shared, the "
                                                   L"partner sees the pattern screen") %
                                   Describe(),
                               error);
        return {};
    }
}

SharedDesktop::Devices SharedDesktop::OpenWayland(klhelper::ISettings* settings,
                                                  const std::function<bool()>& abandoned) const
{
    const klplatform::RemoteDesktopSource source = klplatform::RemoteDesktopSourceOfThisProcess();
    try
    {
        std::shared_ptr<klplatform::RemoteDesktopSession> session;
        try
        {
            std::string token = settings != nullptr
                                    ? klhelper::WStringToUtf8(settings->GetString(kRestoreTokenKey))
                                    : std::string();
            session = klplatform::OpenRemoteDesktop(source, &token, abandoned);
            if (settings != nullptr && source == klplatform::RemoteDesktopSource::Portal)
            {
                // A start without the person's choice to be remembered spent
                // the token it was given.
                settings->SetProperty(kRestoreTokenKey, klhelper::Utf8ToWString(token), false,
                                      klhelper::ChangedByLogic);
            }
        }
        catch (const klplatform::PortalRefusal& refusal)
        {
            klhelper::Log(klhelper::LogFormat(L"Desktop process: %1% is not shared: %2%") %
                              Describe() % klhelper::Utf8ToWString(refusal.what()),
                          klhelper::LogLevelWarning);
            Devices refused;
            refused.patternScreen =
                refusal.Answered()
                    ? L"Test pattern, not the desktop (the person at this desktop did not allow "
                      L"sharing it)"
                    : L"Test pattern, not the desktop (nobody at this desktop answered whether "
                      L"to share it)";
            return refused;
        }
        catch (const std::runtime_error& error)
        {
            throw klhelper::CException(std::string(error.what()));
        }
        Devices devices;
        devices.screen = std::make_shared<WaylandScreenSource>(session);
        devices.input = std::make_shared<WaylandInput>(session);
        return devices;
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(klhelper::LogFormat(L"Desktop process: %1% cannot be shared, the "
                                                   L"partner sees the pattern screen") %
                                   Describe(),
                               error);
        return {};
    }
}

}  // namespace klshared
