#pragma once

#include "gui/edition/customization/ICustomConfigurationUpdaterImpl.h"

namespace klcustomizable
{

// The platform part for this system: archive and unpack folder in the user's
// private temporary folder ("TemporaryItems" inside it), unpacking by
// "/usr/bin/unzip", the folders of the given bundle. Main thread.
class CustomConfigurationUpdaterImplOSX : public ICustomConfigurationUpdaterImpl
{
public:
    explicit CustomConfigurationUpdaterImplOSX(std::string bundlePath);

    std::wstring GetInitialConfigurationId(int) override { return {}; }
    std::wstring GetExistingConfigurationId(const std::vector<std::wstring>&) override
    {
        return {};
    }
    bool GetTemporaryArchivePath(std::wstring& path) override;
    // Takes only the configuration's four names from the archive, and only
    // as regular files: anything else unpacked under one of them (a link, a
    // folder) is removed, so that file counts as missing.
    bool UnzipArchive(const std::wstring& archivePath, std::wstring& folder,
                      std::vector<std::wstring>& entries) override;
    std::vector<std::wstring> GetConfigurationFolders(const std::wstring& id,
                                                      bool writeSafeOnly) override;
    void InitialConfigurationApplied(int) override {}

    static constexpr const char* kUnzipProgram = "/usr/bin/unzip";

private:
    std::string m_bundlePath;
};

}  // namespace klcustomizable
