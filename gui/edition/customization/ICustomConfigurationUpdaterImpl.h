#pragma once

#include <string>
#include <vector>

namespace klcustomizable
{

// The platform's part of the configuration update: temporary archive,
// unpacking and the configuration folders. Called on the updater's thread.
class ICustomConfigurationUpdaterImpl
{
public:
    ICustomConfigurationUpdaterImpl() = default;
    ICustomConfigurationUpdaterImpl(const ICustomConfigurationUpdaterImpl&) = delete;
    ICustomConfigurationUpdaterImpl& operator=(const ICustomConfigurationUpdaterImpl&) = delete;
    virtual ~ICustomConfigurationUpdaterImpl() = default;

    virtual std::wstring GetInitialConfigurationId(int platformValue) = 0;
    virtual std::wstring GetExistingConfigurationId(
        const std::vector<std::wstring>& acceptedModules) = 0;
    virtual bool GetTemporaryArchivePath(std::wstring& path) = 0;
    // `entries` receives the names of what the unpack folder holds.
    virtual bool UnzipArchive(const std::wstring& archivePath, std::wstring& folder,
                              std::vector<std::wstring>& entries) = 0;
    virtual std::vector<std::wstring> GetConfigurationFolders(const std::wstring& id,
                                                              bool writeSafeOnly) = 0;
    virtual void InitialConfigurationApplied(int platformValue) = 0;
};

}  // namespace klcustomizable
