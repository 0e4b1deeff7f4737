// The route, meeting, unreachable-router and partner-key requests to the
// master and the reading of their answers.
#include <string>
#include <utility>

#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/Logging.h"
#include "core/master/MasterResponse.h"
#include "core/text/TextConversion.h"
#include "network/master/CMasterConnectorAsio.h"
#include "network/master/MasterRouteFields.h"
#include "settings/classes/AsioSettings.h"
#include "settings/network/QuorlixIDForServer.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"
#include "transport/base/TransportSettings.h"

namespace klnetwork
{

namespace
{
using Asio = CMasterConnectorAsio;
namespace route = masterroute::route;
namespace meetingroute = masterroute::meeting;

const std::wstring kConnectPrefix = L"CONNECT@";
const std::wstring kNoRoutePrefix = L"NOROUTE_";

constexpr std::int32_t kRouteFound = 1;
constexpr std::int32_t kNoRoute = 2;
constexpr std::int32_t kRouteFailed = 3;

std::wstring SettingText(const wchar_t* key)
{
    const auto settings = klasiolib::GetTransportSettings();
    return settings && settings->IsPropertyRegistered(key) ? settings->GetString(key)
                                                           : std::wstring();
}

// The machine's ID for the default master.
std::int32_t OwnId()
{
    const auto settings = klasiolib::GetTransportSettings();
    return settings ? klshared::GetQuorlixIDForServer(*settings, std::wstring()) : 0;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The text after "CONNECT@" up to the first "_" (the end when there is none).
std::wstring RouterOf(const std::wstring& text)
{
    const std::wstring rest = text.substr(kConnectPrefix.size());
    return rest.substr(0, rest.find(L'_'));
}

std::int32_t IntField(klhelper::MasterResponse& answer, std::uint32_t index)
{
    return klhelper::StringToInt(answer.GetField(index), 0);
}

std::uint8_t ByteField(klhelper::MasterResponse& answer, std::uint32_t index, std::int32_t divisor)
{
    return static_cast<std::uint8_t>(IntField(answer, index) / divisor);
}

bool FlagField(klhelper::MasterResponse& answer, std::uint32_t index)
{
    return answer.GetField(index) == L"1";
}

void AddTerminalUser(klhelper::MasterCommand& command, std::int32_t terminalUserId)
{
    if (terminalUserId != 0 && terminalUserId != OwnId())
    {
        command.AddParam(L"TSUserID", terminalUserId);
    }
}

klhelper::ByteArrayTuple Tuple(const std::vector<std::uint8_t>& bytes)
{
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void LogFailure(const wchar_t* text, std::int32_t code)
{
    klhelper::Log(klhelper::LogFormat(text) % code, klhelper::LogLevelError);
}

// The result, router and reason of a route answer; true when a route was
// found, so that its fields are to be read.
bool ReadRouteAnswer(klhelper::MasterResponse& answer, const wchar_t* failed,
                     const wchar_t* unexpected, Asio::RouteAnswer& r)
{
    if (answer.GetCode() != 0)
    {
        LogFailure(failed, answer.GetCode());
        r.result = kRouteFailed;
        return false;
    }
    const std::wstring& text = answer.GetText();
    if (StartsWith(text, kNoRoutePrefix))
    {
        r.result = kNoRoute;
        r.noRouteReason = text.substr(kNoRoutePrefix.size());
        return false;
    }
    if (!StartsWith(text, kConnectPrefix))
    {
        klhelper::Log(klhelper::LogFormat(unexpected) % text, klhelper::LogLevelError);
        r.result = kRouteFailed;
        return false;
    }
    r.result = kRouteFound;
    r.router = RouterOf(text);
    return true;
}

// The numbered members beyond value 4 and flag 8.
void ReadRouteFields(klhelper::MasterResponse& answer, Asio::RouteAnswer& r)
{
    r.value2 = IntField(answer, route::kFieldRouteWordAt0);
    r.value3 = IntField(answer, route::kFieldRouteWordAt4);
    r.value9 = ByteField(answer, route::kFieldFlagByte, 1);
    r.value6 = ByteField(answer, route::kFieldRouteByteAt16, route::kRouteByteDivisor);
    r.value10 = IntField(answer, route::kFieldPartner);
    r.value11 = IntField(answer, route::kFieldRouteWordAt8);
    r.text12 = answer.GetField(route::kFieldStreamSettings);
    r.value13 = IntField(answer, route::kFieldPartnerValue1);
    r.value14 = IntField(answer, route::kFieldPartnerValue2);
}

// Hands the answer to the parser and the parser's record to the handler.
template <typename Record, typename Handler, typename Parse>
MasterAnswerParser Deliver(Handler handler, Parse parse)
{
    return
        [handler = std::move(handler), parse = std::move(parse)](klhelper::MasterResponse& answer)
    {
        const Record record = parse(answer);
        if (handler)
        {
            handler(record);
        }
    };
}
}  // namespace

klhelper::MasterCommand CMasterConnectorAsio::MakeRequestRoute2Command(
    const std::wstring& partnerId, const std::wstring& router, const std::wstring& controlId,
    std::int32_t terminalUserId, std::int32_t connectionMode, const SupportAccess& access,
    std::int32_t actionId)
{
    klhelper::MasterCommand command = MakeMasterCommand(L"RequestRoute2");
    command.AddParam(L"ID1", OwnId());
    command.AddParam(L"Client", L"KL", false);
    command.AddParam(L"ID2", partnerId, false);
    const std::wstring customRouter = SettingText(L"CustomRouter");
    if (!router.empty())
    {
        command.AddParam(L"Router", router, false);
    }
    else if (!customRouter.empty())
    {
        command.AddParam(L"Router", customRouter, false);
    }
    command.AddParam(L"Homeserver", SettingText(klhelper::BaseSettingsKeys::Gatewayname), false);
    if (access.access != 0)
    {
        command.AddParam(L"SA_Access", access.access);
        command.AddParam(L"SA_AccountID", access.accountId);
        command.AddParam(L"SA_TargetBuddyID", access.targetBuddyId);
        command.AddParam(L"SA_PasswordMD5HashBase64Encoded",
                         klhelper::Utf8ToWString(access.passwordHash), false);
        command.AddParam(L"SA_SessionSecret", Tuple(access.sessionSecret));
        command.AddParam(L"SA_SessionID", access.sessionId);
    }
    if (!controlId.empty())
    {
        command.AddParam(L"ControlID", controlId, false);
    }
    AddTerminalUser(command, terminalUserId);
    if (connectionMode != 0)
    {
        command.AddParam(L"ConnectionMode", connectionMode);
    }
    if (actionId != 0)
    {
        command.AddParam(L"ActionID", actionId);
    }
    return command;
}

void CMasterConnectorAsio::RequestRoute2(const std::wstring& partnerId, const std::wstring& router,
                                         const std::wstring& controlId, std::int32_t terminalUserId,
                                         std::int32_t connectionMode, const SupportAccess& access,
                                         std::int32_t actionId, const MasterRoute& route,
                                         RequestRouteHandler handler)
{
    SendMasterRequest(
        MakeRequestRoute2Command(partnerId, router, controlId, terminalUserId, connectionMode,
                                 access, actionId),
        true, route,
        Deliver<RequestRouteResponse>(std::move(handler), HandleMasterResponseRequestRoute));
}

CMasterConnectorAsio::RequestRouteResponse CMasterConnectorAsio::HandleMasterResponseRequestRoute(
    klhelper::MasterResponse& answer)
{
    RequestRouteResponse r;
    if (!ReadRouteAnswer(answer,
                         L"CMasterConnectorAsio::HandleMasterResponseRequestRoute(): MasterConnect "
                         L"failed. ErrorCode=%1%",
                         L"CMasterConnectorAsio::HandleMasterResponseRequestRoute(): unexpected "
                         L"response: %1%",
                         r))
    {
        return r;
    }
    r.value4 = IntField(answer, route::kFieldRouteWordAt12);
    r.flag8 = FlagField(answer, route::kFieldFlag);
    ReadRouteFields(answer, r);
    r.text7 = answer.GetField(route::kFieldRouteText);
    r.value5 = IntField(answer, route::kFieldBinaryPresent);
    if (answer.GetDataLength() != 0 && r.value5 != 0)
    {
        r.binaryLength = answer.GetDataLength();
        r.binary = std::make_shared<std::vector<std::uint8_t>>(
            answer.GetData(), answer.GetData() + answer.GetDataLength());
    }
    return r;
}

klhelper::MasterCommand CMasterConnectorAsio::MakeRequestInstantSupportCommand(
    const klhelper::GenericSessionIdentifier& session, std::int32_t flags,
    std::int32_t connectionMode, std::int32_t terminalUserId, const std::wstring& router)
{
    klhelper::MasterCommand command = MakeMasterCommand(L"RequestInstantSupport");
    command.AddParam(L"SupportSessionID", session.ToString(), false);
    command.AddParam(L"SupportSessionFlags", flags);
    command.AddParam(L"ConnectionMode", connectionMode);
    AddTerminalUser(command, terminalUserId);
    if (!router.empty())
    {
        command.AddParam(L"Router", router, false);
    }
    return command;
}

void CMasterConnectorAsio::RequestInstantSupport(const klhelper::GenericSessionIdentifier& session,
                                                 std::int32_t flags, std::int32_t connectionMode,
                                                 std::int32_t terminalUserId,
                                                 const std::wstring& router,
                                                 const MasterRoute& route,
                                                 RequestInstantSupportHandler handler)
{
    SendMasterRequest(
        MakeRequestInstantSupportCommand(session, flags, connectionMode, terminalUserId, router),
        true, route,
        Deliver<RequestInstantSupportResponse>(
            std::move(handler), [flags](klhelper::MasterResponse& answer)
            { return HandleMasterResponseRequestInstantSupport(answer, flags); }));
}

CMasterConnectorAsio::RequestInstantSupportResponse
CMasterConnectorAsio::HandleMasterResponseRequestInstantSupport(klhelper::MasterResponse& answer,
                                                                std::int32_t requestFlags)
{
    RequestInstantSupportResponse r;
    if (!ReadRouteAnswer(answer,
                         L"CMasterConnectorAsio::HandleMasterResponseRequestInstantSupport(): "
                         L"MasterConnect failed. ErrorCode=%1%",
                         L"CMasterConnectorAsio::HandleMasterResponseRequestInstantSupport(): "
                         L"unexpected response: %1%",
                         r))
    {
        return r;
    }
    r.value4 = IntField(answer, route::kFieldRouteWordAt12);
    r.flag8 = FlagField(answer, route::kFieldFlag);
    if (answer.GetDataLength() != 0)
    {
        r.command = klhelper::BCommand::FromBuffer(
            klhelper::ByteArrayTuple::Copy(answer.GetData(), answer.GetDataLength()));
    }
    if ((requestFlags & 1) != 0)
    {
        ReadRouteFields(answer, r);
    }
    return r;
}

klhelper::MasterCommand CMasterConnectorAsio::MakeConnectToMeetingCommand(const MeetingJoin& join)
{
    klhelper::MasterCommand command = MakeMasterCommand(L"ConnectToMeeting");
    command.AddParam(L"MeetingID", join.meetingId, false);
    command.AddParam(L"Flags", join.flags);
    command.AddParam(L"CFlags", 25);
    if ((join.flags & 1) != 0)
    {
        // A password-protected join proves the password alone; the account
        // stays out of it.
        command.AddParam(L"Salt", join.salt, false);
        command.SetBinaryData(join.passwordBody.data(),
                              static_cast<std::uint32_t>(join.passwordBody.size()));
    }
    else if (join.accountId != 0)
    {
        command.AddParam(L"AccountID", join.accountId);
        command.SetBinaryData(join.accountBody.data(),
                              static_cast<std::uint32_t>(join.accountBody.size()));
        command.AddParam(L"AccountSessionSecret", Tuple(join.accountSessionSecret));
        command.AddParam(L"AccountSessionID", join.accountSessionId);
    }
    const std::wstring customRouter = SettingText(L"CustomRouter");
    if (!customRouter.empty())
    {
        command.AddParam(L"Router", customRouter, false);
    }
    AddTerminalUser(command, join.terminalUserId);
    return command;
}

void CMasterConnectorAsio::ConnectToMeeting(const MeetingJoin& join, const MasterRoute& route,
                                            ConnectToMeetingHandler handler)
{
    SendMasterRequest(MakeConnectToMeetingCommand(join), true, route,
                      Deliver<ConnectToMeetingResponse>(std::move(handler),
                                                        HandleMasterResponseConnectToMeeting));
}

CMasterConnectorAsio::ConnectToMeetingResponse
CMasterConnectorAsio::HandleMasterResponseConnectToMeeting(klhelper::MasterResponse& answer)
{
    ConnectToMeetingResponse r;
    if (answer.GetCode() != 0)
    {
        LogFailure(
            L"CMasterConnectorAsio::HandleMasterResponseConnectToMeeting(): MasterConnect "
            L"failed. ErrorCode: %1%",
            answer.GetCode());
        r.result = kRouteFailed;
        return r;
    }
    const std::wstring& text = answer.GetText();
    if (StartsWith(text, kNoRoutePrefix))
    {
        r.result = kNoRoute;
        r.answerText = text.substr(kNoRoutePrefix.size());
        return r;
    }
    if (!StartsWith(text, kConnectPrefix))
    {
        r.answerText = text;
        return r;
    }
    r.result = kRouteFound;
    r.router = RouterOf(text);
    r.value2 = IntField(answer, meetingroute::kFieldRouteWordAt0);
    r.value4 = IntField(answer, meetingroute::kFieldRouteWordAt12);
    r.value3 = ByteField(answer, meetingroute::kFieldFlagByte, 1);
    r.value7 = ByteField(answer, meetingroute::kFieldRouteByteAt16, 1);
    r.value8 = IntField(answer, meetingroute::kFieldRouteWordAt4);
    r.value9 = IntField(answer, meetingroute::kFieldRouteWordAt8);
    r.meeting = klhelper::MeetingIdentifier(answer.GetField(meetingroute::kFieldMeeting));
    r.value6 = IntField(answer, meetingroute::kFieldPasswordSalt);
    r.value10 = IntField(answer, meetingroute::kFieldPartnerValue);
    r.value12 = IntField(answer, meetingroute::kFieldRouteWordAt24);
    r.text11 = answer.GetField(meetingroute::kFieldStreamSettings);
    r.flag13 = FlagField(answer, meetingroute::kFieldRouterMediated);
    return r;
}

klhelper::MasterCommand CMasterConnectorAsio::MakeServerUnavailableCommand(
    const std::wstring& server, std::int32_t actionId, std::int32_t meetingNumber)
{
    klhelper::MasterCommand command = MakeMasterCommand(L"ServerUnavailable");
    command.AddParam(L"ServerIP", server, false);
    if (actionId != 0)
    {
        command.AddParam(L"ActionID", actionId);
    }
    if (meetingNumber != 0)
    {
        command.AddParam(L"MeetingID", meetingNumber);
    }
    return command;
}

void CMasterConnectorAsio::ServerUnavailable(const std::wstring& server, std::int32_t actionId,
                                             std::int32_t meetingNumber, const MasterRoute& route,
                                             ServerUnavailableHandler handler)
{
    SendMasterRequest(
        MakeServerUnavailableCommand(server, actionId, meetingNumber), false, route,
        Deliver<std::int32_t>(std::move(handler), HandleMasterResponseServerUnavailable));
}

std::int32_t CMasterConnectorAsio::HandleMasterResponseServerUnavailable(
    klhelper::MasterResponse& answer)
{
    if (answer.GetCode() != 0)
    {
        LogFailure(
            L"CmasterConnectorAsio::HandleMasterResponseServerUnavailable(): MasterConnect "
            L"failed. ErrorCode=%1%",
            answer.GetCode());
        return 2;
    }
    return answer.GetText() == L"OK" ? 1 : 0;
}

namespace
{
void RequestKey(const wchar_t* function, std::uint32_t partnerId, const MasterRoute& route,
                Asio::GetKeyHandler handler)
{
    klhelper::MasterCommand command = MakeMasterCommand(function);
    command.AddParam(L"ClientID", std::to_wstring(partnerId), false);
    SendMasterRequest(command, false, route,
                      Deliver<Asio::GetKeyResponse>(
                          std::move(handler), [function](klhelper::MasterResponse& answer)
                          { return Asio::HandleMasterResponseGetKey(answer, function); }));
}
}  // namespace

void CMasterConnectorAsio::GetPublicKey(std::uint32_t partnerId, const MasterRoute& route,
                                        GetKeyHandler handler)
{
    RequestKey(L"GetPublicKey", partnerId, route, std::move(handler));
}

void CMasterConnectorAsio::GetSignatureKey(std::uint32_t partnerId, const MasterRoute& route,
                                           GetKeyHandler handler)
{
    RequestKey(L"GetSignatureKey", partnerId, route, std::move(handler));
}

CMasterConnectorAsio::GetKeyResponse CMasterConnectorAsio::HandleMasterResponseGetKey(
    klhelper::MasterResponse& answer, const wchar_t* function)
{
    GetKeyResponse r;
    if (answer.GetCode() != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CmasterConnectorAsio::HandleMasterResponse%1%(): "
                                          L"MasterConnect failed. ErrorCode=%2%") %
                          function % answer.GetCode(),
                      klhelper::LogLevelError);
        r.result = 3;
        return r;
    }
    if (answer.GetText() != L"OK")
    {
        r.result = 2;
        return r;
    }
    r.result = 1;
    r.keyLength = answer.GetDataLength();
    r.key = std::make_shared<std::vector<std::uint8_t>>(answer.GetData(),
                                                        answer.GetData() + answer.GetDataLength());
    return r;
}

klhelper::MasterCommand CMasterConnectorAsioClient::MakePingClientCommand(
    const std::wstring& httpIn, const std::wstring& tcpIn)
{
    klhelper::MasterCommand command = MakeMasterCommand(L"PingClient");
    command.AddParam(L"ID", OwnId());
    command.AddParam(L"HTTPIN", httpIn, false);
    command.AddParam(L"TCPIN", tcpIn, false);
    return command;
}

void CMasterConnectorAsioClient::PingClient(const std::wstring& httpIn, const std::wstring& tcpIn,
                                            const MasterRoute& route)
{
    SendMasterRequest(MakePingClientCommand(httpIn, tcpIn), false, route, HandleMasterResponse);
}

void CMasterConnectorAsioClient::HandleMasterResponse(klhelper::MasterResponse& answer)
{
    if (answer.GetCode() == 0 && answer.GetText() == L"OK")
    {
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(
            L"CMasterConnectorAsioClient::HandleMasterResponse: error %1% (response = %2%)") %
            answer.GetCode() % answer.GetText(),
        klhelper::LogLevelWarning);
}

}  // namespace klnetwork
