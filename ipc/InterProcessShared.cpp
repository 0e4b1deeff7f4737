#include "ipc/InterProcessShared.h"

#include "app/utilities/system/WorkspaceLockScreen.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/SessionEndNotice.h"
#include "session/channel/CPseudoSocket.h"
#include "session/securenetwork/SecureNetwork.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{
namespace
{
using klinterprocessbase::ClassControl;
using klinterprocessbase::ParamSessionId;
namespace control = klhelper::ipccontrol;

// Types of the leaving process after which the other end's identifiers stay
// valid.
bool KeepsIdentifiers(std::uint32_t leavingType)
{
    return leavingType == 8 || leavingType == 16 || leavingType == 32 || leavingType == 512;
}

klhelper::Int64Id ReadIdentifier(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUINT64(number);
    return klhelper::Int64Id(static_cast<std::uint32_t>(value.second),
                             static_cast<std::int32_t>(value.second >> 32));
}
}  // namespace

InterProcessShared::InterProcessShared(int ownType, std::shared_ptr<klhelper::ISettings> settings)
    : InterProcessBase(ownType, std::move(settings)),
      m_lockScreen([] { WorkspaceLockScreen::LockScreen(); })
{
}

InterProcessShared::~InterProcessShared()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    if (!m_worker.joinable())
    {
        return;
    }
    klhelper::Log(L"IPC deleted but thread or timer still alive", klhelper::LogLevelCritical);
    if (m_worker.get_id() == std::this_thread::get_id())
    {
        // The worker held the last reference to the endpoint.
        m_worker.detach();
        return;
    }
    m_worker.join();
}

void InterProcessShared::ProcessSessionCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    const auto sessionID = command->GetParamUInt(ParamSessionId);
    if (sessionID.first == 0)
    {
        return;
    }
    // A command for a session without a socket is dropped without a word:
    // the session has ended on this side.
    if (const std::shared_ptr<CPseudoSocket> socket = CPseudoSocket::Find(sessionID.second))
    {
        socket->Deliver(command);
    }
}

void InterProcessShared::ProcessSessionManagerCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    if (command->GetCommandType() == klhelper::sessionend::kType)
    {
        CloseSessionChannel(*command, command->GetParamUInt(ParamSessionId).second);
    }
}

void InterProcessShared::CloseSessionChannel(const klhelper::BCommand& command,
                                             std::uint32_t sessionID)
{
    if (const std::shared_ptr<CPseudoSocket> socket = CPseudoSocket::Find(sessionID))
    {
        const auto handover = command.GetParamBool(klhelper::sessionend::kParamHandover);
        const auto closedHere = command.GetParamUChar(klhelper::sessionend::kParamClosedHere);
        const auto reason = command.GetParamUInt(klhelper::sessionend::kParamReason);
        if (closedHere.first != 0 && closedHere.second == 0 && reason.first != 0)
        {
            socket->SetPartnerEndReason(reason.second);
        }
        socket->Close(handover.first != 0 && handover.second);
    }
}

void InterProcessShared::ProcessControlCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    switch (command->GetCommandType())
    {
        case klinterprocessbase::Control_InitIPC_Response:
            ReceivedInitIPCResponse(*command);
            break;
        case 3:
            if (const std::shared_ptr<UserSettings> settings = GetUserSettings())
            {
                settings->SetPropertyFromCommand(*command);
            }
            break;
        case klinterprocessbase::Control_DisconnectIPC:
            ReceivedDisconnectIPC(*command);
            break;
        case 24:
        case 109:
        case 113:
        case 115:
            break;
        case 37:
            klhelper::Log(L"Received AccountInfo but ServerThread has already terminated",
                          klhelper::LogLevelWarning);
            break;
        case 39:
            ProcessInterfaceControlCommand(*command);
            break;
        case 44:
            if (command->GetParamUInt(control::mainwindow::kRequest).second ==
                control::mainwindow::kStoreIdentifiers)
            {
                m_first = ReadIdentifier(*command, control::mainwindow::kFirstIdentifier);
                m_second = ReadIdentifier(*command, control::mainwindow::kSecondIdentifier);
            }
            break;
        case 62:
        case 63:
            ProcessNameCacheCommand(*command);
            break;
        case 80:
            if (const std::shared_ptr<SecureNetwork> relay = SecureNetwork::GetInstance())
            {
                relay->HandleBCmdCallback(*command);
            }
            break;
        case 114:
            ReceivedLockScreen(*command);
            break;
        default:
            InterProcessBase::ProcessControlCommand(command);
            break;
    }
}

void InterProcessShared::ReceivedDisconnectIPC(const klhelper::BCommand& command)
{
    InterProcessBase::ReceivedDisconnectIPC(command);
    if (!KeepsIdentifiers(command.GetParamUInt(control::disconnectipc::kProcessType).second))
    {
        m_first = klhelper::kInt64IdInvalid;
        m_second = klhelper::kInt64IdInvalid;
    }
}

void InterProcessShared::ReceivedLockScreen(const klhelper::BCommand&)
{
    klhelper::Log(klhelper::LogFormat(L"InterProcessShared::Received_LockScreen sessionID: %1%") %
                      klhelper::GetUID(),
                  klhelper::LogLevelInfo);
    if (m_lockScreen)
    {
        m_lockScreen();
    }
    if (const std::shared_ptr<UserSettings> settings = GetUserSettings())
    {
        settings->SetProperty(L"AutoLockOnSessionEnd", false, false, klhelper::ChangedByLogic);
    }
}

void InterProcessShared::ProcessWakeupCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (klhelper::IsEditionPockethelp() || klhelper::IsEditionPocketmeet())
    {
        return;
    }
    if (command->GetCommandType() != 5)
    {
        klhelper::Log(klhelper::LogFormat(L"Unknown WakeupCommand received: %1%") %
                          static_cast<int>(command->GetCommandType()),
                      klhelper::LogLevelInfo);
        return;
    }
    klhelper::BCommand answer(70, ClassControl, nullptr);
    for (const std::uint8_t number : {1, 2, 3})
    {
        if (command->HasParam(number))
        {
            answer.AddParam(number, command->GetParam(number));
        }
    }
    Endpoint().SendCommand(answer, ISettingsIpcEndpoint::kServiceProcessType);
}

void InterProcessShared::ApplyLogSettings(int connectorKind)
{
    if (connectorKind != ConnectorLoopbackTcp && connectorKind != ConnectorOther)
    {
        return;
    }
    const std::shared_ptr<UserSettings> settings = GetUserSettings();
    if (!settings)
    {
        return;
    }
    klhelper::CLogging& logging = klhelper::CLogging::Instance();
    logging.SetLogDirectory(settings->GetString(L"Log_Directory"));
    logging.SetMaxFileSize(settings->GetUInt(L"MaxLogFileSize") << 20);
    logging.SetLogLevel(settings->GetInt(L"Log_Level"));
    logging.SetPaused(settings->GetBool(L"Logging_Is_Paused"));
    logging.SetLoggingEnabled(settings->GetBool(L"Logging"));
}

void InterProcessShared::Shutdown(int reason)
{
    JoinWorker();
    InterProcessBase::Shutdown(reason);
}

void InterProcessShared::StartWorker(std::function<void()> work,
                                     std::chrono::microseconds previousLimit,
                                     const wchar_t* lateLine)
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    if (m_worker.joinable())
    {
        if (m_workerDone->Wait(previousLimit) == 1)
        {
            m_worker.join();
        }
        else
        {
            klhelper::Log(lateLine, klhelper::LogLevelCritical);
            // It holds the endpoint weakly and ends by itself.
            m_worker.detach();
        }
    }
    auto done = std::make_shared<klhelper::CEvent>(false);
    m_workerDone = done;
    m_worker = std::thread(
        [work = std::move(work), done]
        {
            work();
            done->Set(1, true);
        });
}

void InterProcessShared::JoinWorker()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    if (!m_worker.joinable())
    {
        return;
    }
    if (m_worker.get_id() == std::this_thread::get_id())
    {
        m_worker.detach();
        return;
    }
    m_worker.join();
}

void InterProcessShared::SendTextPair(const std::wstring& a, const std::wstring& b)
{
    klhelper::BCommand command(klinterprocessbase::Control_MessageBox, ClassControl, nullptr);
    command.AddParam(control::messagebox::kMessage, a);
    command.AddParam(control::messagebox::kTitle, b);
    Endpoint().SendCommand(command, ISettingsIpcEndpoint::kInterfaceProcessType);
}

void InterProcessShared::SendInfoValue(ISettingsIpcEndpoint& endpoint, std::uint32_t key,
                                       std::int64_t value)
{
    klshared::SendInfoValue(endpoint, key, value);
}

void InterProcessShared::SendInfoText(ISettingsIpcEndpoint& endpoint, std::uint32_t key,
                                      const std::wstring& text)
{
    klshared::SendInfoText(endpoint, key, text);
}

}  // namespace klshared
