#include "session/login/CLogin.h"

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionEndNotice.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CGeneralSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{

CLogin::CLogin(std::shared_ptr<CConnectParam> connectParam, std::weak_ptr<ISessionManager> owner)
    : m_owner(std::move(owner)), m_connectParam(std::move(connectParam))
{
}

CLogin::~CLogin() = default;

void CLogin::SetSocket(std::shared_ptr<CGeneralSocket> socket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_socket = std::move(socket);
}

std::shared_ptr<CGeneralSocket> CLogin::GetSocket() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_socket;
}

std::wstring CLogin::GetPartnerVersionText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_partnerVersionText;
}

void CLogin::SetPartnerVersionText(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_partnerVersionText = text;
}

std::uint32_t CLogin::GetSessionID() const
{
    return m_connectParam ? m_connectParam->sessionID : 0;
}

bool CLogin::ReportsLoginEnd() const
{
    return !m_connectParam || !m_connectParam->serverLoginFlag;
}

bool CLogin::StartLoginThread(std::function<void()> body)
{
    const std::shared_ptr<CLogin> self = shared_from_this();
    if (!LoginManager::GetInstance()->LoginThreadStarted())
    {
        klhelper::Log(klhelper::LogFormat(L"CLogin: the program ends, the login of session %1% "
                                          L"does not start") %
                          GetSessionID(),
                      klhelper::LogLevelWarning);
        return false;
    }
    auto thread = std::make_shared<klhelper::CThread>(
        [self, body = std::move(body)]() mutable
        {
            // The login is let go of here, not when the thread's function is
            // destroyed, so that the thread counts until it is.
            struct Counted
            {
                ~Counted() { LoginManager::GetInstance()->LoginThreadEnded(); }
            } counted;
            std::shared_ptr<CLogin> login = std::move(self);
            login->run(body);
        });
    std::shared_ptr<klhelper::CThread> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::exchange(m_thread, thread);
    }
    thread->Start();
    return true;
}

void CLogin::run(const std::function<void()>& body)
{
    klhelper::Log(L"CLogin::run()", klhelper::LogLevelInfo);
    klhelper::LogThreadName(L"RunLogin");
    if (body)
    {
        body();
    }
    klhelper::Log(L"CLogin::run() leave", klhelper::LogLevelInfo);
    if (!m_handedOver)
    {
        SendLoginEndToGUI();
    }
    LoginManager::GetInstance()->RemoveLogin(weak_from_this());
    // The thread object holds this body and the body this login: let go of
    // it here, or neither would ever be freed. Released on its own thread,
    // it is joined by the process-wide joiner.
    std::shared_ptr<klhelper::CThread> own;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        own = std::move(m_thread);
    }
}

void CLogin::SendLoginEndToGUI()
{
    if (const std::shared_ptr<CGeneralSocket> socket = GetSocket())
    {
        const std::uint32_t sessionID = socket->GetSocketID();
        if (sessionID != 0 && ReportsLoginEnd() && !m_endReported.exchange(true))
        {
            klhelper::BCommand command(klhelper::sessionend::kType,
                                       klhelper::ipclink::ClassSessionManager, nullptr);
            command.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
            login::AddBool(command, klhelper::sessionend::kParamLoginEnded, true);
            command.AddParamUInt(klhelper::sessionend::kParamLoginEndValue, 1);
            if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
            {
                endpoint->SendCommand(command, kNetworkSideMask);
            }
        }
        socket->Close(false);
    }
    Stop();
}

void CLogin::Stop()
{
    m_loginEvent.Set(kStopValue, true);
    // A read of the partner's next command has no time limit of its own:
    // closing the channel ends it. A session handed on keeps its channel.
    if (!m_handedOver)
    {
        if (const std::shared_ptr<CGeneralSocket> socket = GetSocket())
        {
            socket->Close(false);
        }
    }
    std::shared_ptr<klhelper::CThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        thread = m_thread;
    }
    if (!thread || thread->IsOwnThread())
    {
        return;
    }
    thread->Join();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread == thread)
    {
        m_thread.reset();
    }
}

bool CLogin::SendToPartner(klhelper::BCommand& command)
{
    const std::shared_ptr<CGeneralSocket> socket = GetSocket();
    return socket && socket->Send(command, kPartnerChannelFlags, kNetworkSideMask, nullptr, 0);
}

bool CLogin::ReceiveFromPartner(std::shared_ptr<klhelper::BCommand>& command)
{
    const std::shared_ptr<CGeneralSocket> socket = GetSocket();
    if (!socket)
    {
        return false;
    }
    for (;;)
    {
        command.reset();
        const int result = socket->Receive(command, true);
        if (result == CGeneralSocket::ReceiveCommand)
        {
            return command != nullptr;
        }
        // A wake-up without a command: read again unless the login ends.
        if (result != CGeneralSocket::ReceiveNothing || m_stopped ||
            m_loginEvent.IsSet() == kStopValue)
        {
            return false;
        }
    }
}

void CLogin::SetAuthenticationMethod(
    std::unique_ptr<klauthentication::IAuthenticationMethod> method)
{
    m_method = std::move(method);
}

klauthentication::AuthenticationStepResult CLogin::RunAuthenticationMethod(
    const CommandHandler& handler)
{
    if (!m_method)
    {
        return klauthentication::Failed;
    }
    std::shared_ptr<klhelper::BCommand> in;
    for (;;)
    {
        std::shared_ptr<klhelper::BCommand> out;
        const klauthentication::AuthenticationStepResult result = m_method->Step(in, out);
        if (out && !SendToPartner(*out))
        {
            klhelper::Log(
                L"CLogin::RunAuthenticationMethod(): sending outCmd failed, "
                L"cancelling authentication",
                klhelper::LogLevelError);
            return klauthentication::Failed;
        }
        if (result != klauthentication::Continue)
        {
            return result;
        }
        for (;;)
        {
            std::shared_ptr<klhelper::BCommand> received;
            if (!ReceiveFromPartner(received))
            {
                klhelper::Log(
                    L"CLogin::RunAuthenticationMethod(): reading inCmd failed, "
                    L"cancelling authentication",
                    klhelper::LogLevelError);
                return klauthentication::Failed;
            }
            if (login::IsLoginCommand(*received, login::KLCmdAuthenticate))
            {
                if (login::IsCancel(*received))
                {
                    return klauthentication::Failed;
                }
                in = received;
                break;
            }
            if (handler && handler(received))
            {
                continue;
            }
            klhelper::Log(
                klhelper::LogFormat(
                    L"CLogin::RunAuthenticationMethod(): unexpected command CC=%1% CT=%2%") %
                    static_cast<int>(
                        received->GetParamUChar(klhelper::BCommand::kParamCommandClass).second) %
                    static_cast<int>(received->GetCommandType()),
                klhelper::LogLevelError);
            return klauthentication::Failed;
        }
    }
}

int CLogin::NegotiateVersionServer()
{
    klhelper::Log(L"CLogin::NegotiateVersionServer()", klhelper::LogLevelInfo);
    klhelper::BCommand own = login::CreateVersionCommand();
    if (!SendToPartner(own))
    {
        klhelper::Log(L"CLogin::NegotiateVersionServer socket was closed while sending",
                      klhelper::LogLevelError);
        return VersionProtocolError;
    }
    std::shared_ptr<klhelper::BCommand> answer;
    if (!ReceiveFromPartner(answer))
    {
        klhelper::Log(L"CLogin::NegotiateVersionServer socket was closed while reading",
                      klhelper::LogLevelError);
        return VersionProtocolError;
    }
    // The answer's type is not looked at: the partner's version parameter
    // decides.
    const login::PartnerVersion version = login::ParseVersionCommand(*answer);
    switch (version.result)
    {
        case login::VersionParse::Parsed:
            if (m_connectParam)
            {
                m_connectParam->partnerVersionMajor = version.major;
                m_connectParam->partnerVersionMinor = version.minor;
            }
            return VersionNegotiated;
        case login::VersionParse::WrongLength:
            klhelper::Log(L"CLogin::NegotiateVersionServer wrong version length",
                          klhelper::LogLevelError);
            return VersionProtocolError;
        case login::VersionParse::OldPartner:
        {
            klhelper::Log(L"Incoming connect by Kolmarinth 2", klhelper::LogLevelError);
            const std::shared_ptr<CIPCMessageBox> box = CIPCMessageBox::Create(
                L"IDS_CONNECT_TO_OLD_KOLMARINTH_CAPTION", L"IDS_CONNECT_TO_OLDER_KOLMARINTH",
                IMessageBox::MBBtnOK, 0, 0, 0, 0, IMessageBox::kNoAnswer);
            box->Show();
            return VersionIncompatible;
        }
        case login::VersionParse::Unknown:
        default:
            klhelper::Log(
                klhelper::LogFormat(L"CLogin::NegotiateVersionServer version unknown %1%") %
                    klhelper::Utf8ToWString(version.text),
                klhelper::LogLevelError);
            return VersionProtocolError;
    }
}

klhelper::BCommand CreateInfoBeforeAuthenticationCommand(klhelper::ISettings& settings)
{
    klhelper::BCommand command = login::CreateLoginCommand(login::KLCmdInfoBeforeAuthentication);
    command.AddParam(login::info::kVersion, settings.GetString(L"Version"));
    login::AddBool(command, login::info::kFlag9, true);
    command.AddParamUInt(login::info::kFlagSet, login::info::kOwnFlagSet);
    return command;
}

}  // namespace klshared
