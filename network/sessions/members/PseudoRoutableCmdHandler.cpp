#include "network/sessions/members/PseudoRoutableCmdHandler.h"

#include <atomic>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/CPseudoRouter.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/statistics/ConnectionStatisticsReporter.h"
#include "transport/base/AsioLibError.h"
#include "transport/base/PostCompletion.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
// Role bits that make this side the meeting's host: the router then runs
// in host mode.
constexpr std::uint32_t kPrhRoleMask = 0x13;
constexpr std::uint32_t kPrhHostRoles = 0x03;
constexpr int kPrhModeHost = 2;
constexpr int kPrhModeParticipant = 1;
// The carrier to the router server, which takes a meeting handed over.
constexpr std::uint32_t kPrhRouterCarrier = 1;
}  // namespace

PseudoRoutableCmdHandler::PseudoRoutableCmdHandler(KLSessionInformation& session)
    : KLSessionInformationMember(session),
      m_router(std::make_shared<CPseudoRouter>(
          session.sessionID,
          // The router delivers later, on the I/O worker: only to a session
          // that still lives, which the delivery keeps alive while it runs.
          [this, owner = session.weak_from_this(),
           shared = !session.weak_from_this().expired()](const klhelper::CCommand& command)
          {
              const auto alive = owner.lock();
              if (alive || !shared)
              {
                  ForwardCCommandToLocal(command);
              }
          },
          [this](const klhelper::CCommand& command, Completion sent, Completion acknowledged)
          { SendCCommandDirect(command, std::move(sent), std::move(acknowledged)); },
          [this](std::uint32_t reason)
          {
              const auto& setup = GetSession().setup;
              if (setup && setup->sessionControl)
              {
                  setup->sessionControl->CloseSession(static_cast<int>(reason));
              }
          },
          [this]
          {
              const auto& setup = GetSession().setup;
              return setup && setup->carrierControl ? setup->carrierControl->DescribeCarriers()
                                                    : std::wstring();
          },
          [this](std::function<void(bool)> switched)
          { return PinRouterCarrier(std::move(switched)); }))
{
}

PseudoRoutableCmdHandler::~PseudoRoutableCmdHandler()
{
    // The router's deliveries to this side call into this handler.
    if (const auto router = GetPseudoRouter())
    {
        router->Close();
    }
}

std::shared_ptr<CPseudoRouter> PseudoRoutableCmdHandler::GetPseudoRouter() const
{
    return std::atomic_load(&m_router);
}

void PseudoRoutableCmdHandler::ReceiveCCommand(const klhelper::CCommand& command)
{
    const auto router = GetPseudoRouter();
    if (router && router->IsActive())
    {
        router->ReceiveFromRemote(command);
        return;
    }
    ForwardCCommandToLocal(command);
}

void PseudoRoutableCmdHandler::ForwardCCommandToLocal(const klhelper::CCommand& command)
{
    KLSessionInformation& session = GetSession();
    SessionSetup* const setup = session.setup.get();
    switch (command.GetCommandType())
    {
        case klhelper::CMD_DATA_STREAM:
            if (setup && setup->streamManager)
            {
                setup->streamManager->ReceivedDataStream(command);
            }
            return;
        case klhelper::CMD_MEETING_CONTROL:
        {
            klhelper::BCommand record;
            const auto length = static_cast<std::int32_t>(command.GetLength());
            // Bytes behind the record mean a payload of another form: none
            // of it is taken. The parse answers 0 for what is no record at
            // all, an empty payload among them.
            const std::int32_t consumed = record.Parse(command.GetData(), length);
            if (consumed == 0 || consumed != length)
            {
                klhelper::Log(klhelper::LogFormat(L"PseudoRoutableCmdHandler[%1%]::"
                                                  L"ForwardCCommandToLocal(): deserialize "
                                                  L"failed!") %
                                  session.sessionID,
                              klhelper::LogLevelError);
                return;
            }
            if (setup && setup->meetingCommandReceiver)
            {
                setup->meetingCommandReceiver->ReceivedCommand(record);
            }
            return;
        }
        default:
            return;
    }
}

void PseudoRoutableCmdHandler::SendCCommand(const klhelper::CCommand& command, Completion sent,
                                            Completion acknowledged)
{
    const auto router = GetPseudoRouter();
    if (router && router->IsActive())
    {
        router->SendFromLocal(command, std::move(sent), std::move(acknowledged));
        return;
    }
    SendCCommandDirect(command, std::move(sent), std::move(acknowledged));
}

void PseudoRoutableCmdHandler::SendCCommandDirect(const klhelper::CCommand& command,
                                                  Completion sent, Completion acknowledged)
{
    const auto& setup = GetSession().setup;
    if (setup && setup->commandSender)
    {
        setup->commandSender->SendCommand(command, std::move(sent), std::move(acknowledged),
                                          kSessionPriority);
        return;
    }
    const auto failed = klasiolib::error::make_error_code(klasiolib::error::no_gateway_session);
    klasiolib::PostCompletion(std::move(sent), failed);
    klasiolib::PostCompletion(std::move(acknowledged), failed);
}

bool PseudoRoutableCmdHandler::PinRouterCarrier(std::function<void(bool)> switched)
{
    const auto& setup = GetSession().setup;
    const auto remote = setup ? setup->remoteSession.lock() : nullptr;
    if (!remote)
    {
        return false;
    }
    // From now on the session stays on the router's carrier: the router
    // takes the meeting's packets there.
    remote->SetAllowedCarrierType(kPrhRouterCarrier);
    if (!setup->carrierControl ||
        setup->carrierControl->GetCurrentCarrierType() == kPrhRouterCarrier)
    {
        return false;
    }
    // The switch completes later: only for a session that still lives.
    const auto owner = GetSession().weak_from_this();
    remote->SwitchToDefaultCarrier(
        [owner, shared = !owner.expired(), switched = std::move(switched)](bool succeeded)
        {
            const auto alive = owner.lock();
            if (alive || !shared)
            {
                switched(succeeded);
            }
        });
    return true;
}

void PseudoRoutableCmdHandler::StartPseudoRouter()
{
    KLSessionInformation& session = GetSession();
    const std::uint32_t roles =
        session.participantManager ? session.participantManager->GetRoleBits() : 0;
    const int mode = (roles & kPrhRoleMask) == kPrhHostRoles ? kPrhModeHost : kPrhModeParticipant;
    if (const auto router = GetPseudoRouter())
    {
        router->Start(session.ownID, mode);
    }
}

void PseudoRoutableCmdHandler::StopPseudoRouter()
{
    if (const auto router = std::atomic_exchange(&m_router, std::shared_ptr<CPseudoRouter>()))
    {
        // What the partner sent while the router held it back is this
        // side's; this side's own went out when it was sent.
        const std::vector<klhelper::CCommand> held = router->StopHolding();
        router->Close();
        for (const klhelper::CCommand& command : held)
        {
            ForwardCCommandToLocal(command);
        }
    }
    klhelper::Log(klhelper::LogFormat(L"PseudoRoutableCmdHandler[%1%]::StopPseudoRouter(): "
                                      L"PseudoRouter has been stopped") %
                      GetSession().sessionID,
                  klhelper::LogLevelInfo);
}

bool PseudoRoutableCmdHandler::IsPseudoRouterActive()
{
    const auto router = GetPseudoRouter();
    return router && router->IsActive();
}

void PseudoRoutableCmdHandler::OnSessionEnded()
{
    KLSessionInformation& session = GetSession();
    const auto& identifier = session.sessionIdentifier;
    const std::uint32_t meetingID =
        identifier.GetType() == klhelper::GenericSessionIdentifier::kMeetingLetter
            ? static_cast<std::uint32_t>(identifier.GetNumber())
            : 0;
    const std::uint32_t sessionNumber = session.setup ? session.setup->GetConnectionNumber() : 0;
    const auto router = GetPseudoRouter();
    const auto control = router ? router->GetPseudoRoutingSession() : nullptr;
    // A meeting handed over to a router server is that server's to report.
    if (meetingID == 0 || sessionNumber == 0 || !control ||
        control->GetMode() != klasiolib::ModeActive)
    {
        return;
    }
    control->RecordAllParticipantsLeft(true);
    ConnectionStatisticsReporter::MeetingReport report;
    report.meetingID = meetingID;
    report.sessionNumber = sessionNumber;
    report.firstCounter = control->GetMaxParticipantCount();
    report.secondCounter = control->GetSecondsToMaxParticipants();
    report.lastValue = control->GetMeetingKind();
    for (const auto& record : control->GetParticipantStatistics())
    {
        report.participants.push_back(klasiolib::SerializeParticipantStatistics(record));
    }
    const auto settings = GetSessionEnvironment().settings();
    if (!settings)
    {
        klhelper::Log(klhelper::LogFormat(L"PseudoRoutableCmdHandler[%1%]::OnSessionEnd(): no "
                                          L"settings, the meeting report is not sent") %
                          session.sessionID,
                      klhelper::LogLevelWarning);
        return;
    }
    ConnectionStatisticsReporter::SendMeetingReport(*settings, report);
}

}  // namespace klnetwork
