#include "network/sessions/members/KLCommandReceiver.h"

#include <chrono>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/ClassicFileTransferVocabulary.h"
#include "core/wire/session/ConnectionInformationFields.h"
#include "core/wire/session/LoginInfoFields.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
// A two-party session's partner: presenter and spectator.
constexpr std::uint32_t kKlrPartnerRoles = 3;
// The close reason of a meeting whose seat a partner took over.
constexpr int kKlrReasonSeatTakenOver = 11;

enum class KlrAction
{
    None,
    PartnerInformation,
    ClearRemoteLogoff,
    SetRemoteLogoff,
    SessionSettings,
    FileTransferGate,
};

enum class KlrMask
{
    Interface,
    Both,
    Default,
    DefaultAndInterface,
};

struct KlrRoute
{
    std::uint8_t first;
    std::uint8_t last;
    KlrAction action;
    KlrMask mask;
};

// Types not listed take the default mask and have no effect.
constexpr KlrRoute kKlrRoutes[] = {
    {6, 6, KlrAction::None, KlrMask::Interface},
    {7, 7, KlrAction::PartnerInformation, KlrMask::DefaultAndInterface},
    {11, 11, KlrAction::None, KlrMask::Interface},
    {15, 15, KlrAction::None, KlrMask::Interface},
    {23, 23, KlrAction::None, KlrMask::DefaultAndInterface},
    {28, 28, KlrAction::ClearRemoteLogoff, KlrMask::Interface},
    {29, 29, KlrAction::SetRemoteLogoff, KlrMask::Interface},
    {30, 30, KlrAction::ClearRemoteLogoff, KlrMask::Interface},
    {35, 35, KlrAction::None, KlrMask::Interface},
    {41, 48, KlrAction::None, KlrMask::Interface},
    {49, 49, KlrAction::SessionSettings, KlrMask::Default},
    {50, 50, KlrAction::None, KlrMask::Interface},
    {54, 54, KlrAction::None, KlrMask::Interface},
    {60, 63, KlrAction::None, KlrMask::Interface},
    {65, 66, KlrAction::None, KlrMask::Both},
    {70, 70, KlrAction::None, KlrMask::Interface},
    {73, 74, KlrAction::None, KlrMask::Interface},
    {81, 81, KlrAction::None, KlrMask::Interface},
    {84, 88, KlrAction::None, KlrMask::Interface},
    {200, 255, KlrAction::FileTransferGate, KlrMask::Interface},
};

constexpr std::uint32_t kKlrMaskInterface = 2;
constexpr std::uint32_t kKlrMaskBoth = 6;
constexpr std::uint8_t kKlrTypeFileTransferRefused = kldatatransceiver::classic::KLCmdFT_ReplyError;
// The refusal goes on the session's implicit stream of row 2.
constexpr std::uint32_t kKlrRefusalRouting = 2;
constexpr std::uint8_t kKlrClassSession = 4;

const KlrRoute* FindRoute(std::uint8_t type)
{
    for (const KlrRoute& route : kKlrRoutes)
    {
        if (type >= route.first && type <= route.last)
        {
            return &route;
        }
    }
    return nullptr;
}

std::uint32_t MaskOf(KlrMask mask, const KLSessionInformation& session)
{
    switch (mask)
    {
        case KlrMask::Interface:
            return kKlrMaskInterface;
        case KlrMask::Both:
            return kKlrMaskBoth;
        case KlrMask::DefaultAndInterface:
            return session.interfaceTarget | kKlrMaskInterface;
        case KlrMask::Default:
        default:
            return session.interfaceTarget;
    }
}

void TakeText(const klhelper::BCommand& command, std::uint8_t number, std::wstring& target)
{
    const auto text = command.GetParamString(number);
    if (text.first != 0)
    {
        target = text.second;
    }
}
}  // namespace

void KLCommandReceiver::DefaultHandler(klhelper::BCommand& command)
{
    SendToLocalProcesses(command, RouteCommand(command));
}

std::uint32_t KLCommandReceiver::RouteCommand(klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    const KlrRoute* const route = FindRoute(command.GetCommandType());
    if (!route)
    {
        return session.interfaceTarget;
    }
    switch (route->action)
    {
        case KlrAction::PartnerInformation:
            PartnerInformation(command);
            break;
        case KlrAction::ClearRemoteLogoff:
            GetSessionEnvironment().setRemoteLogoffTime(session.osSession,
                                                        std::chrono::system_clock::time_point());
            break;
        case KlrAction::SetRemoteLogoff:
            GetSessionEnvironment().setRemoteLogoffTime(session.osSession,
                                                        std::chrono::system_clock::now());
            break;
        case KlrAction::SessionSettings:
            SessionSettings(command);
            break;
        case KlrAction::FileTransferGate:
            FileTransferGate();
            break;
        case KlrAction::None:
            break;
    }
    return MaskOf(route->mask, session);
}

void KLCommandReceiver::PartnerInformation(const klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (!session.setup)
    {
        return;
    }
    SessionSetup& setup = *session.setup;
    namespace connectioninfo = klshared::connectioninfo;
    setup.partnerInformation = true;
    TakeText(command, connectioninfo::kParamSecondText, setup.partnerSessionGuid);
    TakeText(command, connectioninfo::kParamFirstText, setup.secondPartnerText);
    if (command.HasParam(connectioninfo::kParamDisplayName))
    {
        TakeText(command, connectioninfo::kParamDisplayName, setup.partnerName);
    }
    else
    {
        TakeText(command, connectioninfo::kParamUserName, setup.partnerName);
    }
    const auto partner = command.GetParamUInt(connectioninfo::kParamClientId);
    session.partnerID = partner.first != 0 ? partner.second : session.partnerID2;
    if (!setup.partnerCanMeetingCommands.load() && session.participantManager)
    {
        // A two-party session's partner becomes the second participant of
        // the session's own participant list.
        const klhelper::ParticipantIdentifier partnerIdentifier(
            static_cast<std::int32_t>(session.partnerID), session.sessionID);
        const klhelper::CParticipant record(partnerIdentifier, kKlrPartnerRoles, setup.partnerName,
                                            std::nullopt, true, 2, {}, 0, "");
        session.participantManager->InitLocalParticipants(session.sessionID, record);
    }
}

void KLCommandReceiver::SessionSettings(const klhelper::BCommand& command)
{
    KLSessionInformation& session = GetSession();
    if (!session.setup)
    {
        return;
    }
    SessionSetup& setup = *session.setup;
    namespace info = klshared::login::info;
    setup.partnerCanMeetingCommands.store(command.GetParamBool(info::kFlag9).second);
    const auto value = command.GetParamUInt(info::kValue12);
    if (setup.sessionSettingValue == 0 && value.first == 4)
    {
        setup.sessionSettingValue = value.second;
    }
    if (command.GetParamBool(info::kVideoChat).second)
    {
        TakeOverMeetingSeat();
    }
}

void KLCommandReceiver::TakeOverMeetingSeat()
{
    KLSessionInformation& session = GetSession();
    SessionSetup& setup = *session.setup;
    if (!setup.localConnectionGuard)
    {
        return;
    }
    const auto hosted = setup.localConnectionGuard->GetHostedMeeting();
    if (hosted)
    {
        const auto holder = KLSessionInformationManager::GetInstance().FindSessionByKLMeetingID(
            hosted->GetNumber());
        const std::shared_ptr<KLSessionInformation> other = holder ? *holder : nullptr;
        // Only a meeting that nobody joined yet gives up its seat.
        if (other && other.get() != &session && other->participantManager &&
            other->participantManager->GetParticipantCount() == 1 && other->setup)
        {
            klhelper::Log(klhelper::LogFormat(L"KLCommandReceiver[%1%]::RouteCommand(): the "
                                              L"partner takes over the meeting seat of OS "
                                              L"session %2% from session %3%") %
                              setup.transportNumber % session.osSession % other->sessionID,
                          klhelper::LogLevelInfo);
            if (other->setup->sessionControl)
            {
                other->setup->sessionControl->CloseSession(kKlrReasonSeatTakenOver);
            }
            if (other->setup->localConnectionGuard)
            {
                other->setup->localConnectionGuard->Release();
            }
        }
    }
    setup.localConnectionGuard->RegisterOrClose();
}

void KLCommandReceiver::FileTransferGate()
{
    KLSessionInformation& session = GetSession();
    const std::uint32_t running = GetSessionEnvironment().runningProcessTypes(session.osSession);
    if ((running & kKlrMaskInterface) != 0 || !session.setup || !session.setup->klCommandSender)
    {
        return;
    }
    // No interface process can take the transfer: the partner is told so.
    namespace classic = kldatatransceiver::classic;
    klhelper::BCommand refusal(kKlrTypeFileTransferRefused, kKlrClassSession, nullptr);
    refusal.AddParamUInt(klhelper::BCommand::kParamRouting, kKlrRefusalRouting);
    refusal.AddParamUInt(classic::kParamErrorKind, classic::kErrorDenied);
    refusal.AddParamUInt(classic::kParamProtocol, classic::kProtocolValue);
    refusal.AddParamUInt(classic::kParamCode, classic::kDeniedSession);
    session.setup->klCommandSender->ReceivedCommand(refusal);
}

}  // namespace klnetwork
