#pragma once

#include "network/NetworkStartup.h"

namespace klconfig
{

// The network hooks of this program: the root operations of the launch
// layer, which refuse unless the process runs as root.
class KLNetwork : public klnetwork::IKLNetwork
{
public:
    bool RunPackageInstaller(const std::wstring& packagePath) override;
    bool WriteFileAsRoot(const std::wstring& path, const std::wstring& text) override;
    bool UnloadServiceDaemon() override;
};

}  // namespace klconfig
