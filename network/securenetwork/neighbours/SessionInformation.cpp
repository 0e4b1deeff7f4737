#include "network/securenetwork/neighbours/SessionInformation.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/text/HexText.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/meeting/MeetingRouterAuthentication.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/meeting/MeetingAuthentication.h"
#include "network/securenetwork/meeting/MeetingInfo.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/securenetwork/neighbours/SessionReceivedCommandSignal.h"
#include "network/sessions/members/BandwidthTest.h"
#include "network/sessions/members/KLConsoleHandler.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{

namespace
{
// From the router: a participant waits for the admin PM's admission.
constexpr std::uint8_t kPendingParticipantType = 13;
constexpr std::uint32_t kDumpLimit = 1024;

std::wstring HexDump(const std::uint8_t* bytes, std::uint32_t length)
{
    std::wstring dump;
    const std::uint32_t count = std::min(length, kDumpLimit);
    for (std::uint32_t index = 0; index < count; ++index)
    {
        dump += static_cast<wchar_t>(klhelper::HexDigit(bytes[index] >> 4, true));
        dump += static_cast<wchar_t>(klhelper::HexDigit(bytes[index], true));
    }
    return dump;
}
}  // namespace

KLSessionInformation::KLSessionInformation()
    : m_receivedCommand(std::make_unique<ReceivedCommandSignal>())
{
}

KLSessionInformation::~KLSessionInformation() = default;

bool KLSessionInformation::ReceiveCommand(const klhelper::CCommand& command)
{
    if ((*m_receivedCommand)(command))
    {
        return true;
    }
    switch (command.GetCommandType())
    {
        case klhelper::CMD_DATA_DIRECTED:
            if (meetingAuthentication)
            {
                meetingAuthentication->ReceivedCmdDataDirected(command);
            }
            return true;
        case klhelper::CMD_MEETING_AUTHENTICATION:
            ReceivedCmdMeetingAuthentication(command);
            return true;
        default:
            return false;
    }
}

void KLSessionInformation::ReceivedCmdMeetingAuthentication(const klhelper::CCommand& command)
{
    klhelper::BCommand parsed;
    const auto length = static_cast<std::int32_t>(command.GetLength());
    if (parsed.Parse(command.GetData(), length) != length)
    {
        klhelper::Log(klhelper::LogFormat(L"CCommandReceiver[%1%]::"
                                          L"ReceivedCmdMeetingAuthentication(): deserialize "
                                          L"failed, Dump:\n%2%") %
                          logNumber % HexDump(command.GetData(), command.GetLength()),
                      klhelper::LogLevelError);
        return;
    }
    DispatchMeetingAuthentication(parsed);
}

void KLSessionInformation::DispatchMeetingAuthentication(const klhelper::BCommand& command)
{
    switch (command.GetCommandType())
    {
        case 1:
            if (meetingAuthentication)
            {
                meetingAuthentication->Received_RequestAuthentication(command);
            }
            return;
        case 2:
            if (meetingAuthentication)
            {
                meetingAuthentication->Received_AuthenticationResult(command);
            }
            return;
        case 3:
            if (meetingInfo)
            {
                meetingInfo->Received_MeetingInfo(command);
            }
            return;
        case MeetingRouterAuthentication::kTypeChallenge:
            if (setup && setup->meetingRouterAuthentication)
            {
                setup->meetingRouterAuthentication->Received_RouterAuthentication(command);
            }
            return;
        case kPendingParticipantType:
            if (participantManager)
            {
                participantManager->OnPendingParticipantFromRouter(command);
            }
            return;
        case 7:
            if (meetingInfo)
            {
                meetingInfo->Received_ConferenceInfo(command);
            }
            return;
        case BandwidthTest::kRouterResultsType:
            if (setup && setup->bandwidthTest)
            {
                setup->bandwidthTest->Received_RouterBandwidthResults(command);
            }
            return;
        case KLConsoleHandler::kLogResponseType:
            if (setup && setup->consoleHandler)
            {
                setup->consoleHandler->Received_KLConsoleLogSessionResponse(command);
            }
            return;
        default:
            klhelper::Log(klhelper::LogFormat(L"MeetingAuthenticationReceiver[%1%]::"
                                              L"HandleBCommandInternal(): unknown command type "
                                              L"%2%") %
                              logNumber % static_cast<int>(command.GetCommandType()),
                          klhelper::LogLevelError);
    }
}

}  // namespace klnetwork
