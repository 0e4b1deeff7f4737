#include "settings/store/Settings.h"

#include <boost/signals2/connection.hpp>
#include <boost/variant/get.hpp>

#include "core/errors/CException.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "crypto/random/KLAutoSeededRandomPool.h"
#include "settings/network/MasterServer.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/storage/StoredValueKeys.h"
#include "settings/store/PropertyHandler.h"
#include "settings/store/SettingsCommand.h"
#include "settings/store/SettingsExceptions.h"
#include "settings/store/SettingsKeyTable.h"
#include "settings/store/SettingsKeys.h"

namespace klhelper
{
namespace
{
using namespace SettingsCommandFormat;
}  // namespace

Settings::Settings(const PropertyFlags& settingsKind,
                   const std::vector<std::shared_ptr<ISettingsConverter>>& converters)
    : m_handler(PropertyHandler::Create(settingsKind))
{
    m_converters.push_back(std::make_shared<SettingsConverter>());
    m_converters.insert(m_converters.end(), converters.begin(), converters.end());
    RegisterBaseKeys();
    m_ownConnections.emplace_back(m_handler->ConnectIntChanged(
        BaseSettingsKeys::ClientID, [this](const std::wstring&, int) { OnClientIDChanged(); }));
    OnClientIDChanged();
    m_ownConnections.emplace_back(m_handler->ConnectStringChanged(
        BaseSettingsKeys::Version,
        [this](const std::wstring&, std::wstring) { OnVersionChanged(); }));
    OnVersionChanged();
    m_ownConnections.emplace_back(m_handler->ConnectValueChanged(
        BaseSettingsKeys::BuiltInStorageKey,
        [this](const std::wstring&, const PropertyValue&) { OnBuiltInStorageKeyChanged(); }));
}

Settings::~Settings() = default;

void Settings::RegisterBaseKeys()
{
    namespace K = BaseSettingsKeys;
    RegisterKeyTable(
        *this,
        {{K::ClientIC,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNotTakenOver |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeInt},
         {K::ClientID, AttributeKeyClass3 | AttributeMachineSettings, ValueTypeInt},
         {K::Gatewayname, AttributeKeyClass1 | kExchangedMachineKey, ValueTypeString},
         {K::Logging, true,
          AttributeKeyClass2 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition | AttributeStoredInModule26,
          ValueTypeBool},
         {K::Log_Level, 100,
          AttributeKeyClass1 | kExchangedMachineKey | AttributeNeverWritten |
              AttributeStoredInCustomizedEdition | AttributeStoredInMeetingEdition |
              AttributeStoredInModule26,
          ValueTypeInt},
         {K::Log_Directory, CLogging::Instance().GetLogDirectory(),
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNeverWritten |
              AttributeStoredInModule26,
          ValueTypeString},
         {K::Logging_Is_Paused, AttributeKeyClass3 | AttributeExchanged | AttributeStoredInModule26,
          ValueTypeBool},
         {K::MaxLogFileSize, 1,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNeverWritten |
              AttributeStoredInCustomizedEdition | AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {K::Version,
          AttributeKeyClass4 | kExchangedMachineKey | AttributeNotTakenOver | AttributeNeverLoaded |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeString},
         {K::Uses_CustomServer, AttributeKeyClass3 | AttributeExchanged, ValueTypeBool},
         {K::IPC_Port_Service, 5939,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNotTakenOver |
              AttributeStoredInModule26,
          ValueTypeInt},
         {K::UseTestMasterKeys, AttributeKeyClass1 | kExchangedMachineKey | AttributeNotTakenOver,
          ValueTypeBool},
         {K::MIDVersion,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeEditionFilter200 |
              AttributeEditionFilter400 | AttributeStoredWhenPresent,
          ValueTypeInt},
         {K::MIDBetaVersion,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
              AttributeStoredInCustomizedEdition | AttributeEditionFilter200 |
              AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {K::MIDAttractionGUID,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNotTakenOver |
              AttributeEditionFilter200 | AttributeEditionFilter400 | AttributeStoredWhenPresent,
          ValueTypeString},
         {K::MIDAttractionGUIDBackup,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNotTakenOver |
              AttributeStoredInCustomizedEdition | AttributeEditionFilter200 |
              AttributeEditionFilter400 | AttributeStoredInMeetingEdition,
          ValueTypeString},
         {K::MIDInitiativeGUID,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNotTakenOver |
              AttributeEditionFilter200 | AttributeEditionFilter400 | AttributeStoredWhenPresent,
          ValueTypeString},
         {K::MIDForceUpdate,
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNotTakenOver |
              AttributeEditionFilter200 | AttributeStoredWhenPresent,
          ValueTypeInt},
         {K::ProxyUsername,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNotTakenOver |
              AttributeStoredInCustomizedEdition | AttributeStoredInModule21 |
              AttributeStoredInMeetingEdition,
          ValueTypeString},
         {K::Proxy_Type, 1,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNotTakenOver |
              AttributeStoredInCustomizedEdition | AttributeStoredInModule21 |
              AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {K::Proxy_IP,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInModule21 | AttributeStoredInMeetingEdition,
          ValueTypeString},
         {K::IsDemoMachine,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNeverWritten | AttributeNeverLoaded,
          ValueTypeBool},
         {K::CommunityKeepAliveAllowed, true,
          AttributeKeyClass1 | kExchangedMachineKey | AttributeNeverWritten, ValueTypeBool},
         {K::SharedMemoryIPC,
          AttributeKeyClass1 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition | AttributeStoredInModule26,
          ValueTypeBool},
         {K::SharedMemoryIPCFallback, true,
          AttributeKeyClass1 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition | AttributeStoredInModule26,
          ValueTypeBool},
         // A machine setting that the other processes receive.
         {K::AddOnChannels, AttributeKeyClass3 | kExchangedMachineKey, ValueTypeInt},
         // Deployment data rather than a constant: loadable from either storage,
         // never written back by a set.
         {K::BuiltInStorageKey, BuiltInKeyMaterialToBytes(DeploymentDefaults::BuiltInStorageKey()),
          AttributeKeyClass3 | AttributeMachineSettings | AttributeUserSettings |
              AttributeNeverWritten | AttributeStoredInCustomizedEdition,
          ValueTypeByteArray},
         {K::IPCAuthenticationA,
          ByteArrayTuple::Copy(DeploymentDefaults::IpcAuthentication().a.data(), 16),
          AttributeKeyClass3 | AttributeMachineSettings | AttributeUserSettings |
              AttributeNeverWritten | AttributeStoredInCustomizedEdition,
          ValueTypeByteArray},
         {K::IPCAuthenticationB,
          ByteArrayTuple::Copy(DeploymentDefaults::IpcAuthentication().b.data(), 16),
          AttributeKeyClass3 | AttributeMachineSettings | AttributeUserSettings |
              AttributeNeverWritten | AttributeStoredInCustomizedEdition,
          ValueTypeByteArray},
         {K::LanSessionKey, DeploymentDefaults::LanSessionKey(),
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNeverWritten |
              AttributeStoredInCustomizedEdition,
          ValueTypeByteArray},
         {K::BuiltInMasterServer, DefaultBuiltInMasterServer(),
          AttributeKeyClass3 | AttributeMachineSettings | AttributeUserSettings |
              AttributeNeverWritten | AttributeStoredInCustomizedEdition,
          ValueTypeString},
         {K::BuiltInMasterServerEarlier, DefaultBuiltInMasterServerEarlier(),
          AttributeKeyClass3 | AttributeMachineSettings | AttributeUserSettings |
              AttributeNeverWritten | AttributeStoredInCustomizedEdition,
          ValueTypeString},
         {K::AccountPictureHost, std::wstring(L"pictures.kolmarinth.com"),
          AttributeKeyClass3 | AttributeMachineSettings | AttributeUserSettings |
              AttributeNeverWritten | AttributeStoredInCustomizedEdition,
          ValueTypeString}});
}

void Settings::OnClientIDChanged()
{
    const int clientId = m_handler->GetInt(BaseSettingsKeys::ClientID);
    std::lock_guard<std::mutex> lock(m_clientIdMutex);
    m_clientId = clientId;
}

void Settings::OnVersionChanged()
{
    std::wstring version = m_handler->GetString(BaseSettingsKeys::Version);
    std::lock_guard<std::mutex> lock(m_versionMutex);
    m_version = std::move(version);
}

void Settings::OnBuiltInStorageKeyChanged()
{
    BuiltInKeyMaterial material;
    if (BuiltInKeyMaterialFromBytes(
            m_handler->GetByteArrayPtrTuple(BaseSettingsKeys::BuiltInStorageKey), material))
    {
        SetDefaultBuiltInStorageKey(material);
    }
    else
    {
        Log(L"Settings: BuiltInStorageKey ignored, it needs 48 bytes", LogLevelError);
    }
}

boost::signals2::connection Settings::ConnectModifySetFunction(const std::wstring& key,
                                                               const ModifySetSlot& slot)
{
    return m_handler->ConnectModifySetFunction(key, slot);
}

boost::signals2::connection Settings::ConnectValueChanged(const std::wstring& key,
                                                          const ValueChangedSlot& slot)
{
    return m_handler->ConnectValueChanged(key, slot);
}

boost::signals2::connection Settings::ConnectIntChanged(const std::wstring& key,
                                                        const IntChangedSlot& slot)
{
    return m_handler->ConnectIntChanged(key, slot);
}

boost::signals2::connection Settings::ConnectBoolChanged(const std::wstring& key,
                                                         const BoolChangedSlot& slot)
{
    return m_handler->ConnectBoolChanged(key, slot);
}

void Settings::SetPropertyFromCommand(const BCommand& command)
{
    const std::wstring key = command.GetParamString(kKeyParameter).second;
    if (key.empty())
    {
        return;
    }
    try
    {
        const PropertyValue value =
            command.GetParamAny(kValueParameter, kValueDescriptorParameter).second;
        if (value.Kind() == PropertyKindUndefined)
        {
            Log(LogFormat(L"Settings::SetPropertyFromCommand: no value for %1%") % key,
                LogLevelError);
            return;
        }
        m_handler->SetProperty(key, value, false, ChangedByLogic);
    }
    catch (const CException& error)
    {
        LogException(LogFormat(L"Settings::SetPropertyFromCommand %1%") % key, error);
    }
    catch (const boost::bad_get& error)
    {
        LogException(LogFormat(L"Settings::SetPropertyFromCommand %1% of another kind") % key,
                     error);
    }
}

void Settings::ConnectLoggingSettings()
{
    namespace K = BaseSettingsKeys;
    m_ownConnections.emplace_back(m_handler->ConnectBoolChanged(
        K::Logging, [this](const std::wstring&, bool)
        { CLogging::Instance().SetLoggingEnabled(GetBool(K::Logging)); }));
    m_ownConnections.emplace_back(
        m_handler->ConnectIntChanged(K::Log_Level, [this](const std::wstring&, int)
                                     { CLogging::Instance().SetLogLevel(GetInt(K::Log_Level)); }));
    m_ownConnections.emplace_back(m_handler->ConnectStringChanged(
        K::Log_Directory, [this](const std::wstring&, std::wstring)
        { CLogging::Instance().SetLogDirectory(GetString(K::Log_Directory)); }));
    m_ownConnections.emplace_back(m_handler->ConnectBoolChanged(
        K::Logging_Is_Paused, [this](const std::wstring&, bool)
        { CLogging::Instance().SetPaused(GetBool(K::Logging_Is_Paused)); }));
    m_ownConnections.emplace_back(m_handler->ConnectIntChanged(
        K::MaxLogFileSize, [this](const std::wstring&, int)
        { CLogging::Instance().SetMaxFileSize(GetUInt(K::MaxLogFileSize) << 20); }));
}

boost::signals2::connection Settings::ConnectStringChanged(const std::wstring& key,
                                                           const StringChangedSlot& slot)
{
    return m_handler->ConnectStringChanged(key, slot);
}

boost::signals2::connection Settings::ConnectFlagChanged(const std::wstring& key,
                                                         const FlagChangedSlot& slot)
{
    return m_handler->ConnectFlagChanged(key, slot);
}

void Settings::SetProperty(const std::wstring& key, const PropertyValue& value, bool doNotPersist,
                           PropertyChangedBy changedBy)
{
    m_handler->SetProperty(key, value, doNotPersist, changedBy);
}

PropertyValue Settings::GetDefaultValue(const std::wstring& key)
{
    return m_handler->GetDefaultValue(key);
}

PropertyFlags Settings::GetPropertyFlags(const std::wstring& key)
{
    return m_handler->GetPropertyFlags(key);
}

PropertyValue Settings::GetPropertyValue(const std::wstring& key)
{
    return m_handler->GetPropertyValue(key);
}

std::wstring Settings::GetString(const std::wstring& key)
{
    return m_handler->GetString(key);
}

int Settings::GetInt(const std::wstring& key)
{
    return m_handler->GetInt(key);
}

std::uint32_t Settings::GetUInt(const std::wstring& key)
{
    return static_cast<std::uint32_t>(m_handler->GetInt(key));
}

std::int64_t Settings::GetInt64(const std::wstring& key)
{
    return m_handler->GetInt64(key);
}

std::uint64_t Settings::GetUInt64(const std::wstring& key)
{
    return static_cast<std::uint64_t>(m_handler->GetInt64(key));
}

double Settings::GetDouble(const std::wstring& key)
{
    return m_handler->GetDouble(key);
}

bool Settings::GetBool(const std::wstring& key)
{
    return m_handler->GetBool(key);
}

ByteArrayTuple Settings::GetByteArrayPtrTuple(const std::wstring& key)
{
    return m_handler->GetByteArrayPtrTuple(key);
}

bool Settings::IsPropertyRegistered(const std::wstring& key)
{
    return m_handler->IsPropertyRegistered(key);
}

bool Settings::IsEnforced(const std::wstring& key)
{
    return m_handler->IsEnforced(key);
}

void Settings::ForEachProperty(const PropertyFunction& function, bool lock)
{
    m_handler->ForEachProperty(function, lock);
}

std::wstring Settings::GetSettingsTypeName()
{
    return m_handler->GetSettingsTypeName();
}

int Settings::GetClientID()
{
    std::lock_guard<std::mutex> lock(m_clientIdMutex);
    return m_clientId;
}

std::wstring Settings::GetVersion()
{
    std::lock_guard<std::mutex> lock(m_versionMutex);
    return m_version;
}

bool Settings::HasEnforcedDomains()
{
    return m_handler->HasEnforcedDomains();
}

std::vector<ConvertedSetting> Settings::Convert(const std::wstring& policyName,
                                                const PropertyValue& value, const bool& enforce)
{
    for (const auto& converter : m_converters)
    {
        std::vector<ConvertedSetting> converted = converter->Convert(policyName, value, enforce);
        if (!converted.empty())
        {
            return converted;
        }
    }
    return {};
}

void Settings::RegisterProperty(const std::wstring& key, const PropertyValue& defaultValue,
                                std::uint32_t attributes, std::uint32_t valueType)
{
    m_handler->RegisterProperty(key, defaultValue, attributes, valueType);
}

void Settings::RegisterValueRange(const std::wstring& key, const SettingsValueRange& range)
{
    m_handler->RegisterValueRange(key, range);
}

void Settings::SetPropertyValueInStorage(const std::wstring& key, const PropertyValue& value,
                                         const std::shared_ptr<StorageInterface>& storage,
                                         const PropertyFlags& settingsKind, bool doNotPersist,
                                         PropertyChangedBy changedBy)
{
    m_handler->SetPropertyValueInStorage(key, value, storage, settingsKind, doNotPersist,
                                         changedBy);
}

std::shared_ptr<PropertyEntry> Settings::GetPropertyEntry(const std::wstring& key)
{
    return m_handler->GetPropertyEntry(key);
}

bool Settings::LoadFromStorage(const std::shared_ptr<StorageInterface>& storage,
                               const PropertyFlags& excludeMask)
{
    m_loaded.store(true);
    return m_handler->LoadFromStorage(storage, excludeMask);
}

void Settings::SetStorage(const std::shared_ptr<StorageInterface>& storage)
{
    m_handler->SetStorage(storage);
}

bool Settings::IsLoaded() const
{
    return m_loaded.load();
}

void Settings::EnsureClientIC()
{
    if (GetInt(BaseSettingsKeys::ClientIC) != 0)
    {
        return;
    }
    KLAutoSeededRandomPool pool(false, 32);
    std::uint32_t number = 0;
    while (number == 0)
    {
        number = pool.GenerateWord32();
    }
    SetProperty(BaseSettingsKeys::ClientIC, static_cast<int>(number), false, ChangedByUser);
}

std::uint16_t Settings::LoadIPCPort(const std::shared_ptr<ISettings>& settings)
{
    try
    {
        const std::shared_ptr<StorageInterface> storage = CreateSettingsStorage(1, false);
        return static_cast<std::uint16_t>(storage->GetInt(BaseSettingsKeys::IPC_Port_Service));
    }
    catch (const CEntryNotFoundException&)
    {
    }
    catch (const CException& error)
    {
        LogException(L"Settings::LoadIPCPort", error);
    }
    if (!settings)
    {
        return 0;
    }
    return static_cast<std::uint16_t>(settings->GetInt(BaseSettingsKeys::IPC_Port_Service));
}

namespace
{
// A value of another length keeps the deployment default, so that a damaged
// setting cannot leave the handshake with a short key.
void ReadIpcConstant(ISettings& settings, const wchar_t* key, std::array<std::uint8_t, 16>& out)
{
    const ByteArrayTuple value = settings.GetByteArrayPtrTuple(key);
    if (value.Length() == out.size() && value.Data() != nullptr)
    {
        std::copy(value.Data(), value.Data() + out.size(), out.begin());
        return;
    }
    Log(L"Settings: " + std::wstring(key) + L" ignored, it needs 16 bytes", LogLevelError);
}
}  // namespace

IpcAuthenticationConstants Settings::LoadIpcAuthentication(
    const std::shared_ptr<ISettings>& settings)
{
    IpcAuthenticationConstants constants = DeploymentDefaults::IpcAuthentication();
    if (!settings)
    {
        return constants;
    }
    try
    {
        ReadIpcConstant(*settings, BaseSettingsKeys::IPCAuthenticationA, constants.a);
        ReadIpcConstant(*settings, BaseSettingsKeys::IPCAuthenticationB, constants.b);
    }
    catch (const CException& error)
    {
        LogException(L"Settings::LoadIpcAuthentication", error);
        constants = DeploymentDefaults::IpcAuthentication();
    }
    return constants;
}

bool Settings::IsSharedMemoryIPCEnabled(const std::shared_ptr<ISettings>&)
{
    return false;
}

bool Settings::IsSharedMemoryIPCFallbackEnabled(const std::shared_ptr<ISettings>&)
{
    return false;
}

}  // namespace klhelper
