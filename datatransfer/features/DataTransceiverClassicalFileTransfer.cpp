#include "datatransfer/features/DataTransceiverClassicalFileTransfer.h"

#include "core/wire/BCommand.h"

namespace kldatatransceiver
{

void DataTransceiverClassicalFileTransfer::ReceivedLegacyCommand(
    const std::shared_ptr<klhelper::BCommand>& command, std::uint32_t side)
{
    NotAvailable(side == 0   ? L"ReceivedLegacySessionCommand"
                 : side == 1 ? L"ReceivedLegacyClientCommand"
                 : side == 2 ? L"ReceivedLegacyServerCommand"
                             : L"ReceivedLegacyCommand",
                 command->GetCommandType());
}

}  // namespace kldatatransceiver
