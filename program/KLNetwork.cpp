#include "program/KLNetwork.h"

#include "ipc/launch/LaunchAgents.h"
#include "ipc/launch/RootOperations.h"

namespace klconfig
{

bool KLNetwork::RunPackageInstaller(const std::wstring& packagePath)
{
    return klinterprocessbase::RunPackageInstaller(packagePath);
}

bool KLNetwork::WriteFileAsRoot(const std::wstring& path, const std::wstring& text)
{
    return klinterprocessbase::WriteFileAsRoot(path, text);
}

bool KLNetwork::UnloadServiceDaemon()
{
    return klinterprocessbase::UnloadServiceDaemon();
}

}  // namespace klconfig
