#include "gui/client/ipc/IpcClientServerBaseCommandHandlerImpl.h"

#include "app/mainwindow/CMessageLayer.h"
#include "core/bytes/PropertyValue.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionFigureNotices.h"
#include "session/connect/CConnectParam.h"
#include "session/connect/ISessionManager.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/ISettings.h"
#include "settings/store/PropertyFlags.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
namespace sessiontraffic = klhelper::sessiontraffic;

// A partner code above 10 carries its code above 10,000.
constexpr std::uint32_t kCodeScale = 10000;
constexpr std::uint32_t kPlainCodeLimit = 10;
// The value 7 the network side reports for an ordinary connection.
constexpr std::uint32_t kOrdinaryValue7 = 10802;
constexpr int kServerMessages[] = {6, 14};

bool IsInfoSuppressingCode(std::uint32_t code)
{
    const std::uint32_t plain = code > kPlainCodeLimit ? code / kCodeScale : code;
    return plain == 2 || plain == 3 || plain == 9;
}

}  // namespace

SessionHandlerEnvironment SessionHandlerEnvironment::WithDefaults() const
{
    SessionHandlerEnvironment filled = *this;
    if (!filled.settings)
    {
        filled.settings = []() -> std::shared_ptr<klhelper::ISettings>
        { return klshared::GetUserSettings(); };
    }
    if (!filled.localIPv4)
    {
        filled.localIPv4 = [] { return klhelper::GetLocalIP(); };
    }
    if (!filled.requestMessage)
    {
        filled.requestMessage = [](int messageID)
        { CMessageLayer::RequestMessage(messageID, false); };
    }
    return filled;
}

klhelper::ParticipantIdentifier OwnParticipantOfSession(
    const klshared::CConnectParam& param, const SessionHandlerEnvironment& environment)
{
    std::int32_t high = 0;
    if (param.lanConnection)
    {
        high = static_cast<std::int32_t>(environment.localIPv4());
    }
    else if (const auto settings = environment.settings())
    {
        high = settings->GetInt(L"ClientIdOfSession");
    }
    return klhelper::ParticipantIdentifier(high, param.sessionID);
}

namespace
{

// The session's traffic figures and network flag.
void TakeTrafficInfo(klshared::CServerClientBase& session, const BCommand& command)
{
    const auto trafficIn = command.GetParamINT64(sessiontraffic::kBytesSent);
    const auto trafficOut = command.GetParamINT64(sessiontraffic::kBytesReceived);
    const std::wstring text = command.GetParamString(sessiontraffic::kCarriers).second;
    if (trafficIn.second > 0 && trafficOut.second > 0 && !text.empty())
    {
        session.SetSessionInfo(static_cast<std::uint64_t>(trafficIn.second),
                               static_cast<std::uint64_t>(trafficOut.second), text);
    }
    const auto flag = command.GetParamBool(sessiontraffic::kPrivateAddress);
    if (flag.first != 0)
    {
        session.SetNetworkFlag(flag.second);
    }
}

// What the network side tells about the partner and the connection, into
// the session's connect parameters; this side's participant follows them.
void TakePartnerInfo(klshared::CConnectParam& param, const BCommand& command,
                     const SessionHandlerEnvironment& environment)
{
    const std::pair<std::uint32_t, std::uint32_t> codes[] = {
        command.GetParamUInt(sessiontraffic::kPartnerCodeFirst),
        command.GetParamUInt(sessiontraffic::kPartnerCodeSecond),
        command.GetParamUInt(sessiontraffic::kPartnerCodeThird)};
    for (std::size_t index = 0; index < 3; ++index)
    {
        if (codes[index].first != 0)
        {
            param.partnerCodes[index] = codes[index].second;
        }
    }
    const auto lan = command.GetParamBool(sessiontraffic::kLan);
    if (lan.first != 0)
    {
        param.lanConnection = lan.second;
    }
    param.GetParticipantManager()->SetMyParticipantIdentifier(
        OwnParticipantOfSession(param, environment));
    const auto value7 = command.GetParamUInt(sessiontraffic::kMaxDuration);
    if (value7.first != 0)
    {
        param.partnerValue9 = value7.second;
    }
    // The session's GUID, the start's text 11; the partner ID stays as
    // the user typed it (the waiting room and the boxes name it).
    const auto sessionGuid = command.GetParamString(sessiontraffic::kSessionGuid);
    if (sessionGuid.first != 0)
    {
        param.clientGUID = sessionGuid.second;
    }
    const auto infoText = command.GetParamString(sessiontraffic::kPartnerSessionGuid);
    if (infoText.first != 0)
    {
        param.partnerInfoText12 = infoText.second;
    }
}

}  // namespace

IpcClientServerBaseCommandHandlerImpl::IpcClientServerBaseCommandHandlerImpl(
    std::weak_ptr<klshared::ISessionManager> manager, SessionHandlerEnvironment environment)
    : m_manager(std::move(manager)), m_environment(environment.WithDefaults())
{
}

IpcClientServerBaseCommandHandlerImpl::~IpcClientServerBaseCommandHandlerImpl() = default;

bool IpcClientServerBaseCommandHandlerImpl::UpdateSessionInfo(const BCommand& command)
{
    const std::shared_ptr<klshared::ISessionManager> manager = m_manager.lock();
    if (!manager)
    {
        return false;
    }
    const std::uint32_t sessionID = command.GetParamUInt(klhelper::ipclink::ParamSessionId).second;
    if (const auto session = manager->FindServerClientBase(sessionID))
    {
        TakeTrafficInfo(*session, command);
    }
    const auto code1 = command.GetParamUInt(sessiontraffic::kPartnerCodeFirst);
    const auto code2 = command.GetParamUInt(sessiontraffic::kPartnerCodeSecond);
    const auto code3 = command.GetParamUInt(sessiontraffic::kPartnerCodeThird);
    const auto value7 = command.GetParamUInt(sessiontraffic::kMaxDuration);
    if (const auto param = manager->GetConnectParam(sessionID))
    {
        TakePartnerInfo(*param, command, m_environment);
    }
    const auto settings = m_environment.settings();
    if (settings && settings->GetBool(L"ShowInfo"))
    {
        for (const auto& code : {code2, code1, code3})
        {
            if (code.first != 0 && IsInfoSuppressingCode(code.second))
            {
                settings->SetProperty(L"ShowInfo", klhelper::PropertyValue(false), false,
                                      klhelper::ChangedByLogic);
                break;
            }
        }
    }
    if (value7.first != 0 && value7.second != 0 && value7.second != kOrdinaryValue7)
    {
        for (const int message : kServerMessages)
        {
            m_environment.requestMessage(message);
        }
    }
    // Not consumed: the other manager's handler looks for its own sessions
    // in the same command, whatever the order of the two.
    return false;
}

}  // namespace klgui
