#include "datatransfer/features/DataTransceiverSendFile.h"

#include "core/wire/BCommand.h"
#include "datatransfer/features/AdoptDataTransceiverId.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"

namespace kldatatransceiver
{

DataTransceiverSendFile::DataTransceiverSendFile(
    const std::weak_ptr<DataTransceiverManager>& manager)
    : m_manager(manager)
{
}

DataTransceiverSendFile::~DataTransceiverSendFile() = default;

bool DataTransceiverSendFile::CreateInstance(
    std::uint32_t kind, const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::weak_ptr<klshared::CConnectParam>& connectParam, std::uint64_t maxFileSize,
    DataTransceiverInstanceKLStreams::GuiCallback guiCallback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto manager = m_manager.lock();
    if (!manager || kind != kSendFileKind)
    {
        return false;
    }
    if (m_dataTransceiverId == 0)
    {
        m_dataTransceiverId = manager->NewDataTransceiverId();
    }
    m_instance = std::make_shared<DataTransceiverInstanceSendFile>(
        m_dataTransceiverId, socket, std::move(guiCallback), kSendFileKind, kind, connectParam,
        maxFileSize);
    m_instance->SetWeakSelf(m_instance);
    manager->RegisterDataTransceiverId(m_dataTransceiverId, kInstanceClass);
    return true;
}

std::shared_ptr<DataTransceiverInstanceSendFile> DataTransceiverSendFile::GetInstance() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_instance;
}

void DataTransceiverSendFile::SetDataTransceiverId(std::uint32_t dataTransceiverId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    AdoptDataTransceiverId(m_manager, kInstanceClass, dataTransceiverId, m_dataTransceiverId,
                           m_instance);
}

void DataTransceiverSendFile::ForwardInfos(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (const auto instance = GetInstance(); instance && command)
    {
        instance->ProcessInfos(*command);
    }
}

void DataTransceiverSendFile::ForwardChunks(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (const auto instance = GetInstance(); instance && command)
    {
        instance->ProcessChunks(*command);
    }
}

}  // namespace kldatatransceiver
