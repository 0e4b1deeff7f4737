#include "ipc/desktop/SharedDesktop.h"

#include <cstdlib>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "ipc/desktop/DisplayInput.h"
#include "ipc/desktop/DisplayScreenSource.h"
#include "ipc/desktop/HiddenWindows.h"

namespace klshared
{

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
            return L"the pattern screen: this desktop is a Wayland session, which cannot be "
                   L"shared yet";
        case Kind::NoDisplay:
            return L"the pattern screen: this machine has no display";
    }
    return std::wstring();
}

std::wstring SharedDesktop::RefusalText() const
{
    return m_kind == Kind::Wayland ? L"This desktop (Wayland) cannot be shared yet." : L"";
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
        case Kind::NoDisplay:
            break;
    }
    return L"Test pattern, not the desktop (this computer has no display)";
}

SharedDesktop::Devices SharedDesktop::Open() const
{
    if (m_kind != Kind::Display)
    {
        return {};
    }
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

}  // namespace klshared
