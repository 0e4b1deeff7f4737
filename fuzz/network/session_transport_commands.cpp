// What a partner sends on a session (transport commands) and what a local
// process sends for it (its session commands, in the link's command form)
// reach a session record's receiver and interface link; the router host of
// a forwarded connect request is read from its bytes; a partner's session
// commands reach the session-command receiver; a partner's meeting control
// and data-stream commands reach the pseudo-routable command handler. A session-mode payload
// that is taken must land in the route data unchanged, and the router host
// never runs past its field or holds a NUL.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/KLCommandReceiver.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/routing/CommandHandlerRouting.h"

namespace
{
void InstallQuietEnvironment()
{
    static const bool installed = []
    {
        klnetwork::SessionEnvironment environment;
        environment.sendToProcesses = [](klhelper::BCommand&, std::uint32_t, int, bool)
        { return true; };
        environment.dropQueuedCommands = [](int, std::uint32_t) {};
        environment.showMessageBox = [](const std::wstring&, const std::wstring&, int) {};
        environment.startDesktopProcess = [](std::uint32_t) { return 501; };
        environment.setRemoteSessionFlag = [](int, std::uint32_t) {};
        environment.isDesktopConnected = [](int) { return false; };
        environment.consoleUser = [] { return -1; };
        environment.settings = [] { return std::shared_ptr<klhelper::ISettings>(); };
        environment.onlineProxy = []() -> std::optional<std::optional<klhelper::ProxyOptions>>
        { return std::nullopt; };
        environment.routerPort = [](int) { return std::uint16_t(0); };
        environment.timers = [](std::chrono::milliseconds, std::function<void()>)
        { return std::shared_ptr<void>(); };
        klnetwork::SetSessionEnvironment(std::move(environment));
        return true;
    }();
    (void)installed;
}

const std::uint16_t kTypes[] = {klhelper::CMD_SESSIONMODE,   klhelper::CMD_PARTNERRECONNECT,
                                klhelper::CMD_DATA2,         klhelper::CMD_MEETING_AUTHENTICATION,
                                klhelper::CMD_DATA_DIRECTED, klhelper::CMD_IDENTIFY,
                                klhelper::CMD_DATA3};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    InstallQuietEnvironment();
    using klfuzz::Require;
    if (size == 0)
    {
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::uint8_t* payload = data + 1;
    const auto length = static_cast<std::uint32_t>(size - 1);

    const std::string host =
        klnetwork::RouterHostOfRequest(klhelper::ByteArrayTuple::Copy(payload, length));
    Require(host.size() <= 35 && host.find('\0') == std::string::npos);

    auto& registry = klnetwork::KLSessionInformationManager::GetInstance();
    {
        const auto session = registry.CreateSession(0);
        session->osSession = 501;
        if (selector & 0x80)
        {
            // A local process's command for the session, by class.
            klhelper::BCommand command;
            if (command.Parse(payload, static_cast<std::int32_t>(length)) > 0)
            {
                const std::uint8_t classes[] = {2, 4, 6, 8, 12};
                if (selector & 0x40)
                {
                    // A partner's session command (the confirmation watcher
                    // reads its questions).
                    session->setup->klCommandReceiver->ReceivedCommand(command);
                }
                else
                {
                    session->setup->ipcHandler->HandleIpcCommand(classes[selector % 5], command);
                }
            }
        }
        else if (selector & 0x40)
        {
            // Through the local meeting router or past it.
            if (selector & 0x02)
            {
                session->setup->pseudoRoutableCmdHandler->StartPseudoRouter();
            }
            const std::uint16_t type =
                (selector & 0x01) ? klhelper::CMD_DATA_STREAM : klhelper::CMD_MEETING_CONTROL;
            session->setup->commandReceiver->ReceiveCCommand(
                klhelper::CCommand(type, payload, length));
        }
        else
        {
            const std::uint16_t type = kTypes[selector % (sizeof(kTypes) / sizeof(kTypes[0]))];
            session->setup->routeData.fill(0xA5);
            session->setup->commandReceiver->ReceiveCCommand(
                klhelper::CCommand(type, payload, length));
            if (type == klhelper::CMD_SESSIONMODE && (length == 20 || length >= 28))
            {
                const std::size_t used = std::min<std::size_t>(length, 28);
                Require(std::memcmp(session->setup->routeData.data(), payload, used) == 0);
            }
        }
    }
    registry.Shutdown();
    return 0;
}
