#include "transport/sessions/CProcessCommandHandlerMasterConnect.h"

#include <vector>

#include "core/identity/MID.h"
#include "core/logging/Logging.h"
#include "core/master/MasterResponse.h"
#include "core/text/HexText.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CEncryption.h"
#include "platform/process/SharedSlot.h"
#include "settings/classes/AsioSettings.h"
#include "settings/network/MasterServer.h"
#include "settings/store/SettingsKeys.h"
#include "transport/base/PostCompletion.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/MasterAnswer.h"
#include "transport/sessions/OutgoingSessionConnect.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
klplatform::SharedSlot<klhelper::CEncryption>& MasterKeySlot()
{
    static klplatform::SharedSlot<klhelper::CEncryption> slot;
    return slot;
}

klhelper::MasterResponse CodeOnly(int code)
{
    klhelper::MasterResponse response;
    response.SetCode(code);
    return response;
}
}  // namespace

CProcessCommandHandlerMasterConnect::CProcessCommandHandlerMasterConnect(
    RemoteSession& session, ReplyHandler reply, const klhelper::MasterCommand& command)
    : IProcessCommandHandler(session),
      m_ReplyHandler(std::move(reply)),
      m_MasterCommand(command),
      m_ResponseTimer(session.GetStrand())
{
}

CProcessCommandHandlerMasterConnect::~CProcessCommandHandlerMasterConnect() = default;

std::shared_ptr<klhelper::CEncryption> CProcessCommandHandlerMasterConnect::GetMasterKey()
{
    return MasterKeySlot().Get();
}

void CProcessCommandHandlerMasterConnect::SetMasterKey(std::shared_ptr<klhelper::CEncryption> key)
{
    MasterKeySlot().Set(std::move(key));
}

void CProcessCommandHandlerMasterConnect::LoadMasterSignatureKey()
{
    auto key = std::make_shared<klhelper::CEncryption>();
    const auto settings = GetTransportSettings();
    const bool useTestKeys =
        settings && settings->GetBool(klhelper::BaseSettingsKeys::UseTestMasterKeys);
    key->SetBuiltInPartnerKeys(useTestKeys);
    SetMasterKey(std::move(key));
}

std::shared_ptr<RemoteSession> CProcessCommandHandlerMasterConnect::CreateMasterConnect(
    ReplyHandler reply, const klhelper::MasterCommand& command, IConnection::PortIndex portIndex,
    const std::optional<klhelper::ProxyOptions>& proxy, bool encrypt)
{
    const auto settings = GetTransportSettings();
    const std::wstring gateway =
        settings ? settings->GetString(klhelper::BaseSettingsKeys::Gatewayname) : std::wstring();
    const std::wstring host =
        klhelper::GetMasterServer(static_cast<int>(GetTransportClientID()), gateway, false);
    return CreateMasterConnect(std::move(reply), command, portIndex, klhelper::ToUtf8(host),
                               IConnection::GetDefaultPort(portIndex), proxy, encrypt);
}

std::shared_ptr<RemoteSession> CProcessCommandHandlerMasterConnect::CreateMasterConnect(
    ReplyHandler reply, const klhelper::MasterCommand& command, IConnection::PortIndex portIndex,
    const std::string& host, std::uint16_t port, const std::optional<klhelper::ProxyOptions>& proxy,
    bool encrypt)
{
    RemoteSessionFactories factories;
    factories.commandHandler = [reply, command](RemoteSession& session)
    {
        return std::unique_ptr<IProcessCommandHandler>(
            new CProcessCommandHandlerMasterConnect(session, reply, command));
    };
    const auto started = OutgoingSessionConnect::Start(
        portIndex, SessionType::SessionType_MasterConnect, factories, host, port, proxy,
        kConnectTimeoutSeconds,
        [encrypt](ConnectResult result, const std::shared_ptr<RemoteSession>& session)
        {
            auto* handler =
                session ? dynamic_cast<CProcessCommandHandlerMasterConnect*>(&session->GetHandler())
                        : nullptr;
            if (handler)
            {
                handler->HandleMasterConnect(result, encrypt, session);
            }
        });
    const std::shared_ptr<RemoteSession>& session = started.session;
    if (!session)
    {
        // The requester still hears the outcome.
        klhelper::Log(
            L"CProcessCommandHandlerMasterConnect::CreateMasterConnect(): no remote "
            L"session",
            klhelper::LogLevelError);
        if (reply)
        {
            PostWork([reply] { reply(CodeOnly(kMasterCodeConnectFailed)); });
        }
        return nullptr;
    }
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                      L"CreateMasterConnect(): %2%:%3%, Connection %4%") %
                      session->GetObjectNumber() % klhelper::Utf8ToWString(host) % port %
                      started.connectionID,
                  klhelper::LogLevelVerbose);
    return session;
}

void CProcessCommandHandlerMasterConnect::Reply(const klhelper::MasterResponse& response)
{
    ReplyHandler reply = std::move(m_ReplyHandler);
    m_ReplyHandler = nullptr;
    if (reply)
    {
        reply(response);
    }
}

void CProcessCommandHandlerMasterConnect::Reply(int code)
{
    Reply(CodeOnly(code));
}

void CProcessCommandHandlerMasterConnect::Fail(int code)
{
    GetRemoteSession().EndSession(0);
    Reply(code);
}

void CProcessCommandHandlerMasterConnect::HandleMasterConnect(
    ConnectResult result, bool encrypt, const std::shared_ptr<RemoteSession>& session)
{
    const std::uint64_t number = session->GetObjectNumber();
    if (result != ConnectResult::Connected)
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                          L"HandleMasterConnect(): MasterConnect failed") %
                          number,
                      klhelper::LogLevelWarning);
        Reply(kMasterCodeConnectFailed);
        StopTimers();
        return;
    }
    if (session->IsDefaultCarrierEnding())
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                          L"HandleMasterConnect(): RemoteSession is already "
                                          L"ending") %
                          number,
                      klhelper::LogLevelInfo);
        return;
    }
    const auto settings = GetTransportSettings();
    const std::shared_ptr<klhelper::MID> identity = klhelper::MID::GetInstance();
    m_MasterCommand.AddParam(L"ID", static_cast<int>(GetTransportClientID()));
    m_MasterCommand.AddParam(L"V", settings ? settings->GetVersion() : std::wstring(), false);
    m_MasterCommand.AddParam(L"MID", identity ? identity->GetMIDString() : std::wstring(), false);
    m_MasterCommand.AddParam(L"MIDv", identity ? identity->GetVersion() : 0);
    m_MasterCommand.AddParam(L"IC",
                             settings ? settings->GetInt(klhelper::BaseSettingsKeys::ClientIC) : 0);

    std::vector<std::uint8_t> payload = BuildMasterCommandPayload(m_MasterCommand);
    std::uint16_t type = klhelper::CMD_MASTERCOMMAND;
    if (encrypt)
    {
        const auto key = GetMasterKey();
        auto length = static_cast<std::uint32_t>(payload.size());
        payload.resize(payload.size() + kEncryptionRoom);
        const int encrypted = key ? key->EncryptAndSign(payload.data(), length,
                                                        static_cast<std::uint32_t>(payload.size()))
                                  : klhelper::CEncryption::EncryptionFailed;
        if (encrypted != klhelper::CEncryption::EncryptedAndSigned)
        {
            klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                              L"HandleMasterConnect(): EncryptAndSign() failed!") %
                              number,
                          klhelper::LogLevelError);
            Fail(kMasterCodeEncryptionFailed);
            return;
        }
        payload.resize(length);
        type = klhelper::CMD_MASTERCOMMAND_ENCRYPTED;
        m_Encrypted = true;
    }
    // The values may be secrets (passwords, keys): the names are enough.
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                      L"HandleMasterConnect(): Sending MasterCommand %2%") %
                      number % m_MasterCommand.ParameterNames(),
                  klhelper::LogLevelInfo);
    session->SendCmd(
        klhelper::CCommand(type, payload.data(), static_cast<std::uint32_t>(payload.size())),
        nullptr, nullptr, CarrierSelector_CurrentCarrierForCommand);
    if (const auto carrier = session->FindCarrier(CarrierSelector_CurrentCarrier))
    {
        carrier->StartReading();
    }
    std::weak_ptr<RemoteSession> weak = session;
    m_ResponseTimer.Start(kResponseTimeout,
                          [this, weak](const boost::system::error_code& error)
                          {
                              if (weak.lock())
                              {
                                  HandleMasterCommandTimeout(error);
                              }
                          });
}

void CProcessCommandHandlerMasterConnect::ReceivedMasterResponse(klhelper::CCommand& command,
                                                                 CarrierType /*carrierType*/,
                                                                 const AckPtr& /*ack*/)
{
    const std::uint64_t number = GetRemoteSession().GetObjectNumber();
    std::vector<std::uint8_t> payload(command.GetData(), command.GetData() + command.GetLength());
    if (command.GetCommandType() == klhelper::CMD_MASTERRESPONSE_ENCRYPTED)
    {
        const auto key = GetMasterKey();
        auto length = static_cast<std::uint32_t>(payload.size());
        const int decrypted = key ? key->DecryptAndVerifySign(payload.data(), length, true)
                                  : klhelper::CEncryption::MessageRejected;
        if (decrypted != klhelper::CEncryption::Decrypted)
        {
            klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                              L"ReceivedMasterResponse(): DecryptAndVerifySign() "
                                              L"failed!") %
                              number,
                          klhelper::LogLevelError);
            Fail(kMasterCodeEncryptionFailed);
            return;
        }
        payload.resize(length);
    }
    else if (m_Encrypted)
    {
        // Anyone on the way could have written a plain answer to a request
        // that was encrypted for the master: only a signed one counts.
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                          L"ReceivedMasterResponse(): unsigned MasterResponse to "
                                          L"an encrypted MasterCommand") %
                          number,
                      klhelper::LogLevelError);
        Fail(kMasterCodeEncryptionFailed);
        return;
    }
    const klhelper::MasterResponse response = ParseMasterAnswer(payload.data(), payload.size());
    if (response.GetCode() == 0)
    {
        // The answer's text may carry secrets as well: its size only.
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                          L"ReceivedMasterResponse(): Received MasterCommand (%2% "
                                          L"characters, %3% bytes of data)") %
                          number % response.GetText().size() % response.GetDataLength(),
                      klhelper::LogLevelInfo);
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                          L"ReceivedMasterResponse(): Wrong MasterResponse: code "
                                          L"%2% (%3% bytes)") %
                          number % response.GetCode() % payload.size(),
                      klhelper::LogLevelError);
    }
    GetRemoteSession().EndSession(0);
    Reply(response);
    StopTimers();
}

void CProcessCommandHandlerMasterConnect::HandleMasterCommandTimeout(
    const boost::system::error_code& error)
{
    if (error)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerMasterConnect[%1%]::"
                                      L"HandleMasterCommandTimeout(): MasterCommand timed out") %
                      GetRemoteSession().GetObjectNumber(),
                  klhelper::LogLevelCritical);
    Reply(kMasterCodeTimeout);
    GetRemoteSession().EndAllCarriers(true);
}

void CProcessCommandHandlerMasterConnect::RemoteSessionEnded(
    const std::shared_ptr<Carrier>& /*lastCarrier*/, bool /*gracefully*/)
{
    Reply(kMasterCodeConnectFailed);
}

void CProcessCommandHandlerMasterConnect::StopTimers()
{
    m_ResponseTimer.Cancel();
}

}  // namespace klasiolib
