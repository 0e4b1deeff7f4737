#include "gui/mainwindow/session/CFileTransferWindowClient.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/threads/InstalledHook.h"

namespace klgui
{
namespace
{
using FileTransferWindowFactoryHook =
    klhelper::InstalledHook<CFileTransferWindowClient, CFileTransferWindowClient::Factory>;
}  // namespace

void CFileTransferWindowClient::SetFactory(Factory factory)
{
    FileTransferWindowFactoryHook::Install(std::move(factory));
}

std::shared_ptr<CFileTransferWindowClient> CFileTransferWindowClient::CreateInstalled(
    const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const Factory factory = FileTransferWindowFactoryHook::Get();
    if (!factory)
    {
        klhelper::Log(L"CFileTransferWindowClient: no file-transfer window can be made here",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    return factory(session);
}

}  // namespace klgui
