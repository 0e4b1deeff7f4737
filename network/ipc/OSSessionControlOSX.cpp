#include "network/ipc/OSSessionControlOSX.h"

#include "core/logging/Logging.h"
#include "core/system/SharedKeyNames.h"
#include "core/wire/BCommand.h"
#include "core/wire/IpcLinkVocabulary.h"
#include "network/NetworkStartup.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/CTerminalServer.h"
#include "settings/classes/MachineSettings.h"

namespace klnetwork
{

using klhelper::Log;
using klhelper::LogFormat;

OSSessionControlOSX::OSSessionControlOSX() : OSSessionControlOSX(Sources{}) {}

OSSessionControlOSX::OSSessionControlOSX(Sources sources) : m_sources(std::move(sources))
{
    if (!m_sources.settings)
    {
        m_sources.settings = GetNetworkMachineSettings;
    }
    if (!m_sources.terminalServer)
    {
        m_sources.terminalServer = GetTerminalServer;
    }
    if (!m_sources.ipcServer)
    {
        m_sources.ipcServer = GetInterProcessNetwork;
    }
}

void OSSessionControlOSX::LastKLSessionTerminated()
{
    Log(L"OSSessionControlOSX::LastKLSessionTerminated --> SendLockScreenToDesktop",
        klhelper::LogLevelInfo);
    SendLockScreenToDesktop();
}

void OSSessionControlOSX::SendLockScreenToDesktop()
{
    const std::shared_ptr<MachineSettings> settings = m_sources.settings();
    if (!settings)
    {
        Log(L"OSSessionControlOSX::SendLockScreenToDesktop: Can't lock screen because "
            L"g_MachineSettings is already destroyed!",
            klhelper::LogLevelError);
        return;
    }
    if (!settings->GetBool(klhelper::SharedSettingKeys::AutoLockOnSessionEnd))
    {
        return;
    }
    const std::shared_ptr<CTerminalServer> terminalServer = m_sources.terminalServer();
    const int console = terminalServer ? terminalServer->GetConsoleSession() : -1;
    if (console == 0)
    {
        Log(L"OSSessionControlOSX::SendLockScreenToDesktop: Can't lock root session!",
            klhelper::LogLevelInfo);
        settings->SetProperty(klhelper::SharedSettingKeys::AutoLockOnSessionEnd, false, false,
                              klhelper::ChangedByLogic);
        return;
    }
    Log(LogFormat(L"OSSessionControlOSX::SendLockScreenToDesktop in session %1%") % console,
        klhelper::LogLevelInfo);
    const std::shared_ptr<CInterProcessNetwork> server = m_sources.ipcServer();
    if (!server)
    {
        // The screen the user asked to lock stays open: say so.
        Log(L"OSSessionControlOSX::SendLockScreenToDesktop: no IPC server, the screen is not "
            L"locked",
            klhelper::LogLevelWarning);
        return;
    }
    // An unknown console session (-1) addresses the desktop process of every
    // OS session.
    klhelper::BCommand lock(klhelper::ipclink::Control_LockScreen, klhelper::ipclink::ClassControl,
                            nullptr);
    server->SendToProcesses(lock, klhelper::ipclink::ProcessTypeDesktop, console, true);
}

}  // namespace klnetwork
