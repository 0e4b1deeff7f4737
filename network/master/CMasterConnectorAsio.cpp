#include "network/master/CMasterConnectorAsio.h"

#include <mutex>
#include <utility>

#include "core/identity/Guid.h"
#include "core/identity/MID.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/master/MasterResponse.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "crypto/legacy/CEncryption.h"
#include "settings/classes/AsioSettings.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"
#include "transport/base/TransportSettings.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klnetwork
{

namespace
{
std::mutex g_creatorMutex;
CMasterConnectorAsio::CommandCreator g_creator;
CMasterConnectorAsio::CommandCreator g_registerCreator;

// Field 6: "host:port", split at the last ":"; a port that is not a number
// between 0 and 65535 gives 0.
void SplitKeepAliveServer(const std::wstring& field, CMasterConnectorAsio::LoginUserResponse& r)
{
    const auto colon = field.rfind(L':');
    const std::wstring host = colon == std::wstring::npos ? field : field.substr(0, colon);
    r.keepAliveHost = klhelper::ToUtf8(host);
    if (colon != std::wstring::npos)
    {
        const std::int32_t port = klhelper::StringToInt(field.substr(colon + 1), 0);
        r.keepAlivePort = port >= 0 && port <= 0xFFFF ? static_cast<std::uint16_t>(port) : 0;
    }
}

std::vector<std::wstring> SplitAtCommas(const std::wstring& text)
{
    return text.empty() ? std::vector<std::wstring>() : SplitKeepingEmpty(text, L',');
}

CMasterConnectorAsio::CommandCreator CopyCreator(
    const CMasterConnectorAsio::CommandCreator& creator)
{
    std::lock_guard<std::mutex> lock(g_creatorMutex);
    return creator;
}
}  // namespace

void CMasterConnectorAsio::SetLoginCommandCreator(CommandCreator creator)
{
    std::lock_guard<std::mutex> lock(g_creatorMutex);
    g_creator = std::move(creator);
}

klhelper::MasterCommand CMasterConnectorAsio::BuildLoginCommand()
{
    const CommandCreator creator = CopyCreator(g_creator);
    if (!creator)
    {
        return DefaultLoginCommand();
    }
    klhelper::MasterCommand command;
    creator(command);
    return command;
}

klhelper::MasterCommand CMasterConnectorAsio::DefaultLoginCommand()
{
    klhelper::MasterCommand command = MakeMasterCommand(L"Login");
    const auto settings = klasiolib::GetTransportSettings();
    const int clientId = static_cast<int>(klasiolib::GetTransportClientID());
    const int clientIc = settings ? settings->GetInt(klhelper::BaseSettingsKeys::ClientIC) : 0;
    command.AddParam(L"Keepalive", 1);
    command.AddParam(L"Runtime", std::to_wstring(RuntimeSeconds()), false);
    command.AddParam(L"TCPOUT", 1);
    command.AddParam(L"HTTPOUT", 2);
    command.AddParam(L"PORT443OUT", 1);
    command.AddParam(L"Client", L"KL", false);
    command.AddParam(L"V", settings ? settings->GetVersion() : std::wstring(), false);
    command.AddParam(
        L"NoOfActiveKeepalive",
        std::to_wstring(klasiolib::ReadGauge(klasiolib::CAsioStatistics::ActiveKeepAlives)), false);
    command.AddParam(L"ID", clientId);
    command.AddParam(L"IC", clientIc);
    AddMID(command);
    command.AddParam(L"GWID", clientId);
    command.AddParam(L"GWIC", clientIc);
    return command;
}

void CMasterConnectorAsio::LoginUser(LoginHandler handler, const MasterRoute& route)
{
    SendMasterRequest(BuildLoginCommand(), false, route,
                      [handler = std::move(handler)](klhelper::MasterResponse& answer)
                      {
                          const LoginUserResponse response = HandleMasterResponseLogin(answer);
                          if (handler)
                          {
                              handler(response);
                          }
                      });
}

CMasterConnectorAsio::LoginUserResponse CMasterConnectorAsio::HandleMasterResponseLogin(
    klhelper::MasterResponse& answer)
{
    LoginUserResponse r;
    if (answer.GetCode() != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CMasterConnectorAsio::HandleMasterResponseLogin(): "
                                          L"MasterConnect failed. ErrorCode=%1%") %
                          answer.GetCode(),
                      klhelper::LogLevelError);
        r.result = 7;
        return r;
    }
    const std::wstring& text = answer.GetText();
    static const std::pair<const wchar_t*, int> kWholeTexts[] = {
        {L"UNKNOWN", 0},        {L"BLOCKED", 3},        {L"ATTGUIDVERSIONNOTSUPPORTED", 5},
        {L"INVALIDATTGUID", 4}, {L"ATTGUIDBLOCKED", 6}, {L"Error_NoKeepAliveServer", 10}};
    for (const auto& [word, result] : kWholeTexts)
    {
        if (text == word)
        {
            if (result == 0)
            {
                klhelper::Log(
                    L"CMasterConnectorAsio::HandleMasterResponseLogin: ID is unknown. "
                    L"New register client.",
                    klhelper::LogLevelWarning);
            }
            r.result = result;
            return r;
        }
    }
    const std::wstring whatNow = answer.GetField(4);
    if (whatNow == L"2")
    {
        r.result = 2;
    }
    else if (whatNow == L"1")
    {
        r.result = 1;
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(
                          L"CMasterConnectorAsio::HandleMasterResponseLogin: whatNow = '%1%'") %
                          whatNow,
                      klhelper::LogLevelCritical);
    }
    SplitKeepAliveServer(answer.GetField(6), r);
    r.udpPingDestination1 = answer.GetField(12);
    r.udpPingDestination2 = answer.GetField(13);
    r.vpnAddress = answer.GetField(10);
    r.value8 = klhelper::StringToInt(answer.GetField(8), 0);
    r.value9 = klhelper::StringToInt(answer.GetField(9), 0);
    r.clientId = klhelper::StringToInt(answer.GetField(15), 0);
    r.flag16 = klhelper::StringToInt(answer.GetField(16), 0) != 0;
    r.gatewayName = answer.GetField(5);
    r.keyChecksum = klhelper::StringToInt(answer.GetField(7), 0);
    r.list = SplitAtCommas(answer.GetField(22));
    return r;
}

void CMasterConnectorAsio::SetRegisterCommandCreator(CommandCreator creator)
{
    std::lock_guard<std::mutex> lock(g_creatorMutex);
    g_registerCreator = std::move(creator);
}

klhelper::MasterCommand CMasterConnectorAsio::BuildRegisterCommand()
{
    const CommandCreator creator = CopyCreator(g_registerCreator);
    klhelper::MasterCommand command;
    if (creator)
    {
        creator(command);
    }
    else
    {
        CreateRegisterCommand(command);
    }
    return command;
}

void CMasterConnectorAsio::CreateRegisterCommand(klhelper::MasterCommand& command)
{
    command.AddParam(L"F", L"Reg", false);
    AddMID(command);
    const auto identity = klhelper::MID::GetInstance();
    std::wstring versionZero;
    if (identity)
    {
        const auto texts = identity->GetAllMIDs();
        const auto zero = texts.find(0);
        versionZero = zero != texts.end() ? zero->second : std::wstring();
    }
    command.AddParam(L"MAC", versionZero, false);
    const auto settings = klasiolib::GetTransportSettings();
    command.AddParam(L"IC", settings ? settings->GetInt(klhelper::BaseSettingsKeys::ClientIC) : 0);
    command.AddParam(L"OS", klhelper::GetOSVersionString(), false);
}

void CMasterConnectorAsio::CreateRegisterCommandWithTemporaryID(klhelper::MasterCommand& command)
{
    CreateRegisterCommand(command);
    if (klhelper::IsEditionPocketmeet())
    {
        command.AddParam(L"TemporaryID", L"1", false);
    }
}

void CMasterConnectorAsio::AddMID(klhelper::MasterCommand& command)
{
    const auto identity = klhelper::MID::GetInstance();
    command.AddParam(L"MID", identity ? identity->GetMIDString() : std::wstring(), false);
    command.AddParam(L"MIDv", identity ? identity->GetVersion() : 0);
}

void CMasterConnectorAsio::RenewMIDInitiativeGUID(klhelper::ISettings& settings)
{
    settings.SetProperty(klhelper::BaseSettingsKeys::MIDInitiativeGUID,
                         klhelper::GuidToString(klhelper::CreateGuid(), klhelper::GuidFormatDashes),
                         false, klhelper::ChangedByLogic);
}

namespace
{
void SendOwnKey(int which, const wchar_t* function, CMasterConnectorAsio::KeyStoreHandler handler,
                const MasterRoute& route)
{
    constexpr std::int32_t kNotExported = 2;
    std::vector<std::uint8_t> blob(1024);
    std::uint32_t length = static_cast<std::uint32_t>(blob.size());
    if (!klhelper::CEncryption::GetPublicKeyBlob(which, blob.data(), length) || length == 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"MasterLoginClient::%1%(): the own key cannot be exported") %
                function,
            klhelper::LogLevelError);
        if (handler)
        {
            handler(kNotExported);
        }
        return;
    }
    klhelper::MasterCommand command = MakeMasterCommand(function);
    command.SetBinaryData(blob.data(), length);
    SendMasterRequest(command, false, route,
                      [handler = std::move(handler), function](klhelper::MasterResponse& answer)
                      {
                          const std::int32_t result =
                              CMasterConnectorAsio::HandleMasterResponseSetKey(answer, function);
                          if (handler)
                          {
                              handler(result);
                          }
                      });
}
}  // namespace

void CMasterConnectorAsio::SetPublicKey(KeyStoreHandler handler, const MasterRoute& route)
{
    SendOwnKey(0, L"SetPublicKey", std::move(handler), route);
}

void CMasterConnectorAsio::SetSignatureKey(KeyStoreHandler handler, const MasterRoute& route)
{
    SendOwnKey(1, L"SetSignatureKey", std::move(handler), route);
}

std::int32_t CMasterConnectorAsio::HandleMasterResponseSetKey(klhelper::MasterResponse& answer,
                                                              const wchar_t* function)
{
    constexpr std::int32_t kStored = 1;
    constexpr std::int32_t kRefused = 3;
    if (answer.GetCode() != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"MasterLoginClient::%1%(): MasterConnect failed. "
                                          L"ErrorCode=%2%") %
                          function % answer.GetCode(),
                      klhelper::LogLevelError);
        return kRefused;
    }
    if (answer.GetText() != L"OK")
    {
        klhelper::Log(klhelper::LogFormat(L"MasterLoginClient::%1%(): refused") % function,
                      klhelper::LogLevelError);
        return kRefused;
    }
    return kStored;
}

void CMasterConnectorAsio::RegisterUser(RegisterHandler handler, const MasterRoute& route,
                                        std::int32_t callerValue)
{
    SendMasterRequest(BuildRegisterCommand(), false, route,
                      [handler = std::move(handler), callerValue](klhelper::MasterResponse& answer)
                      {
                          const RegisterUserResponse response =
                              HandleMasterResponseRegister(answer, callerValue);
                          if (handler)
                          {
                              handler(response);
                          }
                      });
}

CMasterConnectorAsio::RegisterUserResponse CMasterConnectorAsio::HandleMasterResponseRegister(
    klhelper::MasterResponse& answer, std::int32_t callerValue)
{
    RegisterUserResponse r;
    if (answer.GetCode() != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CMasterConnectorAsio::HandleMasterResponseRegister(): "
                                          L"MasterConnect failed.ErrorCode=%1%") %
                          answer.GetCode(),
                      klhelper::LogLevelError);
        r.result = 6;
        return r;
    }
    const std::wstring& text = answer.GetText();
    if (text == L"RENEWIGUID")
    {
        r.result = 2;
        r.callerValue = callerValue;
        return r;
    }
    static const std::pair<const wchar_t*, int> kWholeTexts[] = {
        {L"ATTGUIDVERSIONNOTSUPPORTED", 4}, {L"INVALIDATTGUID", 3}, {L"ATTGUIDBLOCKED", 5}};
    for (const auto& [word, result] : kWholeTexts)
    {
        if (text == word)
        {
            r.result = result;
            return r;
        }
    }
    const std::vector<std::wstring> parts = SplitKeepingEmpty(text, L'+');
    const std::vector<std::wstring> pieces = SplitKeepingEmpty(parts[0], L':');
    r.clientId = klhelper::StringToInt(pieces[0], 0);
    if (pieces.size() == 2)
    {
        r.clientIc = klhelper::StringToInt(pieces[1], 0);
    }
    if (parts.size() >= 2)
    {
        r.midVersion = klhelper::StringToInt(parts[1], 0);
    }
    if (parts.size() >= 3)
    {
        r.attractionGuid = parts[2];
    }
    r.result = r.clientId != 0 ? 1 : 0;
    return r;
}

}  // namespace klnetwork
