#include "gui/client/window/remote/FileTransferWindowHook.h"

#include "core/logging/Logging.h"

namespace klgui
{

void OpenFileTransferWindow(const std::shared_ptr<CClient>&)
{
    klhelper::Log(L"ClientWindowMediator: the file-transfer window is not available",
                  klhelper::LogLevelWarning);
}

}  // namespace klgui
