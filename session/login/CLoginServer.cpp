#include "session/login/CLoginServer.h"

#include <ctime>

#include "app/text/TranslateStringID.h"
#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "crypto/account/LoginToken.h"
#include "crypto/hashes/Sha1Pbkdf2.h"
#include "session/authentication/CAuthenticationSRP_Passive.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/LoginCommands.h"
#include "settings/records/StatusMessages.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{
namespace
{
constexpr std::size_t kHandOverKeyLength = 48;
constexpr unsigned kHandOverIterations = 1000;

bool StartBool(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamBool(number);
    if (value.first != 0)
    {
        return value.second;
    }
    // Written as a u32 by some senders.
    return command.GetParamUInt(number).second != 0;
}

}  // namespace

klhelper::ByteArrayTuple MeetingHandOverKey(const std::wstring& meetingPassword,
                                            std::uint32_t meetingNumber)
{
    const klhelper::ByteArrayTuple password = klhelper::WStringToUtf16Tuple(meetingPassword, false);
    const std::uint8_t salt[4] = {static_cast<std::uint8_t>(meetingNumber),
                                  static_cast<std::uint8_t>(meetingNumber >> 8),
                                  static_cast<std::uint8_t>(meetingNumber >> 16),
                                  static_cast<std::uint8_t>(meetingNumber >> 24)};
    klhelper::ByteArrayTuple key = klhelper::ByteArrayTuple::Allocate(kHandOverKeyLength);
    klhelper::detail::Pbkdf2HmacSha1(password.Data(), password.Length(), salt, sizeof(salt),
                                     kHandOverIterations, key.Data(), kHandOverKeyLength);
    return key;
}

std::shared_ptr<CLoginServer> CLoginServer::Create(std::weak_ptr<ISessionManager> owner,
                                                   std::shared_ptr<klhelper::ISettings> settings)
{
    return std::make_shared<CLoginServer>(std::move(owner), std::move(settings));
}

CLoginServer::CLoginServer(std::weak_ptr<ISessionManager> owner,
                           std::shared_ptr<klhelper::ISettings> settings)
    : CLogin(CreateConnectParam(nullptr, false), std::move(owner)), m_settings(std::move(settings))
{
}

CLoginServer::~CLoginServer()
{
    Stop();
}

void CLoginServer::Stop()
{
    if (!MarkStopped())
    {
        return;
    }
    m_responseEvent.Set(kStopValue, true);
    CLogin::Stop();
}

void CLoginServer::Start(const klhelper::BCommand& start, std::uint32_t sessionID)
{
    const std::shared_ptr<CConnectParam> param = GetConnectParam();
    IncomingLoginValues& in = param->incoming;
    param->sessionID = sessionID;
    param->serverLoginFlag = true;
    param->partnerID = start.GetParamUInt(klhelper::sessionstart::kPartner).second;
    const auto lan = start.GetParamUInt(klhelper::sessionstart::kPartnerAddress);
    param->lanConnection = lan.first != 0;
    in.directLanValue = lan.second;
    SetSocket(CPseudoSocket::GetOrCreate(sessionID));
    in.authenticationMode = start.GetParamUInt(klhelper::sessionstart::kAccessMode).second;
    in.startValue3 = start.GetParamUInt(klhelper::sessionstart::kAccessSecondWord).second;
    in.startValue4 = start.GetParamUInt(klhelper::sessionstart::kAccessThirdWord).second;
    in.startValue6 = start.GetParamUInt(klhelper::sessionstart::kAccessLastWord).second;
    in.startText5 =
        klhelper::WStringToUtf8(start.GetParamString(klhelper::sessionstart::kAccessText).second);
    in.startText7 = start.GetParamString(klhelper::sessionstart::kAccessWideText).second;
    in.meetingNumber = start.GetParamUInt(klhelper::sessionstart::kMeetingNumber).second;
    param->meetingPassword = start.GetParamString(klhelper::sessionstart::kMeetingPassword).second;
    in.nearbySecret = start.GetParamString(klhelper::sessionstart::kNearbySecret).second;
    in.startValue11 = start.GetParamUInt(klhelper::sessionstart::kPartnerCode).second;
    in.startValue12 = start.GetParamUInt(klhelper::sessionstart::kPartnerValue).second;
    in.oneTimePassword = start.GetParamString(klhelper::sessionstart::kOneTimePassword).second;
    in.startValue16 = start.GetParamUInt(klhelper::sessionstart::kLoginInfoValue).second;
    const auto warning = start.GetParamUInt(klhelper::sessionstart::kWarningKinds);
    in.hasWarningKinds = warning.first != 0;
    in.warningKinds = warning.second;
    in.requestNumber = start.GetParamUInt(klhelper::sessionstart::kConnectionNumber).second;
    param->supportSession = klhelper::SupportSessionIdentifier(static_cast<std::int32_t>(
        start.GetParamUInt(klhelper::sessionstart::kSupportSession).second));
    ReadStartParameters(start);
    const std::weak_ptr<CLogin> weak = weak_from_this();
    StartLoginThread(
        [weak]
        {
            if (const auto self = std::static_pointer_cast<CLoginServer>(weak.lock()))
            {
                self->runServer();
            }
        });
}

void CLoginServer::ReadStartParameters(const klhelper::BCommand& start)
{
    m_controlKey = start.GetParam(klhelper::sessionstart::kRouteBlock);
    IncomingLoginValues& in = GetConnectParam()->incoming;
    in.srpFromStart = start.GetParamUInt(klhelper::sessionstart::kInstantSupportFlags).second != 0;
    if (in.srpFromStart)
    {
        SetAuthenticationMethod(std::make_unique<CAuthenticationSRP_Passive>(
            start.GetParam(klhelper::sessionstart::kPasswordVerifier),
            start.GetParam(klhelper::sessionstart::kPasswordSalt)));
    }
    in.videoChat = StartBool(start, klhelper::sessionstart::kVideoChat);
}

}  // namespace klshared
