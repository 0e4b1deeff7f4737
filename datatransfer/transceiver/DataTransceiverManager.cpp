#include "datatransfer/transceiver/DataTransceiverManager.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "crypto/random/KLAutoSeededRandomPool.h"
#include "datatransfer/clipboard/DataTransceiverClipboard.h"
#include "datatransfer/cloudstorage/CloudStorageFileController.h"
#include "datatransfer/features/DataTransceiverSendFile.h"
#include "datatransfer/filesharing/DTFileController.h"
#include "datatransfer/filesharing/DataTransceiverFileBox.h"
#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/options/DataTransceiverParticipantOptions.h"
#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "datatransfer/transceiver/status/ClipboardTransferStatusHandler.h"
#include "settings/records/RCAccessControl.h"

namespace kldatatransceiver
{
namespace
{
constexpr std::uint8_t kTypeClipboard = 11;
constexpr std::uint8_t kFirstClassicalType = 200;

// Routing codes of chunks commands.
constexpr std::uint32_t kRouteClassical = 0;
constexpr std::uint32_t kRouteFileBox = 1;
constexpr std::uint32_t kRouteSendFile = 2;
constexpr std::uint32_t kRouteClipboard = 4;

// Connection-information parameters: the partner's clipboard value and its
// data-transceiver version, each exactly four bytes.
constexpr std::uint8_t kParamClipboardValue = 71;
constexpr std::uint8_t kParamDataTransceiverVersion = 74;

std::uint32_t ExactU32(const klhelper::BCommand& command, std::uint8_t number, bool& present)
{
    const auto [length, value] = command.GetParamUInt(number);
    present = length == 4;
    return value;
}
std::mutex& ClipboardMakerMutex()
{
    static std::mutex mutex;
    return mutex;
}

DataTransceiverManager::ClipboardMaker& ClipboardMakerSlot()
{
    static DataTransceiverManager::ClipboardMaker maker;
    return maker;
}

std::shared_ptr<DataTransceiverClipboard> MakeClipboard()
{
    DataTransceiverManager::ClipboardMaker maker;
    {
        std::lock_guard<std::mutex> lock(ClipboardMakerMutex());
        maker = ClipboardMakerSlot();
    }
    return maker ? maker() : std::make_shared<DataTransceiverClipboard>();
}

}  // namespace

DataTransceiverManager::DataTransceiverManager() = default;

DataTransceiverManager::~DataTransceiverManager()
{
    try
    {
        ResetFileShareController();
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"DataTransceiverManager::~DataTransceiverManager", error);
    }
}

void DataTransceiverManager::ResetFileShareController()
{
    std::shared_ptr<FileSharing::DTFileController> controller;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        controller = m_fileShareController;
    }
    if (controller)
    {
        controller->Clear();
    }
}

void DataTransceiverManager::CreateInstances(const std::shared_ptr<LogDrivers>& logDrivers,
                                             std::uint32_t bits)
{
    const std::weak_ptr<DataTransceiverManager> self = weak_from_this();
    ResetFileShareController();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_logDrivers = logDrivers;
    if ((bits & kFeatureFileBox) != 0 && !m_fileBox)
    {
        m_fileBox = std::make_shared<DataTransceiverFileBox>(self);
    }
    // Every edition of this program may send files (the full client, the
    // unattended and the support editions).
    if ((bits & kFeatureSendFile) != 0 && !m_sendFile)
    {
        m_sendFile = std::make_shared<DataTransceiverSendFile>(self);
    }
    if ((bits & kFeatureClassicalFileTransfer) != 0)
    {
        m_classicalFileTransfer = std::make_shared<DataTransceiverClassicalFileTransfer>(self);
    }
    if ((bits & kFeatureClipboard) != 0)
    {
        m_clipboard = MakeClipboard();
    }
    m_fileShareController = std::make_shared<FileSharing::DTFileController>(self);
    m_cloudStorageController = std::make_shared<CloudStorage::CloudStorageFileController>();
    m_sessionOptions.reset();
    m_participantOptions.clear();
}

std::shared_ptr<DataTransceiverFileBox> DataTransceiverManager::GetFileBox() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_fileBox;
}

std::shared_ptr<DataTransceiverSendFile> DataTransceiverManager::GetSendFile() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_sendFile;
}

void DataTransceiverManager::SetClipboardMaker(ClipboardMaker maker)
{
    std::lock_guard<std::mutex> lock(ClipboardMakerMutex());
    ClipboardMakerSlot() = std::move(maker);
}

std::shared_ptr<DataTransceiverClipboard> DataTransceiverManager::GetClipboard() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_clipboard;
}

std::shared_ptr<DataTransceiverClassicalFileTransfer>
DataTransceiverManager::GetClassicalFileTransfer() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_classicalFileTransfer;
}

std::weak_ptr<FileSharing::DTFileController> DataTransceiverManager::GetFileShareController() const
{
    return m_fileShareController;
}

std::weak_ptr<CloudStorage::CloudStorageFileController>
DataTransceiverManager::GetCloudStorageFileController() const
{
    return m_cloudStorageController;
}

std::uint32_t DataTransceiverManager::NewDataTransceiverId()
{
    klhelper::KLAutoSeededRandomPool pool(false, 32);
    for (;;)
    {
        std::uint32_t value = 0;
        pool.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(&value), sizeof(value));
        if (value != 0 && GetDataTransceiverKind(value) == kUnknownKind)
        {
            return value;
        }
    }
}

void DataTransceiverManager::RegisterDataTransceiverId(std::uint32_t dataTransceiverId,
                                                       std::uint32_t instanceClass)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_registry[dataTransceiverId] = instanceClass;
}

void DataTransceiverManager::UnregisterDataTransceiverId(std::uint32_t dataTransceiverId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_registry.erase(dataTransceiverId);
}

std::uint32_t DataTransceiverManager::GetDataTransceiverKind(std::uint32_t dataTransceiverId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_registry.find(dataTransceiverId);
    return found == m_registry.end() ? kUnknownKind : found->second;
}

void DataTransceiverManager::ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return;
    }
    switch (command->GetCommandType())
    {
        case kTypeClipboard:
            if (const auto clipboard = GetClipboard())
            {
                clipboard->ReceivedClipboard(command);
            }
            break;
        case klhelper::KLCmdDataTransceiverInit:
            ProcessInit(command);
            break;
        case klhelper::KLCmdDataTransceiverInfos:
            ProcessInfos(command);
            break;
        case klhelper::KLCmdDataTransceiverChunks:
            ProcessChunks(command);
            break;
        default:
            break;
    }
}

void DataTransceiverManager::ProcessInit(const std::shared_ptr<klhelper::BCommand>& command)
{
    const auto init = DataTransceiverInit::Read(*command);
    if (!init)
    {
        return;
    }
    if (init->instanceClass == 2)
    {
        if (const auto sendFile = GetSendFile())
        {
            sendFile->SetDataTransceiverId(init->dataTransceiverId);
        }
    }
    else if (init->instanceClass == DataTransceiverFileBox::kInstanceClass)
    {
        if (const auto fileBox = GetFileBox())
        {
            fileBox->SetDataTransceiverId(init->dataTransceiverId);
        }
    }
}

void DataTransceiverManager::ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command)
{
    const auto identifier = ReadAtLeastU32(*command, kParamTransceiverId);
    if (!identifier || *identifier == 0)
    {
        return;
    }
    switch (GetDataTransceiverKind(*identifier))
    {
        case kRouteFileBox:
            if (const auto fileBox = GetFileBox())
            {
                fileBox->ProcessInfos(command);
            }
            break;
        case kRouteSendFile:
            if (const auto sendFile = GetSendFile())
            {
                sendFile->ForwardInfos(command);
            }
            break;
        default:
            break;
    }
}

std::uint32_t DataTransceiverManager::RoutingCode(const klhelper::BCommand& command) const
{
    if (command.HasParam(kParamTransceiverId))
    {
        // A parameter of one to three bytes is DT id 0, which is never
        // registered.
        return GetDataTransceiverKind(ReadAtLeastU32(command, kParamTransceiverId).value_or(0));
    }
    const auto [length, kind] = command.GetParamUChar(DataTransceiverChunks::kParamOptionsKind);
    if (length == 0 || kind == 1)
    {
        return 3;
    }
    switch (kind)
    {
        case 3:
            return kRouteClipboard;
        case 2:
            return kRouteClassical;
        default:
            return kUnknownKind;
    }
}

void DataTransceiverManager::ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command)
{
    switch (RoutingCode(*command))
    {
        case kRouteClassical:
            if (const auto transfer = GetClassicalFileTransfer())
            {
                transfer->ReceivedChunks(command);
            }
            break;
        case kRouteFileBox:
            if (const auto fileBox = GetFileBox())
            {
                fileBox->ProcessChunks(command);
            }
            break;
        case kRouteSendFile:
            if (const auto sendFile = GetSendFile())
            {
                sendFile->ForwardChunks(command);
            }
            break;
        case kRouteClipboard:
            if (const auto clipboard = GetClipboard())
            {
                clipboard->ProcessCommand(command);
            }
            break;
        default:
            break;
    }
}

bool DataTransceiverManager::IsClassicalFileTransferCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    return command && command->GetCommandType() >= kFirstClassicalType;
}

void DataTransceiverManager::ForwardLegacyFileTransferCommand(
    const std::shared_ptr<klhelper::BCommand>& command, std::uint32_t side)
{
    if (!command)
    {
        return;
    }
    if (const auto transfer = GetClassicalFileTransfer())
    {
        transfer->ReceivedLegacyCommand(command, side);
    }
}

void DataTransceiverManager::SetSessionOptions(
    std::uint32_t role, const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::weak_ptr<klshared::CConnectParam>& connectParam, bool dumpClipboardFormats)
{
    std::shared_ptr<DataTransceiverSessionOptions> options;
    std::shared_ptr<DataTransceiverClassicalFileTransfer> transfer;
    std::shared_ptr<FileSharing::DTFileController> fileShare;
    std::shared_ptr<CloudStorage::CloudStorageFileController> cloudStorage;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        options = std::make_shared<DataTransceiverSessionOptions>(role);
        options->SetPseudoSocket(socket);
        options->SetConnectParam(connectParam);
        options->SetDumpClipboardFormats(dumpClipboardFormats ? 1 : 0);
        m_sessionOptions = options;
        transfer = m_classicalFileTransfer;
        fileShare = m_fileShareController;
        cloudStorage = m_cloudStorageController;
    }
    if (transfer)
    {
        transfer->SetSessionOptions(options);
    }
    if (fileShare)
    {
        fileShare->Init(connectParam);
    }
    if (cloudStorage)
    {
        cloudStorage->Init(connectParam);
    }
}

std::shared_ptr<DataTransceiverSessionOptions> DataTransceiverManager::GetSessionOptions() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_sessionOptions;
}

void DataTransceiverManager::SetPseudoSocket(const std::shared_ptr<klshared::CPseudoSocket>& socket)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_sessionOptions)
    {
        m_sessionOptions->SetPseudoSocket(socket);
    }
}

std::shared_ptr<DataTransceiverParticipantOptions>
DataTransceiverManager::GetOrCreateParticipantOptions(
    const klhelper::ParticipantIdentifier& participant)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto& options = m_participantOptions[participant];
    if (!options)
    {
        options = std::make_shared<DataTransceiverParticipantOptions>(m_sessionOptions);
    }
    return options;
}

std::shared_ptr<DataTransceiverParticipantOptions> DataTransceiverManager::GetParticipantOptions(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_participantOptions.find(participant);
    return found == m_participantOptions.end() ? nullptr : found->second;
}

void DataTransceiverManager::ReceivedConnectionInfo(const klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier sender = command.GetParticipantIdentifier();
    const auto options = GetOrCreateParticipantOptions(sender);
    bool hasVersion = false;
    const std::uint32_t version = ExactU32(command, kParamDataTransceiverVersion, hasVersion);
    const auto clipboard = options->GetClipboardOptions();
    if (!clipboard)
    {
        return;
    }
    clipboard->SetParticipantIdentifier(sender);
    bool hasClipboardValue = false;
    const std::uint32_t clipboardValue = ExactU32(command, kParamClipboardValue, hasClipboardValue);
    if (!hasClipboardValue)
    {
        return;
    }
    clipboard->SetClipboardVersion(static_cast<std::int32_t>(clipboardValue));
    clipboard->SetEnabled(true);
    std::shared_ptr<LogDrivers> drivers;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        drivers = m_logDrivers;
    }
    clipboard->SetStatusHandler(std::make_shared<ClipboardTransferStatusHandler>(drivers));
    clipboard->SetVersion(hasVersion ? version : 0);
}

void DataTransceiverManager::EnableParticipantFeatures(
    const klhelper::ParticipantIdentifier& participant, const klclientbase::RCAccessControl& access)
{
    SetFeatureEnabled(participant, kFeatureCodeClipboard, true, access);
    SetFeatureEnabled(participant, 3, true, access);
}

void DataTransceiverManager::SetFeatureEnabled(const klhelper::ParticipantIdentifier& participant,
                                               std::uint32_t code, bool enable,
                                               const klclientbase::RCAccessControl& access)
{
    if (code != kFeatureCodeClipboard)
    {
        return;
    }
    const auto options = GetParticipantOptions(participant);
    const auto clipboard = GetClipboard();
    if (!clipboard)
    {
        return;
    }
    if (options && enable)
    {
        clipboard->AddParticipant(options->GetClipboardOptions(), access);
    }
    else
    {
        clipboard->RemoveParticipant(participant);
    }
}

void DataTransceiverManager::UpdateParticipantAccess(
    const klhelper::ParticipantIdentifier& participant, const klclientbase::RCAccessControl& access)
{
    const bool allowed = access.GetFileTransfer() == 0;
    if (const auto options = GetParticipantOptions(participant))
    {
        options->GetClipboardOptions()->SetAccessGranted(allowed);
        options->GetClassicalFileTransferOptions()->SetAccessGranted(allowed);
    }
}

void DataTransceiverManager::SynchronizeParticipants(
    const std::vector<klhelper::ParticipantIdentifier>& participants,
    const klclientbase::RCAccessControl& access)
{
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<DataTransceiverParticipantOptions>>
        copy;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        AdoptListedNames(participants);
        copy = m_participantOptions;
    }
    for (const auto& entry : copy)
    {
        SetFeatureEnabled(entry.first, kFeatureCodeClipboard, true, access);
    }
}

void DataTransceiverManager::AdoptListedNames(
    const std::vector<klhelper::ParticipantIdentifier>& participants)
{
    const auto listed = [&participants](const klhelper::ParticipantIdentifier& participant) {
        return std::find(participants.begin(), participants.end(), participant) !=
               participants.end();
    };
    std::vector<klhelper::ParticipantIdentifier> unlisted;
    for (const auto& entry : m_participantOptions)
    {
        if (!listed(entry.first))
        {
            unlisted.push_back(entry.first);
        }
    }
    for (const auto& name : unlisted)
    {
        const auto options = m_participantOptions[name];
        const auto clipboard = options ? options->GetClipboardOptions() : nullptr;
        const klhelper::ParticipantIdentifier own = clipboard
                                                        ? clipboard->GetOwnParticipantIdentifier()
                                                        : klhelper::ParticipantIdentifier();
        std::vector<klhelper::ParticipantIdentifier> sameMachine;
        for (const auto& participant : participants)
        {
            if (participant.GetHigh() == name.GetHigh() && participant != own &&
                m_participantOptions.count(participant) == 0)
            {
                sameMachine.push_back(participant);
            }
        }
        if (sameMachine.size() != 1 || !clipboard)
        {
            continue;
        }
        klhelper::Log(klhelper::LogFormat(L"DataTransceiverManager::SynchronizeParticipants: "
                                          L"participant %1% is listed as %2%") %
                          name.ToInt64() % sameMachine.front().ToInt64(),
                      klhelper::LogLevelInfo);
        clipboard->SetParticipantIdentifier(sameMachine.front());
        m_participantOptions.erase(name);
        m_participantOptions[sameMachine.front()] = options;
    }
}

}  // namespace kldatatransceiver
