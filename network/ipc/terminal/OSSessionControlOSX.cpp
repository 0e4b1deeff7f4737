#include "network/ipc/terminal/OSSessionControlOSX.h"

#include "core/logging/Logging.h"
#include "core/system/SharedKeyNames.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/NetworkStartup.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "settings/classes/MachineSettings.h"

namespace klnetwork
{

using klhelper::Log;
using klhelper::LogFormat;

namespace
{
constexpr std::uint8_t kOscRemoteControl = 1;
constexpr int kOscSwitchCloseReason = 8;

KLSessionInformationManager& Registry()
{
    return KLSessionInformationManager::GetInstance();
}

// Closes the sessions of the OS session `osSession` that `which` picks, each
// logged under `caller`; whether any was. -1 stands for no OS session here,
// not for all of them.
template <typename Which>
bool CloseSessions(const wchar_t* caller, int osSession, int reason, Which which)
{
    if (osSession < 0)
    {
        return false;
    }
    bool closed = false;
    for (const auto& session : Registry().GetSessions(osSession))
    {
        if (!which(*session))
        {
            continue;
        }
        Log(LogFormat(L"SessionInformationManager[%1%]::%2%(): terminating KLSession %3% in "
                      L"WindowsSession %4% isOutgoing: %5% with reason %6%") %
                session->setup->transportNumber % caller % session->sessionID % osSession %
                (session->setup->initiator ? 1 : 0) % reason,
            klhelper::LogLevelInfo);
        session->setup->sessionControl->CloseSession(reason);
        closed = true;
    }
    return closed;
}
}  // namespace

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

void OSSessionControlOSX::TerminateWindowsSession(int osSession, int reason)
{
    CloseSessions(L"TerminateWindowsSession", osSession, reason,
                  [](const KLSessionInformation&) { return true; });
}

bool OSSessionControlOSX::TerminateSharedSessions(int osSession, int reason)
{
    return CloseSessions(L"TerminateSharedSessions", osSession, reason,
                         [](const KLSessionInformation& session)
                         { return session.interfaceTarget == IPCHandler::kMaskDesktop; });
}

bool OSSessionControlOSX::SwitchDesktopSession(int targetOSSession, bool closeOthers)
{
    bool moved = false;
    for (const auto& session : Registry().GetSessions(-1))
    {
        if (session->osSession == targetOSSession)
        {
            continue;
        }
        const bool sharedRemoteControl = session->interfaceTarget == IPCHandler::kMaskDesktop &&
                                         session->connectionMode == kOscRemoteControl;
        if (!sharedRemoteControl && !closeOthers)
        {
            continue;
        }
        Log(LogFormat(L"SessionInformationManager[%1%]::SwitchDesktopSession(): %2%->%3%, "
                      L"mode=%4% %5%") %
                session->setup->transportNumber % session->osSession % targetOSSession %
                static_cast<int>(session->connectionMode) %
                (sharedRemoteControl ? L"switched" : L"terminated"),
            klhelper::LogLevelInfo);
        if (sharedRemoteControl)
        {
            // The guard's registration moves with the session.
            if (session->setup->localConnectionGuard)
            {
                session->setup->localConnectionGuard->MoveIncomingRemoteControl(targetOSSession);
            }
            else
            {
                session->setup->sessionControl->ChangeOSSession(targetOSSession);
            }
            moved = true;
        }
        else
        {
            session->setup->sessionControl->CloseSession(kOscSwitchCloseReason);
        }
    }
    return moved;
}

void OSSessionControlOSX::RemoveSubscriberProcessesInOSSession(std::uint32_t processMask,
                                                               int osSession)
{
    if (osSession < 0)
    {
        return;
    }
    for (const auto& session : Registry().GetSessions(osSession))
    {
        session->setup->sessionControl->RemoveSubscriberProcesses(processMask);
    }
}

void OSSessionControlOSX::UpdateDesktopSessionFlag(int osSession, std::uint32_t value)
{
    for (const auto& session : Registry().GetSessions(osSession))
    {
        if (session->interfaceTarget == IPCHandler::kMaskDesktop &&
            KLSessionInformationManager::IsSessionConnected(*session))
        {
            return;
        }
    }
    const std::shared_ptr<CInterProcessNetwork> server = m_sources.ipcServer();
    if (!server)
    {
        Log(LogFormat(L"OSSessionControlOSX::UpdateDesktopSessionFlag: no IPC server, the "
                      L"processes of session %1% are not told") %
                osSession,
            klhelper::LogLevelWarning);
        return;
    }
    server->SetProcessSessionActive(osSession, klhelper::ipclink::ProcessTypeDesktop, value != 0);
    server->SetProcessSessionActive(osSession, klhelper::ipclink::ProcessTypeInterface, value != 0);
    // The desktop-session update: with no shared session left, the desktop
    // process of the OS session ends.
    klhelper::BCommand update(klhelper::ipclink::Control_TerminateProcess,
                              klhelper::ipclink::ClassControl, nullptr);
    server->SendToProcesses(update, klhelper::ipclink::ProcessTypeDesktop, osSession, true);
}

bool OSSessionControlOSX::HasOpenSession(int osSession)
{
    return Registry().HasOpenSession(osSession);
}

}  // namespace klnetwork
