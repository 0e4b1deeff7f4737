#pragma once

#include <atomic>
#include <mutex>

#include "crypto/deployment/DeploymentDefaults.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsValueRange.h"

namespace klhelper
{

class PropertyHandler;
class StorageInterface;

// The settings facade: one property handler for one settings kind, the keys
// that every settings object shares (BaseSettingsKeys), caches of
// "ClientID" and "Version", the logger's connection to its settings, the
// application of settings commands and the conversion of policy settings
// through the converters (the base converter first, then those of the
// derived class in their order).
//
// Threads: every operation may be called from any thread once the object is
// built; the settings classes register their keys in their constructors,
// before the object is shared.
class Settings : public ISettings, public ISettingsConverter
{
public:
    Settings(const PropertyFlags& settingsKind,
             const std::vector<std::shared_ptr<ISettingsConverter>>& converters);
    ~Settings() override;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    boost::signals2::connection ConnectModifySetFunction(const std::wstring& key,
                                                         const ModifySetSlot& slot) override;
    boost::signals2::connection ConnectValueChanged(const std::wstring& key,
                                                    const ValueChangedSlot& slot) override;
    boost::signals2::connection ConnectIntChanged(const std::wstring& key,
                                                  const IntChangedSlot& slot) override;
    boost::signals2::connection ConnectBoolChanged(const std::wstring& key,
                                                   const BoolChangedSlot& slot) override;
    void SetPropertyFromCommand(const BCommand& command) override;
    void ConnectLoggingSettings() override;
    boost::signals2::connection ConnectStringChanged(const std::wstring& key,
                                                     const StringChangedSlot& slot) override;
    boost::signals2::connection ConnectFlagChanged(const std::wstring& key,
                                                   const FlagChangedSlot& slot) override;
    void SetProperty(const std::wstring& key, const PropertyValue& value, bool doNotPersist,
                     PropertyChangedBy changedBy) override;
    PropertyValue GetDefaultValue(const std::wstring& key) override;
    PropertyFlags GetPropertyFlags(const std::wstring& key) override;
    PropertyValue GetPropertyValue(const std::wstring& key) override;
    std::wstring GetString(const std::wstring& key) override;
    int GetInt(const std::wstring& key) override;
    std::uint32_t GetUInt(const std::wstring& key) override;
    std::int64_t GetInt64(const std::wstring& key) override;
    std::uint64_t GetUInt64(const std::wstring& key) override;
    double GetDouble(const std::wstring& key) override;
    bool GetBool(const std::wstring& key) override;
    ByteArrayTuple GetByteArrayPtrTuple(const std::wstring& key) override;
    bool IsPropertyRegistered(const std::wstring& key) override;
    bool IsEnforced(const std::wstring& key) override;
    void ForEachProperty(const PropertyFunction& function, bool lock) override;
    std::wstring GetSettingsTypeName() override;
    int GetClientID() override;
    std::wstring GetVersion() override;
    bool HasEnforcedDomains() override;
    // The first non-empty answer of the converters in list order.
    std::vector<ConvertedSetting> Convert(const std::wstring& policyName,
                                          const PropertyValue& value, const bool& enforce) override;

    void RegisterProperty(const std::wstring& key, const PropertyValue& defaultValue,
                          std::uint32_t attributes, std::uint32_t valueType);
    // The numbers a registered key may hold (see PropertyHandler).
    void RegisterValueRange(const std::wstring& key, const SettingsValueRange& range);
    void SetPropertyValueInStorage(const std::wstring& key, const PropertyValue& value,
                                   const std::shared_ptr<StorageInterface>& storage,
                                   const PropertyFlags& settingsKind, bool doNotPersist,
                                   PropertyChangedBy changedBy);
    std::shared_ptr<PropertyEntry> GetPropertyEntry(const std::wstring& key);
    // Makes the storage the persistent domain's, loads the registered keys
    // that pass the filters (see SettingsDomainPersistent) and raises every
    // key's change signals with its default value. False without a storage.
    bool LoadFromStorage(const std::shared_ptr<StorageInterface>& storage,
                         const PropertyFlags& excludeMask);
    // Later sets are written to this storage.
    void SetStorage(const std::shared_ptr<StorageInterface>& storage);
    // Whether LoadFromStorage ran.
    bool IsLoaded() const;
    // Gives "ClientIC" a random non-zero value when it is 0 (through SetProperty).
    void EnsureClientIC();
    std::shared_ptr<PropertyHandler> GetPropertyHandler() const { return m_handler; }

    // "IPC_Port_Service" of the machine-settings storage, else of the given
    // settings object (5939 unless set), else 0.
    static std::uint16_t LoadIPCPort(const std::shared_ptr<ISettings>& settings);
    // The constants of the local IPC handshake from the settings
    // "IPCAuthenticationA" and "IPCAuthenticationB"; the deployment defaults
    // without a settings object and for a value that is not 16 bytes long.
    static IpcAuthenticationConstants LoadIpcAuthentication(
        const std::shared_ptr<ISettings>& settings);
    // Shared-memory IPC and its fallback: never on this platform.
    static bool IsSharedMemoryIPCEnabled(const std::shared_ptr<ISettings>& settings);
    static bool IsSharedMemoryIPCFallbackEnabled(const std::shared_ptr<ISettings>& settings);

private:
    void RegisterBaseKeys();
    void OnClientIDChanged();
    void OnVersionChanged();
    void OnBuiltInStorageKeyChanged();

    std::shared_ptr<PropertyHandler> m_handler;
    std::mutex m_clientIdMutex;
    int m_clientId = 0;
    std::mutex m_versionMutex;
    std::wstring m_version;
    std::vector<std::shared_ptr<ISettingsConverter>> m_converters;
    std::vector<boost::signals2::scoped_connection> m_ownConnections;
    std::atomic<bool> m_loaded{false};
};

}  // namespace klhelper
