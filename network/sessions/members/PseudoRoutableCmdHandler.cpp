#include "network/sessions/members/PseudoRoutableCmdHandler.h"

#include <atomic>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/CPersistentParticipantManager.h"
#include "network/meeting/CPseudoRouter.h"
#include "network/meeting/CStreamManager.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/statistics/ConnectionStatisticsReporter.h"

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
}  // namespace

PseudoRoutableCmdHandler::PseudoRoutableCmdHandler(KLSessionInformation& session)
    : KLSessionInformationMember(session),
      m_router(std::make_shared<CPseudoRouter>(
          session.sessionID,
          [this](const klhelper::CCommand& command) { ForwardCCommandToLocal(command); },
          [this](const klhelper::CCommand& command, Completion sent, Completion acknowledged)
          { SendCCommandDirect(command, std::move(sent), std::move(acknowledged)); }))
{
}

PseudoRoutableCmdHandler::~PseudoRoutableCmdHandler() = default;

std::shared_ptr<CPseudoRouter> PseudoRoutableCmdHandler::GetPseudoRouter() const
{
    return std::atomic_load(&m_router);
}

void PseudoRoutableCmdHandler::ReceiveCCommand(const klhelper::CCommand& command)
{
    const auto router = GetPseudoRouter();
    if (router && router->IsActive())
    {
        router->RoutePartnerCommand(command);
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
        router->RouteLocalCommand(command, std::move(sent), std::move(acknowledged));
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
    }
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
    std::atomic_exchange(&m_router, std::shared_ptr<CPseudoRouter>());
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
    const auto control = router ? router->GetMeetingControl() : nullptr;
    if (meetingID == 0 || sessionNumber == 0 || !control || control->HasEnded())
    {
        return;
    }
    control->CloseAllParticipants();
    ConnectionStatisticsReporter::MeetingReport report;
    report.meetingID = meetingID;
    report.sessionNumber = sessionNumber;
    const auto figures = control->GetFigures();
    report.firstCounter = figures.firstCounter;
    report.secondCounter = figures.secondCounter;
    report.lastValue = figures.lastValue;
    report.participants = control->WriteParticipantRecords();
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
