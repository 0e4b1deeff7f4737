#include "gui/edition/customization/CustomConfigurationUpdater.h"

#include <algorithm>
#include <boost/lexical_cast.hpp>
#include <filesystem>

#include "core/files/LoadFileFromURL.h"
#include "core/logging/Logging.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"
#include "gui/edition/customization/CustomConfigurationFolders.h"
#include "gui/edition/customization/CustomConfigurationJson.h"
#include "gui/edition/customization/ICustomConfigurationUpdaterImpl.h"
#include "platform/files/FileAccess.h"
#include "settings/store/ISettings.h"

namespace klcustomizable
{
namespace
{

constexpr int kHttpNotFound = 404;

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring IdOf(const std::shared_ptr<ICustomConfiguration>& configuration)
{
    return configuration ? configuration->GetStringProperty(kPropertyId) : std::wstring();
}

// A download goes through the proxy only when one is named.
bool UsesProxy(const klclientbase::ProxyInfo& proxy)
{
    return proxy.type >= 1 && !proxy.host.empty();
}

}  // namespace

CustomConfigurationUpdater::CustomConfigurationUpdater(
    std::vector<std::wstring> acceptedModules, int platformValue, ConfigurationServers servers,
    std::shared_ptr<ICustomConfigurationUpdaterImpl> implementation)
    : m_candidates{klclientbase::ProxyInfo::Direct()},
      m_workingProxy(klclientbase::ProxyInfo::None()),
      m_candidatesReady(false),
      m_acceptedModules(std::move(acceptedModules)),
      m_platformValue(platformValue),
      m_servers(std::move(servers)),
      m_implementation(std::move(implementation))
{
}

CustomConfigurationUpdater::~CustomConfigurationUpdater() = default;

void CustomConfigurationUpdater::SetProxyCandidates(std::vector<klclientbase::ProxyInfo> candidates,
                                                    bool addDirect)
{
    if (addDirect)
    {
        candidates.push_back(klclientbase::ProxyInfo::Direct());
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_candidates.clear();
        if (m_workingProxy.type == klclientbase::ProxyTypeInvalid)
        {
            m_candidates =
                candidates.empty()
                    ? std::vector<klclientbase::ProxyInfo>{klclientbase::ProxyInfo::Direct()}
                    : std::move(candidates);
        }
    }
    m_candidatesReady.Set(1, true);
}

klclientbase::ProxyInfo CustomConfigurationUpdater::WorkingProxy() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_workingProxy;
}

std::wstring CustomConfigurationUpdater::GetInitialConfigurationId()
{
    return m_implementation ? m_implementation->GetInitialConfigurationId(m_platformValue)
                            : std::wstring();
}

std::wstring CustomConfigurationUpdater::GetExistingConfigurationId()
{
    return m_implementation ? m_implementation->GetExistingConfigurationId(m_acceptedModules)
                            : std::wstring();
}

std::shared_ptr<ICustomConfiguration> CustomConfigurationUpdater::NewestLocalConfiguration(
    const std::wstring& id)
{
    return LoadNewestCustomConfiguration(m_implementation->GetConfigurationFolders(id, false),
                                         m_acceptedModules, false);
}

bool CustomConfigurationUpdater::UpdateConfigurationIfRequired(
    const std::shared_ptr<klhelper::ISettings>& settings, const std::wstring& id,
    int proxyWaitSeconds)
{
    if (!m_implementation || id.empty())
    {
        return false;
    }
    if (!IsUsableConfigurationId(klhelper::WStringToUtf8(id)))
    {
        klhelper::Log(
            klhelper::LogFormat(L"CustomConfigurationUpdater::UpdateConfigurationIfRequired:"
                                L" refused configuration id %1%") %
                Quoted(id),
            klhelper::LogLevelWarning);
        return false;
    }
    const auto local = NewestLocalConfiguration(id);
    if (local && IdOf(local) != id)
    {
        klhelper::Log(
            L"CustomConfigurationUpdater::UpdateConfigurationIfRequired: Outdated "
            L"configuration " +
                Quoted(IdOf(local)) + L"found. New configuration: " + Quoted(id),
            klhelper::LogLevelInfo);
        local->Delete();
    }
    int serverRevision = 0;
    bool revoked = false;
    const auto required = IsUpdateRequired(settings, id, proxyWaitSeconds, serverRevision, revoked);
    if (!required)
    {
        return false;
    }
    if (revoked)
    {
        klhelper::Log(
            L"CustomConfigurationUpdater::UpdateConfigurationIfRequired: Configuration "
            L"is revoked or invalid.",
            klhelper::LogLevelVerbose);
        RevokeConfiguration(local);
    }
    else if (*required)
    {
        klhelper::Log(
            L"CustomConfigurationUpdater::UpdateConfigurationIfRequired: Configuration "
            L"is outdated.",
            klhelper::LogLevelVerbose);
        if (!UpdateConfiguration(settings, id, local))
        {
            return false;
        }
    }
    else
    {
        klhelper::Log(
            L"CustomConfigurationUpdater::UpdateConfigurationIfRequired: Configuration "
            L"is current.",
            klhelper::LogLevelVerbose);
    }
    if (GetInitialConfigurationId() == id)
    {
        m_implementation->InitialConfigurationApplied(m_platformValue);
    }
    return true;
}

std::optional<bool> CustomConfigurationUpdater::IsUpdateRequired(
    const std::shared_ptr<klhelper::ISettings>& settings, const std::wstring& id,
    int proxyWaitSeconds, int& serverRevision, bool& revoked)
{
    serverRevision = 0;
    revoked = false;
    if (!m_implementation || id.empty())
    {
        return false;
    }
    const auto local = NewestLocalConfiguration(id);
    const int localRevision =
        local && IdOf(local) == id ? local->GetIntProperty(kPropertyRevision) : 0;
    int revision = 0;
    if (DownloadRevisionNumber(settings, id, proxyWaitSeconds, revision, revoked))
    {
        if (revision == localRevision)
        {
            klhelper::Log(
                L"CustomConfigurationUpdater::IsUpdateRequired: Configuration is current.",
                klhelper::LogLevelVerbose);
            return false;
        }
        serverRevision = revision;
        klhelper::Log(L"CustomConfigurationUpdater::IsUpdateRequired: Configuration is outdated.",
                      klhelper::LogLevelVerbose);
        return true;
    }
    if (revoked)
    {
        klhelper::Log(
            L"CustomConfigurationUpdater::IsUpdateRequired: Configuration is revoked or "
            L"invalid.",
            klhelper::LogLevelVerbose);
        return true;
    }
    return std::nullopt;
}

std::wstring CustomConfigurationUpdater::Address(
    const std::shared_ptr<klhelper::ISettings>& settings, const char* folder,
    const std::wstring& id, const char* suffix) const
{
    const bool test = settings && settings->GetBool(L"UseTestMasterKeys");
    const std::string encodedId = klhelper::PercentEncode(klhelper::WStringToUtf8(id), "-._~");
    return (test ? m_servers.testServer : m_servers.server) + klhelper::Utf8ToWString(folder) +
           klhelper::Utf8ToWString(encodedId) + klhelper::Utf8ToWString(suffix);
}

std::optional<int> CustomConfigurationUpdater::ParseRevision(const std::string& body)
{
    std::string digits;
    std::copy_if(body.begin(), body.end(), std::back_inserter(digits),
                 [](char c) { return c != '\r' && c != '\n'; });
    try
    {
        return boost::lexical_cast<int>(digits);
    }
    catch (const boost::bad_lexical_cast&)
    {
        return std::nullopt;
    }
}

int CustomConfigurationUpdater::DownloadFindingProxy(const std::wstring& address,
                                                     int proxyWaitSeconds, std::string& body,
                                                     int& httpStatus)
{
    if (m_candidatesReady.Wait(std::chrono::seconds(proxyWaitSeconds)) != 1)
    {
        klhelper::Log(L"CustomConfigurationUpdater time out on wait for proxy setting",
                      klhelper::LogLevelWarning);
    }
    std::vector<klclientbase::ProxyInfo> candidates;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        candidates = m_candidates;
    }
    int result = 1;
    // The proxy is bookkeeping only: downloads here go out directly.
    for (const auto& candidate : candidates)
    {
        result = klhelper::LoadFileFromURL(address, body, kDownloadTimeoutSeconds, &httpStatus,
                                           m_servers.caFile);
        if (result == 0)
        {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_workingProxy = candidate;
            }
            klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdater::DownloadRevisionNumber"
                                              L" working proxy: %1%, %2%:%3%") %
                              candidate.type % candidate.host % candidate.port,
                          klhelper::LogLevelInfo);
            break;
        }
    }
    return result;
}

bool CustomConfigurationUpdater::DownloadRevisionNumber(
    const std::shared_ptr<klhelper::ISettings>& settings, const std::wstring& id,
    int proxyWaitSeconds, int& revision, bool& revoked)
{
    const std::wstring address = Address(settings, "/rev/", id, ".txt");
    revoked = false;
    std::int32_t proxyType = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        proxyType = m_workingProxy.type;
    }
    std::string body;
    int result = 1;
    int httpStatus = 0;
    if (proxyType == klclientbase::ProxyTypeInvalid)
    {
        result = DownloadFindingProxy(address, proxyWaitSeconds, body, httpStatus);
    }
    else
    {
        result = klhelper::LoadFileFromURL(address, body, kDownloadTimeoutSeconds, &httpStatus,
                                           m_servers.caFile);
    }

    if (result == 0)
    {
        if (const auto number = ParseRevision(body))
        {
            revision = *number;
            klhelper::Log(
                klhelper::LogFormat(L"CustomConfigurationUpdater::DownloadRevisionNumber: "
                                    L"Downloaded revision number %1%") %
                    revision,
                klhelper::LogLevelVerbose);
            return true;
        }
        klhelper::Log(
            L"CustomConfigurationUpdater::DownloadRevisionNumber: Failed to convert "
            L"revision number. bad lexical cast",
            klhelper::LogLevelError);
        klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdater::DownloadRevisionNumber: "
                                          L"Requested: %1%, result : %2%") %
                          address % klhelper::Utf8ToWStringCF(body.c_str()),
                      klhelper::LogLevelVerbose);
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdater::DownloadRevisionNumber: Failed "
                                      L"to download configuration. Result: %1%, Http code: %2%") %
                      result % httpStatus,
                  klhelper::LogLevelError);
    if (httpStatus == kHttpNotFound)
    {
        revoked = true;
        klhelper::Log(
            L"CustomConfigurationUpdater::DownloadRevisionNumber: No configuration "
            L"available. Revoke.",
            klhelper::LogLevelInfo);
    }
    return false;
}

bool CustomConfigurationUpdater::UpdateConfiguration(
    const std::shared_ptr<klhelper::ISettings>& settings, const std::wstring& id,
    const std::shared_ptr<ICustomConfiguration>& local)
{
    std::wstring archive;
    if (!m_implementation || !m_implementation->GetTemporaryArchivePath(archive) || archive.empty())
    {
        return false;
    }
    if (!DownloadConfiguration(settings, id, archive))
    {
        CleanUpDownloadedFiles(archive, L"", {});
        return false;
    }
    std::wstring folder;
    std::vector<std::wstring> entries;
    if (!m_implementation->UnzipArchive(archive, folder, entries))
    {
        CleanUpDownloadedFiles(archive, folder, entries);
        return false;
    }
    if (local && IdOf(local) != id)
    {
        klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdater::UpdateConfiguration: The "
                                          L"existing configuration doesn't match the expected id. "
                                          L"Downloaded: %1%, existing: %2% ") %
                          id % IdOf(local),
                      klhelper::LogLevelWarning);
        local->Delete();
    }
    bool stored = false;
    const auto downloaded = CreateCustomConfiguration(folder, m_acceptedModules, false);
    if (!downloaded)
    {
        klhelper::Log(
            L"CustomConfigurationUpdater::UpdateConfiguration: The downloaded "
            L"configuration is not valid.",
            klhelper::LogLevelError);
    }
    else if (IdOf(downloaded) != id)
    {
        klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdater::UpdateConfiguration: The "
                                          L"downloaded configuration doesn't match the expected "
                                          L"id. Downloaded: %1%, expected: %2% ") %
                          id % IdOf(downloaded),
                      klhelper::LogLevelError);
    }
    else
    {
        bool written = false;
        for (const auto& target : m_implementation->GetConfigurationFolders(id, true))
        {
            if (klplatform::HasReadWriteAccess(klhelper::WStringToUtf8(target)))
            {
                stored = downloaded->Update(target);
                written = true;
                break;
            }
        }
        if (!written)
        {
            klhelper::Log(
                L"CustomConfigurationUpdater::UpdateConfiguration: The downloaded "
                L"configuration could not be written to the disk.",
                klhelper::LogLevelError);
        }
    }
    CleanUpDownloadedFiles(archive, folder, entries);
    return stored;
}

bool CustomConfigurationUpdater::DownloadConfiguration(
    const std::shared_ptr<klhelper::ISettings>& settings, const std::wstring& id,
    const std::wstring& archivePath)
{
    const std::wstring address = Address(settings, "/configs/", id, ".zip");
    klclientbase::ProxyInfo proxy;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        proxy = m_workingProxy;
    }
    if (UsesProxy(proxy))
    {
        klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdater::DownloadConfiguration: "
                                          L"proxy %1%:%2% not used by this download") %
                          proxy.host % proxy.port,
                      klhelper::LogLevelWarning);
    }
    const int result = klhelper::LoadFileFromURL(address, archivePath, kDownloadTimeoutSeconds,
                                                 nullptr, m_servers.caFile);
    if (result != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdater::DownloadConfiguration: "
                                          L"Failed to download configuration. Result: %1%") %
                          result,
                      klhelper::LogLevelError);
    }
    return result == 0;
}

bool CustomConfigurationUpdater::RevokeConfiguration(
    const std::shared_ptr<ICustomConfiguration>& local)
{
    if (local)
    {
        klhelper::Log(
            L"CustomConfigurationUpdater::RevokeConfiguration: id: " + Quoted(IdOf(local)),
            klhelper::LogLevelInfo);
        local->Delete();
    }
    return true;
}

bool CustomConfigurationUpdater::CleanUpDownloadedFiles(const std::wstring& archivePath,
                                                        const std::wstring& folder,
                                                        const std::vector<std::wstring>& entries)
{
    namespace fs = std::filesystem;
    bool all = true;
    const auto removeOne = [&all](const fs::path& path)
    {
        std::error_code error;
        fs::remove(path, error);
        if (error)
        {
            all = false;
            klhelper::Log(
                klhelper::LogFormat(L"CustomConfigurationUpdater::CleanUpDownloadedFiles. "
                                    L"Couldn't delete file/folder %1%. %2%") %
                    klhelper::Utf8ToWString(path.string()) %
                    klhelper::Utf8ToWString(error.message()),
                klhelper::LogLevelError);
        }
    };
    const fs::path unpackFolder(klhelper::WStringToUtf8(folder));
    for (const auto& entry : entries)
    {
        removeOne(unpackFolder / klhelper::WStringToUtf8(entry));
    }
    if (!archivePath.empty())
    {
        removeOne(fs::path(klhelper::WStringToUtf8(archivePath)));
    }
    if (!folder.empty())
    {
        removeOne(unpackFolder);
    }
    return all;
}

}  // namespace klcustomizable
