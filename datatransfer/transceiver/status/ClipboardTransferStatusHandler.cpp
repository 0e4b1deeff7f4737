#include "datatransfer/transceiver/status/ClipboardTransferStatusHandler.h"

#include "app/text/TranslateStringID.h"

namespace kldatatransceiver
{

std::wstring ClipboardTransferStatusHandler::GetProgressFormat() const
{
    return TranslateStringID(L"IDS_CLIPBOARD_SENDING");
}

std::wstring ClipboardTransferStatusHandler::GetCancelText() const
{
    return TranslateStringID(L"IDS_CLIPBOARD_TRANSFER_CANCEL");
}

std::uint32_t ClipboardTransferStatusHandler::DecideDriver(
    const std::shared_ptr<DataTransceiverStatus>& status, std::uint32_t driver) const
{
    switch (driver)
    {
        case 1:
            return status->GetFlag() ? 0 : 1;
        case 2:
            return 1;
        case 3:
            return status->GetFlag() ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace kldatatransceiver
