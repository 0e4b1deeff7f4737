#include "settings/classes/MachineSettings.h"

#include <array>
#include <atomic>
#include <cstring>
#include <shared_mutex>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <boost/variant/get.hpp>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/identity/Guid.h"
#include "core/identity/ProductEdition.h"
#include "core/identity/ProductVersion.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "crypto/legacy/CEncryption.h"
#include "platform/application/services/LaunchJobs.h"
#include "platform/user/ConsoleUser.h"
#include "settings/network/NetworkSideServices.h"
#include "settings/records/SRPPasswordHelper.h"
#include "settings/storage/ProcessSituation.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/SettingsCommand.h"
#include "settings/store/SettingsKeyTable.h"
#include "settings/store/SettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMigration.h"

namespace klnetwork
{
namespace
{
namespace MachineKeys = MachineSettingsKeys;
namespace C = MachineSettingsClientKeys;
namespace B = klhelper::BaseSettingsKeys;
using klhelper::PropertyValue;

using namespace klhelper::SettingsCommandFormat;

constexpr std::uint32_t kExchanged = klhelper::AttributeExchanged;
constexpr std::uint32_t kNotTakenOver = klhelper::AttributeNotTakenOver;
// Keys of class 2 stay out of the internal synchronisation.
constexpr std::uint32_t kNotInternallySynchronised = klhelper::AttributeKeyClass2;

constexpr std::uint8_t kCommandReloadPreferences = 110;
constexpr std::uint8_t kCommandServiceStateChanged = 109;
constexpr std::uint32_t kLanModeStatistic = 15;
constexpr std::uint32_t kPrivateKeyBufferSize = 1000;

constexpr const char* kProductDomain = klhelper::StoragePlistOSX::kApplicationId;
constexpr const char* kMachineDomain = klhelper::StoragePlistOSX::kMachineApplicationId;
constexpr const char* kSystemProductDomain = "/Library/Preferences/com.kolmarinth.kolmarinth10";

// Set while OnAlwaysOnlineChanged puts a refused change back.
std::atomic<bool> g_alwaysOnlineRevertUnderWay{false};
}  // namespace

MachineSettings::MachineSettings()
{
    RegisterMachineKeys();
    ConnectModifySetFunction(B::Gatewayname,
                             [this](const std::wstring& key, const PropertyValue& value,
                                    const klhelper::SetContinuation& setter)
                             { return ModifySetFun_CustomServer(key, value, setter); });
    ConnectBoolChanged(C::Always_Online, [this](const std::wstring& key, bool previous)
                       { OnAlwaysOnlineChanged(key, previous); });
    RegisterProperty(
        MachineKeys::ProxyAutoList, std::vector<std::wstring>(),
        klhelper::AttributeKeyClass3 | klhelper::AttributeMachineSettings |
            klhelper::AttributeNotTakenOver | klhelper::AttributeStoredInCustomizedEdition |
            klhelper::AttributeStoredInModule21 | klhelper::AttributeStoredInMeetingEdition,
        klhelper::ValueTypeStringVector);
    ConnectLoggingSettings();
}

MachineSettings::~MachineSettings() = default;

void MachineSettings::RegisterMachineKeys()
{
    using namespace klhelper;
    RegisterKeyTable(
        *this,
        {{MachineKeys::UsageEnvironment, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {MachineKeys::UsageEnvironmentBackup, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeInt},
         {MachineKeys::LastRouterPerformance, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString},
         {MachineKeys::LastKeepalivePerformance, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString},
         {MachineKeys::PK, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeByteArray | ValueTypeBuiltInKeyEncrypted},
         {MachineKeys::SK, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeByteArray | ValueTypeBuiltInKeyEncrypted},
         {MachineKeys::Certificate, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeByteArray},
         {MachineKeys::CertificateKey, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeByteArray | ValueTypePerKeyEncrypted},
         {MachineKeys::LastAsyncTimestamp, AttributeKeyClass3 | AttributeMachineSettings,
          ValueTypeString},
         {MachineKeys::MaxPacketSizeWithPriorization, 2048,
          AttributeKeyClass3 | AttributeMachineSettings, ValueTypeInt},
         {MachineKeys::MaxHttpPacketSizeWithPriorization, 16384,
          AttributeKeyClass3 | AttributeMachineSettings, ValueTypeInt},
         {MachineKeys::LimitForGetInsteadPost, 300,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten, ValueTypeInt},
         {MachineKeys::ForceUseHttp,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
              AttributeStoredInCustomizedEdition | AttributeStoredInModule21 |
              AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {MachineKeys::TempProxyPasswordA,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeString},
         {MachineKeys::TempProxyPasswordW,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeString},
         {MachineKeys::TempOptionsPasswordA,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeString},
         {MachineKeys::TempOptionsPasswordW,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeString},
         {MachineKeys::AllowedConnectionProtocols, 15,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
              AttributeStoredInCustomizedEdition | AttributeStoredInModule21 |
              AttributeStoredInMeetingEdition,
          ValueTypeInt}});
    // The default of the first row is read from the allowed protocols above.
    RegisterKeyTable(
        *this, {{MachineKeys::ConnectionProtocol, ConnectionProtocolFromAllowed(),
                 AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
                     AttributeNeverLoaded | AttributeEditionFilter200 | AttributeEditionFilter400,
                 ValueTypeInt},
                {MachineKeys::UDPMaxPunches, 20,
                 AttributeKeyClass3 | AttributeMachineSettings |
                     AttributeStoredInCustomizedEdition | AttributeEditionFilter200 |
                     AttributeEditionFilter400 | AttributeStoredInMeetingEdition,
                 ValueTypeInt},
                {MachineKeys::UDPPingVersion, 2,
                 AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
                     AttributeStoredInCustomizedEdition | AttributeStoredInModule21 |
                     AttributeStoredInMeetingEdition,
                 ValueTypeInt},
                {MachineKeys::LastMACUsed,
                 AttributeKeyClass3 | AttributeMachineSettings | AttributeStoredWhenPresent,
                 ValueTypeStringVector},
                {MachineKeys::RemoteMonitoring_LastStates,
                 AttributeKeyClass3 | AttributeMachineSettings, ValueTypeIntVector},
                {MachineKeys::RemoteMonitoring_AckAccountIDs,
                 AttributeKeyClass3 | AttributeMachineSettings,
                 ValueTypeIntVector | ValueTypeBuiltInKeyEncrypted},
                {MachineKeys::RemoteMonitoring_Timestamps,
                 AttributeKeyClass3 | AttributeMachineSettings, ValueTypeStringVector},
                {MachineKeys::OstravaneAgentInstalledTimeout, 120,
                 AttributeKeyClass3 | AttributeMachineSettings | AttributeNotTakenOver |
                     AttributeNeverWritten | AttributeEditionFilter200 | AttributeEditionFilter400,
                 ValueTypeInt},
                {MachineKeys::TempSecurityPasswordExported,
                 AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
                     AttributeEditionFilter200 | AttributeEditionFilter400,
                 ValueTypeString | ValueTypeBuiltInKeyEncrypted},
                {MachineKeys::TempMultiPwdMgmtPWDsExported,
                 AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
                     AttributeEditionFilter200 | AttributeEditionFilter400,
                 ValueTypeStringVector},
                {MachineKeys::VPN_IP,
                 AttributeKeyClass3 | AttributeEditionFilter200 | AttributeEditionFilter400,
                 ValueTypeInt}});
}

void MachineSettings::SetNetworkSideServices(std::shared_ptr<INetworkSideServices> services)
{
    std::atomic_store(&m_services, std::move(services));
}

std::shared_ptr<INetworkSideServices> MachineSettings::Services() const
{
    return std::atomic_load(&m_services);
}

void MachineSettings::SetProperty(const std::wstring& key, const PropertyValue& value,
                                  bool /*doNotPersist*/, klhelper::PropertyChangedBy changedBy)
{
    const std::shared_ptr<klhelper::PropertyEntry> entry = GetPropertyEntry(key);
    {
        std::unique_lock<std::shared_mutex> lock(entry->Lock());
        if (GetPropertyValue(key) == value)
        {
            return;
        }
    }
    klasiolib::AsioSettings::SetProperty(key, value, false, changedBy);
    if ((entry->GetFlags().attributes & kExchanged) != 0)
    {
        SendSettingToProcesses(key, -1, kExchangeMask);
    }
}

void MachineSettings::SetPropertyForThisRun(const std::wstring& key, const PropertyValue& value)
{
    klasiolib::AsioSettings::SetProperty(key, value, true, klhelper::ChangedByUser);
}

void MachineSettings::SetPropertyFromCommand(const klhelper::BCommand& command)
{
    const std::wstring key = command.GetParamString(kKeyParameter).second;
    if (key.empty())
    {
        return;
    }
    const std::shared_ptr<klhelper::PropertyEntry> entry = GetPropertyEntry(key);
    std::unique_lock<std::shared_mutex> lock(entry->Lock());
    const std::uint32_t attributes = entry->GetFlags().attributes;
    if ((attributes & kExchanged) == 0 || (attributes & kNotTakenOver) != 0)
    {
        return;
    }
    PropertyValue previous;
    PropertyValue received;
    try
    {
        previous =
            command.GetParamAny(kPreviousValueParameter, kPreviousDescriptorParameter).second;
        received = command.GetParamAny(kValueParameter, kValueDescriptorParameter).second;
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(
            klhelper::LogFormat(L"MachineSettings::SetPropertyFromCommand %1%") % key, error);
        return;
    }
    // A command without a value, or with one of another kind than the key
    // holds, would replace the setting by something it cannot be.
    if (received.Kind() != GetDefaultValue(key).Kind())
    {
        klhelper::Log(klhelper::LogFormat(
                          L"MachineSettings::SetPropertyFromCommand: no valid value for %1%") %
                          key,
                      klhelper::LogLevelError);
        return;
    }
    const PropertyValue current = GetPropertyValue(key);
    const bool passOn = !(received == current && received == previous);
    const bool apply = current == previous;
    lock.unlock();
    if (apply)
    {
        try
        {
            klasiolib::AsioSettings::SetProperty(key, received, false, klhelper::ChangedByLogic);
        }
        catch (const boost::bad_get& error)
        {
            klhelper::LogException(
                klhelper::LogFormat(
                    L"MachineSettings::SetPropertyFromCommand %1% of another kind") %
                    key,
                error);
            return;
        }
    }
    if (passOn)
    {
        SendSettingToProcesses(key, -1, kExchangeMask);
    }
}

bool MachineSettings::IsAvailable()
{
    if (klhelper::IsEditionModule21() || klhelper::IsEditionCustomized() ||
        klhelper::IsEditionModule5())
    {
        return false;
    }
    return !m_queryFlag;
}

bool MachineSettings::LoadMachineSettings(std::uint32_t a, std::uint32_t b)
{
    const std::shared_ptr<klhelper::StorageInterface> storage =
        klhelper::CreateSettingsStorage(1, false);
    const bool loaded = LoadFromStorage(storage, klhelper::PropertyFlags(a, b));
    // "Uses_CustomServer" is never stored: it says whether "Gatewayname" names
    // a server of the machine's own, and a set of "Gatewayname" keeps it so.
    // A stored gateway name is loaded without that set, so the flag follows it
    // here; else a restarted machine would take its master from the gateway
    // name but ping the built-in host and try direct carriers to partners.
    SetProperty(B::Uses_CustomServer, !CustomServerName(GetString(B::Gatewayname)).empty(), false,
                klhelper::ChangedByLogic);
    if (!klhelper::IsEditionModule21())
    {
        SetInstallerTempSettings(storage);
        RemoveInstallerPassword(storage);
    }
    else
    {
        SetProperty(B::Logging, false, false, klhelper::ChangedByUser);
    }
    SetProperty(B::Version, klhelper::GetVersionString(), false, klhelper::ChangedByUser);
    EnsureClientIC();
    SetPrivateKeysFromSettings();
    return loaded;
}

void MachineSettings::SetInstallerTempSettings(
    const std::shared_ptr<klhelper::StorageInterface>& storage)
{
    try
    {
        if (!storage || !storage->HasValue(MachineKeys::TempSecurityPasswordExported))
        {
            return;
        }
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(
            L"MachineSettings::SetInstallerTempSettings SecurityPasswordExported", error);
        return;
    }
    klhelper::Log(L"MachineSettings::SetInstallerTempSettings: importing permanent password",
                  klhelper::LogLevelInfo);
    const std::wstring clearPassword = GetString(MachineKeys::TempSecurityPasswordExported);
    const klhelper::ByteArrayTuple record =
        klshared::CSRPPasswordHelper::CreateSRPPassword(clearPassword, *this);
    if (!record.Empty())
    {
        SetProperty(C::PermanentPassword, record, false, klhelper::ChangedByUser);
    }
    else
    {
        klhelper::Log(L"MachineSettings::SetInstallerTempSettings: permanent password invalid",
                      klhelper::LogLevelError);
    }
}

// The hand-over password leaves the storage, and its clear text leaves the
// memory of the settings too (the key is never written, so this touches only
// the loaded value).
void MachineSettings::RemoveInstallerPassword(
    const std::shared_ptr<klhelper::StorageInterface>& storage)
{
    if (!GetString(MachineKeys::TempSecurityPasswordExported).empty())
    {
        SetProperty(MachineKeys::TempSecurityPasswordExported, L"", false, klhelper::ChangedByUser);
    }
    try
    {
        if (storage->HasValue(MachineKeys::TempSecurityPasswordExported))
        {
            storage->DeleteValue(MachineKeys::TempSecurityPasswordExported);
            storage->Synchronize();
        }
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(
            L"MachineSettings::LoadMachineSettings remove SecurityPasswordExported", error);
    }
}

void MachineSettings::SetPrivateKeysFromSettings()
{
    try
    {
        const klhelper::ByteArrayTuple keyExchangeKey = GetByteArrayPtrTuple(MachineKeys::PK);
        const klhelper::ByteArrayTuple signatureKey = GetByteArrayPtrTuple(MachineKeys::SK);
        if (!keyExchangeKey.Empty() && !signatureKey.Empty() &&
            klhelper::CEncryption::SetPrivateKeys(keyExchangeKey.Data(), keyExchangeKey.Length(),
                                                  signatureKey.Data(), signatureKey.Length()))
        {
            return;
        }
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"MachineSettings::SetPrivateKeysFromSettings", error);
    }
    klhelper::CEncryption::GeneratePrivateKeys();
    const std::array<std::pair<int, const wchar_t*>, 2> keys = {
        {{0, MachineKeys::PK}, {1, MachineKeys::SK}}};
    for (const auto& [index, key] : keys)
    {
        std::vector<std::uint8_t> buffer(kPrivateKeyBufferSize);
        std::uint32_t length = kPrivateKeyBufferSize;
        if (klhelper::CEncryption::GetPrivateKey(index, buffer.data(), length))
        {
            SetProperty(key, klhelper::ByteArrayTuple::Copy(buffer.data(), length), false,
                        klhelper::ChangedByUser);
        }
        std::memset(buffer.data(), 0, buffer.size());
    }
}

int MachineSettings::ConnectionProtocolFromAllowed()
{
    const int allowed = GetInt(MachineKeys::AllowedConnectionProtocols);
    for (const int protocol : {2, 1, 4, 8})
    {
        if ((allowed & protocol) != 0)
        {
            return protocol;
        }
    }
    return 2;
}

std::wstring MachineSettings::CustomServerName(std::wstring name)
{
    if (name == GetString(B::BuiltInMasterServer) ||
        name == GetString(B::BuiltInMasterServerEarlier))
    {
        name.clear();
    }
    return name;
}

bool MachineSettings::ModifySetFun_CustomServer(const std::wstring& /*key*/,
                                                const PropertyValue& value,
                                                const klhelper::SetContinuation& setter)
{
    std::wstring name;
    try
    {
        name = boost::get<std::wstring>(value);
    }
    catch (const boost::bad_get& error)
    {
        klhelper::LogException(L"MachineSettings::ModifySetFun_CustomServer", error);
        return false;
    }
    name = CustomServerName(std::move(name));
    if (name == GetString(B::Gatewayname))
    {
        return false;
    }
    setter(B::Gatewayname, name);
    SendSettingToProcesses(B::Gatewayname, -1, kGatewayMask);
    SetProperty(B::Uses_CustomServer, !name.empty(), false, klhelper::ChangedByUser);
    SetProperty(MachineKeys::ConnectionProtocol, ConnectionProtocolFromAllowed(), false,
                klhelper::ChangedByUser);
    if (const std::shared_ptr<INetworkSideServices> services = Services())
    {
        services->LoadMasterSignatureKey();
        if (services->HasKeepAliveClient())
        {
            services->ForceNewMasterLogin();
        }
    }
    return false;
}

void MachineSettings::SendToGuiProcesses(std::uint8_t commandType, bool withZeroParameter,
                                         int osSession)
{
    const std::shared_ptr<INetworkSideServices> services = Services();
    if (!services)
    {
        return;
    }
    klhelper::BCommand command(commandType, kCommandClass, nullptr);
    if (withZeroParameter)
    {
        std::array<std::uint8_t, 4> zero{};
        command.AddParam(klhelper::ipccontrol::interfacenotice::kUserId, zero.data(),
                         static_cast<std::int32_t>(zero.size()));
    }
    services->SendToProcesses(command, kInterfaceMask, osSession);
}

void MachineSettings::OnAlwaysOnlineChanged(const std::wstring& /*key*/, bool previous)
{
    if (const std::shared_ptr<INetworkSideServices> services = Services())
    {
        services->UpdateOnlineState();
    }
    if (!klhelper::IsEditionFullClient())
    {
        return;
    }
    const bool alwaysOnline = GetBool(C::Always_Online);
    if (alwaysOnline == previous)
    {
        return;
    }
    const bool host = klhelper::IsEditionUnattended();
    const std::shared_ptr<klplatform::LaunchJobs> jobs = klplatform::GetLaunchJobs();
    if (klhelper::ProcessSituation::IsRoot())
    {
        if (!jobs->WriteLaunchDaemonPropertyLists(!alwaysOnline, host))
        {
            klhelper::Log(
                L"MachineSettings::OnAlwaysOnlineChanged: launch property lists not "
                L"written",
                klhelper::LogLevelError);
        }
        if (alwaysOnline)
        {
            return;
        }
        if (!jobs->RemoveAuthPluginMechanism())
        {
            klhelper::Log(L"MachineSettings::OnAlwaysOnlineChanged: login mechanism not removed",
                          klhelper::LogLevelError);
        }
        klhelper::UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaultsFromDomain(
            kMachineDomain, kSystemProductDomain);
        SendToGuiProcesses(kCommandReloadPreferences, false, -1);
        SendToGuiProcesses(kCommandServiceStateChanged, true, -1);
        if (!jobs->UnloadServiceDaemon())
        {
            klhelper::Log(L"MachineSettings::OnAlwaysOnlineChanged: service not unloaded",
                          klhelper::LogLevelError);
        }
        return;
    }
    if (g_alwaysOnlineRevertUnderWay.load())
    {
        return;
    }
    klhelper::UserDefaultsMigration::ReplaceDefaultsInDomainWithDefaultsFromDomain(kProductDomain,
                                                                                   kMachineDomain);
    klplatform::HelperArgumentFlags arguments;
    arguments.deleteOverrides = true;
    arguments.updateLaunchPropertyLists = true;
    arguments.launchPropertyListValue = !alwaysOnline;
    arguments.loadDaemon = true;
    arguments.host = host;
    arguments.addAuthPluginMechanism = alwaysOnline;
    arguments.removeAuthPluginMechanism = !alwaysOnline;
    if (jobs->LaunchPrivilegedHelper(arguments))
    {
        SendToGuiProcesses(kCommandServiceStateChanged, true, klplatform::ConsoleUserId());
        return;
    }
    klhelper::Log(
        L"MachineSettings::OnAlwaysOnlineChanged: privileged helper not started, "
        L"setting reverted",
        klhelper::LogLevelError);
    g_alwaysOnlineRevertUnderWay.store(true);
    SetProperty(C::Always_Online, !alwaysOnline, false, klhelper::ChangedByUser);
    g_alwaysOnlineRevertUnderWay.store(false);
}

void MachineSettings::ConnectNetworkHandlers()
{
    const auto applyLan = [this](const std::wstring&, bool) { ApplyLanSettings(); };
    ConnectBoolChanged(C::LanOnly, applyLan);
    ConnectBoolChanged(C::General_DirectLAN, applyLan);
    ConnectBoolChanged(C::LanOnly, [this](const std::wstring& key, bool previous)
                       { OnLanOnlyChanged(key, previous); });
    if (const std::shared_ptr<INetworkSideServices> services = Services())
    {
        services->ConnectOnlineNotification(*this);
    }
}

void MachineSettings::ApplyLanSettings()
{
    std::lock_guard<std::mutex> lock(m_lanMutex);
    const bool lanMode = GetBool(C::General_DirectLAN) || GetBool(C::LanOnly);
    const std::shared_ptr<INetworkSideServices> services = Services();
    if (!services)
    {
        return;
    }
    if (lanMode)
    {
        services->SetMachineStatisticsValue(kLanModeStatistic, 1);
        services->CreateLanAcceptServer();
    }
    else
    {
        services->StopLanAcceptServer();
    }
}

void MachineSettings::OnLanOnlyChanged(const std::wstring& /*key*/, bool previous)
{
    const std::shared_ptr<INetworkSideServices> services = Services();
    if (!services || !services->HasKeepAliveClient())
    {
        return;
    }
    const bool lanOnly = GetBool(C::LanOnly);
    if (lanOnly == previous)
    {
        return;
    }
    if (lanOnly)
    {
        services->StopKeepAliveSession();
    }
    else
    {
        services->StartKeepAliveSession();
    }
}

void MachineSettings::ImportAttractionGuidBackup()
{
    const klhelper::Guid backup = klhelper::StringToGuid(GetString(B::MIDAttractionGUIDBackup));
    if (backup.IsNull())
    {
        return;
    }
    if (klhelper::StringToGuid(GetString(B::MIDAttractionGUID)).IsNull())
    {
        SetProperty(B::MIDAttractionGUID,
                    klhelper::GuidToString(backup, klhelper::GuidFormatBraces), false,
                    klhelper::ChangedByUser);
    }
    SetProperty(B::MIDAttractionGUIDBackup, L"", false, klhelper::ChangedByUser);
}

void MachineSettings::SendSettingToProcesses(const std::wstring& key, int osSession,
                                             std::uint32_t processMask)
{
    const std::shared_ptr<INetworkSideServices> services = Services();
    if (!services)
    {
        return;
    }
    PropertyValue value;
    {
        const std::shared_ptr<klhelper::PropertyEntry> entry = GetPropertyEntry(key);
        std::shared_lock<std::shared_mutex> lock(entry->Lock());
        value = GetPropertyValue(key);
    }
    services->SendToProcesses(klhelper::BuildSettingsCommand(key, value), processMask, osSession);
}

void MachineSettings::SendMatchingSettings(const CommandWriter& writer,
                                           std::uint32_t excludedAttributes)
{
    ForEachProperty(
        [&](const std::wstring& key, const std::shared_ptr<klhelper::PropertyEntry>& entry,
            const PropertyValue& value)
        {
            const std::uint32_t attributes = entry->GetFlags().attributes;
            if ((attributes & kExchanged) != 0 && (attributes & excludedAttributes) == 0)
            {
                writer(klhelper::BuildSettingsCommand(key, value));
            }
        },
        true);
}

void MachineSettings::SendAllMachineSettings(const CommandWriter& writer)
{
    SendMatchingSettings(writer, 0);
}

void MachineSettings::SynchroniseAllInternalMachineSettings(const CommandWriter& writer)
{
    SendMatchingSettings(writer, kNotInternallySynchronised);
}

}  // namespace klnetwork
