#include "network/sessions/members/CCommandReceiver.h"

#include "network/meeting/streams/CStreamManager.h"

#include <algorithm>
#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/text/HexText.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/securenetwork/neighbours/SessionReceivedCommandSignal.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/datapath/LegacyDataCmdReceiver.h"
#include "network/sessions/members/MemberCommandSignals.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
constexpr std::uint32_t kRcvSessionModeLength = 28;
constexpr std::uint32_t kRcvOldSessionModeLength = 20;
constexpr std::uint32_t kRcvPartnerReconnectLength = 16;
constexpr std::uint32_t kRcvOldPartnerReconnectLength = 4;
constexpr std::uint32_t kRcvReceiverDumpLimit = 1024;

// At most the first 1,024 payload bytes, for log lines.
std::wstring DumpBytes(const klhelper::CCommand& command)
{
    return klhelper::HexDump(command.GetData(),
                             std::min(command.GetLength(), kRcvReceiverDumpLimit));
}
}  // namespace

CCommandReceiver::CCommandReceiver(KLSessionInformation& session)
    : KLSessionInformationMember(session),
      m_pre(std::make_unique<CommandSignal>()),
      m_filter(std::make_unique<FilterSignal>()),
      m_unhandled(std::make_unique<CommandSignal>())
{
}

CCommandReceiver::~CCommandReceiver() = default;

bool CCommandReceiver::ReceiveCCommand(const klhelper::CCommand& command)
{
    KLSessionInformation& session = GetSession();
    (*m_pre)(command);
    if ((*m_filter)(command))
    {
        return true;
    }
    const std::uint16_t type = command.GetCommandType();
    if (type == klhelper::CMD_MEETING_AUTHENTICATION || type == klhelper::CMD_DATA_DIRECTED)
    {
        session.ReceiveCommand(command);
        return true;
    }
    if (session.GetReceivedCommandSignal()(command))
    {
        return true;
    }
    switch (type)
    {
        case klhelper::CMD_SESSIONMODE:
            ReceivedCmdSessionMode(command);
            return true;
        case klhelper::CMD_PARTNERRECONNECT:
            CmdPartnerReconnect(command);
            return true;
        case klhelper::CMD_MEETING_CONTROL:
        case klhelper::CMD_DATA_STREAM:
            if (session.setup->pseudoRoutableCmdHandler)
            {
                session.setup->pseudoRoutableCmdHandler->ReceiveCCommand(command);
            }
            return true;
        case klhelper::CMD_CONGESTION_CONTROL:
            if (session.setup->streamManager)
            {
                session.setup->streamManager->ReceivedCmdCongestionControl(command);
            }
            return true;
        case klhelper::CMD_DATA:
        case klhelper::CMD_DATA2:
        case klhelper::CMD_DATA_ENCRYPTED:
            klhelper::Log(klhelper::LogFormat(L"CCommandReceiver[%1%]::ReceiveCCommand(): "
                                              L"Invalid Command %2%") %
                              session.setup->transportNumber %
                              klhelper::CommandToString(static_cast<std::int16_t>(type)),
                          klhelper::LogLevelCritical);
            session.setup->sessionControl->CloseSession(0);
            return true;
        case klhelper::CMD_DATA3:
        case klhelper::CMD_DATA3_ENCRYPTED:
        case klhelper::CMD_DATA3_RESENDPACKETS:
        case klhelper::CMD_DATA3_ACKPACKET:
        case klhelper::CMD_DATA4:
            if (session.setup->legacyDataReceiver)
            {
                session.setup->legacyDataReceiver->HandleCCommand(command);
            }
            return true;
        default:
            (*m_unhandled)(command);
            return false;
    }
}

void CCommandReceiver::ReceivedCmdSessionMode(const klhelper::CCommand& command)
{
    SessionSetup& setup = *GetSession().setup;
    const std::uint32_t length = command.GetLength();
    if (length < kRcvSessionModeLength && length != kRcvOldSessionModeLength)
    {
        klhelper::Log(klhelper::LogFormat(L"CCommandReceiver[%1%]::ReceivedCmdSessionMode(): "
                                          L"invalid length=%2%") %
                          setup.transportNumber % length,
                      klhelper::LogLevelError);
        return;
    }
    setup.routeData.fill(0);
    std::memcpy(setup.routeData.data(), command.GetData(), std::min(length, kRcvSessionModeLength));
    setup.sessionControl->SetSessionTimeout(setup.GetMaxDuration());
}

void CCommandReceiver::CmdPartnerReconnect(const klhelper::CCommand& command)
{
    SessionSetup& setup = *GetSession().setup;
    const std::uint32_t length = command.GetLength();
    if (length < kRcvOldPartnerReconnectLength ||
        (length > kRcvOldPartnerReconnectLength && length < kRcvPartnerReconnectLength))
    {
        const wchar_t* format =
            length < kRcvOldPartnerReconnectLength
                ? L"CommandHandlerRouting[%1%]::CmdPartnerReconnect(): Too short (%2% Bytes), "
                  L"Dump:\n%3%"
                : L"CommandHandlerRouting[%1%]::CmdPartnerReconnect(): Invalid length (%2% "
                  L"Bytes), Dump:\n%3%";
        klhelper::Log(
            klhelper::LogFormat(format) % setup.transportNumber % length % DumpBytes(command),
            klhelper::LogLevelCritical);
        return;
    }
    std::uint8_t payload[kRcvPartnerReconnectLength] = {};
    std::memcpy(payload, command.GetData(), std::min(length, kRcvPartnerReconnectLength));
    const std::uint16_t state = klhelper::ReadLE16(payload + 2);
    const std::uint64_t participant = klhelper::ReadLE64(payload + 8);
    setup.sessionControl->PartnerReconnect(state, participant);
}

}  // namespace klnetwork
