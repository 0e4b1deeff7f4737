#include "network/sessions/registry/KLSessionInfoInitializer.h"

#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/guard/AskConfirmationWatcher.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/BandwidthTest.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/KLConsoleHandler.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
template <typename Member>
void CreateIfMissing(KLSessionInformation& session, std::shared_ptr<Member>& slot)
{
    if (!slot)
    {
        slot = std::make_shared<Member>(session);
    }
}
}  // namespace

void KLSessionInfoInitializer::Initialize(KLSessionInformation& session)
{
    if (!session.setup)
    {
        session.setup = std::make_shared<SessionSetup>();
    }
    SessionSetup& setup = *session.setup;
    setup.sessionControl = std::make_shared<SessionControlOSX>(session);
    CreateIfMissing(session, setup.commandSender);
    if (!setup.legacyDataSender)
    {
        setup.legacyDataSender = std::make_shared<DataCmdSender>();
    }
    if (!setup.streamedDataSender)
    {
        setup.streamedDataSender = std::make_shared<DataCmdSender>();
    }
    setup.currentDataSender.exchange(setup.legacyDataSender.get());
    CreateIfMissing(session, setup.rsCommandSender);
    CreateIfMissing(session, setup.klCommandSender);
    CreateIfMissing(session, setup.commandReceiver);
    CreateIfMissing(session, setup.klCommandReceiver);
    CreateIfMissing(session, setup.askConfirmationWatcher);
    CreateIfMissing(session, setup.localConnectionGuard);
    CreateIfMissing(session, setup.ipcHandler);
    CreateIfMissing(session, setup.consoleHandler);
    CreateIfMissing(session, setup.bandwidthTest);
    // The members in record order, for their hooks.
    setup.members = {
        setup.commandSender,        setup.rsCommandSender,   setup.klCommandSender,
        setup.commandReceiver,      setup.klCommandReceiver, setup.askConfirmationWatcher,
        setup.localConnectionGuard, setup.sessionControl,    setup.ipcHandler,
        setup.consoleHandler,       setup.bandwidthTest};

    // The views through which the secure channel reaches the same members.
    session.commandSender = setup.commandSender;
    session.sessionControl = setup.sessionControl;
    session.ipcHandler = setup.ipcHandler;
    if (!session.meetingAuthenticationSender)
    {
        session.meetingAuthenticationSender =
            std::make_shared<MeetingAuthenticationSender>(setup.commandSender);
    }
}

void KLSessionInfoInitializer::NotifySessionStart(KLSessionInformation& session)
{
    for (const auto& member : session.setup->members)
    {
        member->OnSessionCreated();
    }
}

void KLSessionInfoInitializer::NotifySessionEnd(KLSessionInformation& session)
{
    for (const auto& member : session.setup->members)
    {
        member->OnSessionEnded();
    }
}

}  // namespace klnetwork
