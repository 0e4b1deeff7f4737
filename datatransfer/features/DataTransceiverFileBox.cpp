#include "datatransfer/features/DataTransceiverFileBox.h"

#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"

namespace kldatatransceiver
{

void DataTransceiverFileBox::AdoptDataTransceiverId(std::uint32_t dataTransceiverId)
{
    if (const auto manager = m_manager.lock())
    {
        manager->RegisterDataTransceiverId(dataTransceiverId, kInstanceClass);
    }
}

void DataTransceiverFileBox::ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command)
{
    NotAvailable(L"ProcessInfos", command->GetCommandType());
}

void DataTransceiverFileBox::ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command)
{
    NotAvailable(L"ProcessChunks", command->GetCommandType());
}

}  // namespace kldatatransceiver
