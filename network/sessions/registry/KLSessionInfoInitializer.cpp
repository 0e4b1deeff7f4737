#include "network/sessions/registry/KLSessionInfoInitializer.h"

#include "network/meeting/DirectionControl.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/MeetingCommandSender.h"
#include "network/meeting/MeetingRouterAuthentication.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/meeting/streams/StreamManagerAsio.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/datapath/LegacyDataCmdReceiver.h"
#include "network/sessions/datapath/LegacyDataCmdSender.h"
#include "network/sessions/datapath/PacketTracer.h"
#include "network/sessions/datapath/StreamedDataCmdSender.h"
#include "network/sessions/guard/AskConfirmationWatcher.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/BandwidthTest.h"
#include "network/sessions/members/CCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/members/KLCommandReceiver.h"
#include "network/sessions/members/KLConsoleHandler.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/members/RSCommandReceiver.h"
#include "network/sessions/members/SessionStatistics.h"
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
    if (!setup.statistics)
    {
        setup.statistics = std::make_shared<SessionStatisticsOSX>(session);
    }
    setup.sessionControl = std::make_shared<SessionControlOSX>(session);
    CreateIfMissing(session, setup.commandSender);
    if (!setup.packetTracer)
    {
        setup.packetTracer = std::make_shared<PacketTracerImpl>();
    }
    CreateIfMissing(session, setup.legacyDataSender);
    if (!setup.streamedDataSender)
    {
        setup.streamedDataSender = std::make_shared<StreamedDataCmdSender>(session);
    }
    setup.currentDataSender.exchange(setup.legacyDataSender.get());
    CreateIfMissing(session, setup.rsCommandSender);
    CreateIfMissing(session, setup.klCommandSender);
    CreateIfMissing(session, setup.meetingCommandSender);
    CreateIfMissing(session, setup.commandReceiver);
    CreateIfMissing(session, setup.legacyDataReceiver);
    CreateIfMissing(session, setup.meetingCommandReceiver);
    CreateIfMissing(session, setup.klCommandReceiver);
    CreateIfMissing(session, setup.rsCommandReceiver);
    CreateIfMissing(session, setup.askConfirmationWatcher);
    CreateIfMissing(session, setup.carrierControl);
    CreateIfMissing(session, setup.localConnectionGuard);
    CreateIfMissing(session, setup.ipcHandler);
    CreateIfMissing(session, setup.meetingRouterAuthentication);
    CreateIfMissing(session, setup.pseudoRoutableCmdHandler);
    if (!setup.streamManager)
    {
        setup.streamManager = std::make_shared<StreamManagerAsio>(session);
    }
    CreateIfMissing(session, setup.consoleHandler);
    CreateIfMissing(session, setup.bandwidthTest);
    CreateIfMissing(session, session.participantManager);
    CreateIfMissing(session, setup.directionControl);
    // The members in record order, for their hooks.
    setup.members = {setup.statistics,
                     setup.commandSender,
                     setup.legacyDataSender,
                     setup.streamedDataSender,
                     setup.rsCommandSender,
                     setup.klCommandSender,
                     setup.meetingCommandSender,
                     setup.commandReceiver,
                     setup.legacyDataReceiver,
                     setup.meetingCommandReceiver,
                     setup.klCommandReceiver,
                     setup.rsCommandReceiver,
                     setup.askConfirmationWatcher,
                     setup.carrierControl,
                     setup.localConnectionGuard,
                     setup.sessionControl,
                     setup.ipcHandler,
                     setup.meetingRouterAuthentication,
                     setup.pseudoRoutableCmdHandler,
                     setup.streamManager,
                     setup.consoleHandler,
                     setup.bandwidthTest,
                     session.participantManager,
                     setup.directionControl};

    // The views through which the secure channel reaches the same members.
    session.commandSender = setup.commandSender;
    session.sessionControl = setup.sessionControl;
    session.ipcHandler = setup.ipcHandler;
    session.pseudoRouter = setup.pseudoRoutableCmdHandler;
    session.legacyDataReceiver = setup.legacyDataReceiver;
    session.directionControl = setup.directionControl;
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
