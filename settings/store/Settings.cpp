#include "settings/store/Settings.h"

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
    RegisterProperty(K::ClientIC, 0, 0x4000060D, ValueTypeInt);
    RegisterProperty(K::ClientID, 0, 0x40000001, ValueTypeInt);
    RegisterProperty(K::Gatewayname, L"", 0x10000009, ValueTypeString);
    RegisterProperty(K::Logging, true, 0x20005109, ValueTypeBool);
    RegisterProperty(K::Log_Level, 100, 0x10005129, ValueTypeInt);
    RegisterProperty(K::Log_Directory, CLogging::Instance().GetLogDirectory(), 0x40004029,
                     ValueTypeString);
    RegisterProperty(K::Logging_Is_Paused, false, 0x40004008, ValueTypeBool);
    RegisterProperty(K::MaxLogFileSize, 1, 0x40001129, ValueTypeInt);
    RegisterProperty(K::Version, L"", 0x8000064D, ValueTypeString);
    RegisterProperty(K::Uses_CustomServer, false, 0x40000008, ValueTypeBool);
    RegisterProperty(K::IPC_Port_Service, 5939, 0x4000400D, ValueTypeInt);
    RegisterProperty(K::UseTestMasterKeys, false, 0x1000000D, ValueTypeBool);
    RegisterProperty(K::MIDVersion, 0, 0x40002601, ValueTypeInt);
    RegisterProperty(K::MIDBetaVersion, 0, 0x40001321, ValueTypeInt);
    RegisterProperty(K::MIDAttractionGUID, L"", 0x40002605, ValueTypeString);
    RegisterProperty(K::MIDAttractionGUIDBackup, L"", 0x40001705, ValueTypeString);
    RegisterProperty(K::MIDInitiativeGUID, L"", 0x40002605, ValueTypeString);
    RegisterProperty(K::MIDForceUpdate, 0, 0x40002205, ValueTypeInt);
    RegisterProperty(K::ProxyUsername, L"", 0x4000190D, ValueTypeString);
    RegisterProperty(K::Proxy_Type, 1, 0x4000190D, ValueTypeInt);
    RegisterProperty(K::Proxy_IP, L"", 0x40001909, ValueTypeString);
    RegisterProperty(K::IsDemoMachine, false, 0x40000069, ValueTypeBool);
    RegisterProperty(K::CommunityKeepAliveAllowed, true, 0x10000029, ValueTypeBool);
    RegisterProperty(K::SharedMemoryIPC, false, 0x10005109, ValueTypeBool);
    RegisterProperty(K::SharedMemoryIPCFallback, true, 0x10005109, ValueTypeBool);
    // A machine setting that the other processes receive.
    RegisterProperty(K::AddOnChannels, 0, 0x40000009, ValueTypeInt);
    // Deployment data rather than a constant: loadable from either storage,
    // never written back by a set.
    RegisterProperty(K::BuiltInStorageKey,
                     BuiltInKeyMaterialToBytes(DeploymentDefaults::BuiltInStorageKey()), 0x40000123,
                     ValueTypeByteArray);
    RegisterProperty(K::BuiltInMasterServer, DefaultBuiltInMasterServer(), 0x40000123,
                     ValueTypeString);
    RegisterProperty(K::BuiltInMasterServerEarlier, DefaultBuiltInMasterServerEarlier(), 0x40000123,
                     ValueTypeString);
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

bool Settings::IsSharedMemoryIPCEnabled(const std::shared_ptr<ISettings>&)
{
    return false;
}

bool Settings::IsSharedMemoryIPCFallbackEnabled(const std::shared_ptr<ISettings>&)
{
    return false;
}

}  // namespace klhelper
