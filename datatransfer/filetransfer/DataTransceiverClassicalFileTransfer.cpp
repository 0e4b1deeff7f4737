#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"

#include <algorithm>

#include <mutex>
#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/CFileTransferThreadClient.h"
#include "datatransfer/filetransfer/CFileTransferThreadServer.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/IClassicalFileTransferStatusHandlerServer.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "datatransfer/transceiver/options/DataTransceiverParticipantOptions.h"
#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"

namespace kldatatransceiver
{
namespace
{
constexpr std::uint8_t kSessionConfirmation = classic::confirmation::kType;
constexpr std::uint32_t kFirstClassicType = 200;
}  // namespace

DataTransceiverServerInstanceClassicalFileTransfer::
    DataTransceiverServerInstanceClassicalFileTransfer(
        const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options)
    : m_thread(std::make_shared<CFileTransferThreadServer>(options))
{
    m_thread->StartThread();
}

DataTransceiverServerInstanceClassicalFileTransfer::
    ~DataTransceiverServerInstanceClassicalFileTransfer() = default;

bool DataTransceiverServerInstanceClassicalFileTransfer::QueueCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    return m_thread && m_thread->QueueCommand(command);
}

bool DataTransceiverServerInstanceClassicalFileTransfer::IsRunning() const
{
    return m_thread && m_thread->IsRunning();
}

bool DataTransceiverServerInstanceClassicalFileTransfer::IsFromPartner(
    const klhelper::ParticipantIdentifier& sender) const
{
    return m_thread && m_thread->IsFromPartner(sender);
}

void DataTransceiverServerInstanceClassicalFileTransfer::SetEndsWithSession(bool endsWithSession)
{
    if (m_thread)
    {
        m_thread->SetEndsWithSession(endsWithSession);
    }
}

void DataTransceiverServerInstanceClassicalFileTransfer::SetShowPartnerName(bool show)
{
    if (m_thread)
    {
        m_thread->SetShowPartnerName(show);
    }
}

DataTransceiverClientInstanceClassicalFileTransfer::
    DataTransceiverClientInstanceClassicalFileTransfer(
        const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options)
    : m_thread(std::make_shared<CFileTransferThreadClient>(options))
{
}

DataTransceiverClientInstanceClassicalFileTransfer::
    ~DataTransceiverClientInstanceClassicalFileTransfer() = default;

void DataTransceiverClientInstanceClassicalFileTransfer::Start()
{
    m_thread->Start();
}

bool DataTransceiverClientInstanceClassicalFileTransfer::QueueCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    return m_thread && m_thread->QueueCommand(command);
}

DataTransceiverClassicalFileTransfer::DataTransceiverClassicalFileTransfer(
    const std::weak_ptr<DataTransceiverManager>& manager)
    : m_Manager(manager)
{
}

DataTransceiverClassicalFileTransfer::~DataTransceiverClassicalFileTransfer()
{
    StopClient();
    StopServers(true);
}

std::shared_ptr<IClassicalFileTransferOperationHandlerClient>
DataTransceiverClassicalFileTransfer::StartClient(
    const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options)
{
    auto created = std::make_shared<DataTransceiverClientInstanceClassicalFileTransfer>(options);
    std::shared_ptr<DataTransceiverClientInstanceClassicalFileTransfer> replaced;
    {
        std::lock_guard<std::mutex> lock(m_ClientMutex);
        replaced = std::exchange(m_ClientInstance, created);
    }
    // Started only once it is the recipient: the partner's answer to the
    // session request that the thread sends first may arrive at once.
    created->Start();
    // The earlier thread is stopped and joined outside the lock.
    replaced.reset();
    return created->GetThread();
}

void DataTransceiverClassicalFileTransfer::StopClient()
{
    std::shared_ptr<DataTransceiverClientInstanceClassicalFileTransfer> released;
    {
        std::lock_guard<std::mutex> lock(m_ClientMutex);
        released = std::move(m_ClientInstance);
    }
    released.reset();
}

bool DataTransceiverClassicalFileTransfer::IsClientRunning() const
{
    std::lock_guard<std::mutex> lock(m_ClientMutex);
    return m_ClientInstance && m_ClientInstance->GetThread() &&
           m_ClientInstance->GetThread()->IsRunning();
}

void DataTransceiverClassicalFileTransfer::ReceivedLegacyCommand(
    const std::shared_ptr<klhelper::BCommand>& command, std::uint32_t side)
{
    if (!command)
    {
        return;
    }
    if (side == 0)
    {
        ReceivedLegacySessionCommand(*command);
        return;
    }
    if (command->GetCommandType() < kFirstClassicType)
    {
        if (side == 1 || side == 2)
        {
            klhelper::Log(klhelper::LogFormat(L"DataTransceiverClassicalFileTransfer::"
                                              L"ReceivedLegacyCommand: Unexpected CommandType "
                                              L"%1%") %
                              static_cast<int>(command->GetCommandType()),
                          klhelper::LogLevelError);
        }
        return;
    }
    if (side == 2)
    {
        ReceivedLegacyServerCommand(command);
    }
    else if (side == 1)
    {
        ReceivedLegacyClientCommand(command);
    }
}

void DataTransceiverClassicalFileTransfer::ReceivedLegacySessionCommand(
    const klhelper::BCommand& command)
{
    if (!serverInstanceOptions)
    {
        klhelper::Log(
            L"DataTransceiverClassicalFileTransfer::ReceivedLegacySessionCommand: "
            L"serverInstanceOptions not set",
            klhelper::LogLevelError);
        return;
    }
    const auto confirmation = command.GetParamUChar(classic::confirmation::kParamGranted);
    if (command.GetCommandType() == kSessionConfirmation && confirmation.first == 1)
    {
        // Running server threads keep what they were given; later ones
        // get the new value.
        m_AccessGranted = confirmation.second != 0;
    }
}

void DataTransceiverClassicalFileTransfer::ReceivedLegacyClientCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    std::shared_ptr<DataTransceiverClientInstanceClassicalFileTransfer> client;
    {
        std::lock_guard<std::mutex> lock(m_ClientMutex);
        client = m_ClientInstance;
    }
    if (client ? client->QueueCommand(command)
               : command->GetCommandType() == classic::KLCmdFT_EndSession)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"DataTransceiverClassicalFileTransfer::"
                                      L"ReceivedLegacyClientCommand: Recipient not found. "
                                      L"CommandType %1%") %
                      static_cast<int>(command->GetCommandType()),
                  klhelper::LogLevelError);
}

void DataTransceiverClassicalFileTransfer::ReceivedLegacyServerCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    const klhelper::ParticipantIdentifier sender = command->GetParticipantIdentifier();
    std::shared_ptr<ServerInstance> recipient;
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<ServerInstance>> ended;
    {
        // The map is changed only on this (the delivering) thread; the
        // exclusive lock keeps the lookup and the creation one step.
        std::unique_lock<std::shared_mutex> lock(m_ServersMutex);
        auto found = m_ServerInstances.find(sender);
        if (found == m_ServerInstances.end() || !found->second->IsRunning())
        {
            // The partner that opened the session by its local name before
            // it joined the session's meeting, and by its own identifier
            // after (or the other way round), is served by the same thread.
            found = std::find_if(
                m_ServerInstances.begin(), m_ServerInstances.end(),
                [&sender](const auto& entry)
                { return entry.second->IsRunning() && entry.second->IsFromPartner(sender); });
        }
        if (found != m_ServerInstances.end())
        {
            recipient = found->second;
        }
        else if (command->GetCommandType() == classic::KLCmdFT_RequestSession)
        {
            recipient = CreateServerInstance(sender, ended);
        }
    }
    ended.clear();
    const std::uint8_t type = command->GetCommandType();
    if (recipient ? recipient->QueueCommand(command) : type == classic::KLCmdFT_EndSession)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"DataTransceiverClassicalFileTransfer::"
                                      L"ReceivedLegacyServerCommand: Recipient not found. "
                                      L"CommandType %1%") %
                      static_cast<int>(type),
                  klhelper::LogLevelError);
    if (serverInstanceOptions)
    {
        CFileTransferThreadServer::SendSessionStartFailedReply(
            serverInstanceOptions->GetPseudoSocket());
    }
}

std::shared_ptr<DataTransceiverServerInstanceClassicalFileTransfer>
DataTransceiverClassicalFileTransfer::CreateServerInstance(
    const klhelper::ParticipantIdentifier& participant,
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<ServerInstance>>& ended)
{
    if (!serverInstanceOptions || !serverInstanceOptions->GetPseudoSocket() ||
        serverInstanceOptions->GetConnectParam().expired())
    {
        klhelper::Log(
            L"DataTransceiverClassicalFileTransfer::SetSessionOptions: "
            L"serverInstanceOptions not set",
            klhelper::LogLevelError);
        return nullptr;
    }
    for (auto entry = m_ServerInstances.begin(); entry != m_ServerInstances.end();)
    {
        if (!entry->second->IsRunning())
        {
            ended.insert(*entry);
            entry = m_ServerInstances.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
    std::shared_ptr<ServerInstance> created;
    const auto manager = m_Manager.lock();
    const auto participantOptions = manager ? manager->GetParticipantOptions(participant) : nullptr;
    const auto options =
        participantOptions ? participantOptions->GetClassicalFileTransferOptions() : nullptr;
    if (options)
    {
        options->SetParticipantIdentifier(participant);
        options->SetClassicalStatusHandler(m_ServerLog);
        options->SetAccessGranted(m_AccessGranted);
        created = std::make_shared<ServerInstance>(options);
        m_ServerInstances[options->GetParticipantIdentifier()] = created;
    }
    const bool several = m_ServerInstances.size() > 1;
    for (const auto& entry : m_ServerInstances)
    {
        entry.second->SetShowPartnerName(several);
    }
    return created;
}

bool DataTransceiverClassicalFileTransfer::IsServerRunning() const
{
    std::shared_lock<std::shared_mutex> lock(m_ServersMutex);
    for (const auto& entry : m_ServerInstances)
    {
        if (entry.second->IsRunning())
        {
            return true;
        }
    }
    return false;
}

void DataTransceiverClassicalFileTransfer::StopServers(bool sessionEnds)
{
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<ServerInstance>> released;
    {
        std::unique_lock<std::shared_mutex> lock(m_ServersMutex);
        released.swap(m_ServerInstances);
    }
    for (const auto& entry : released)
    {
        entry.second->SetEndsWithSession(sessionEnds);
    }
    // Each release stops and joins its thread, outside the lock.
    released.clear();
}

}  // namespace kldatatransceiver
