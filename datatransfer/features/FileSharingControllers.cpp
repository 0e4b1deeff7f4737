#include "datatransfer/features/FileSharingControllers.h"

#include "core/wire/BCommand.h"

namespace kldatatransceiver
{
namespace CloudStorage
{

void CloudStorageFileController::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    // Only commands of type 88 are the controller's.
    if (command->GetCommandType() == 88)
    {
        NotAvailable(L"HandleCommand", 88);
    }
}

}  // namespace CloudStorage
}  // namespace kldatatransceiver
