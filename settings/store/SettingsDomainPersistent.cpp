#include "settings/store/SettingsDomainPersistent.h"

#include <sstream>

#include "core/errors/CException.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "settings/storage/ProcessSituation.h"
#include "settings/storage/StorageInterface.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/storage/StorageValueIO.h"
#include "settings/store/PropertyHandler.h"
#include "settings/store/SettingsExceptions.h"

namespace klhelper
{

SettingsDomainPersistent::SettingsDomainPersistent(const PropertyFlags& settingsKind)
    : SettingsDomainBase(Persistent, "Persistent Domain", 0, SettingsDomainUUID{}),
      m_settingsKind(settingsKind)
{
}

SettingsDomainPersistent::~SettingsDomainPersistent() = default;

namespace
{
// The edition rule of loading and writing: in each edition with a storage
// rule the key needs that edition's bit, except that in the customised and
// the meeting edition a key stored when present passes when `present()`
// says so.
template <typename Present>
bool EditionPermits(std::uint32_t attributes, Present&& present)
{
    const auto permittedBy = [&](std::uint32_t editionBit, bool whenPresentCounts)
    {
        return (attributes & editionBit) != 0 ||
               (whenPresentCounts && (attributes & AttributeStoredWhenPresent) != 0 && present());
    };
    return (!IsEditionCustomized() || permittedBy(AttributeStoredInCustomizedEdition, true)) &&
           (!IsEditionPocketmeet() || permittedBy(AttributeStoredInMeetingEdition, true)) &&
           (!IsEditionModule21() || permittedBy(AttributeStoredInModule21, false)) &&
           (!IsEditionModule26() || permittedBy(AttributeStoredInModule26, false));
}
}  // namespace

bool SettingsDomainPersistent::EditionAllowsLoad(std::uint32_t attributes)
{
    // Loading takes a key stored when present whether or not it is stored.
    return EditionPermits(attributes, [] { return true; });
}

bool SettingsDomainPersistent::IsEditionWritePermitted(std::uint32_t attributes,
                                                       StorageInterface& storage,
                                                       const std::wstring& key)
{
    return EditionPermits(attributes,
                          [&]
                          {
                              try
                              {
                                  return storage.HasValue(key);
                              }
                              catch (const CException&)
                              {
                                  return false;
                              }
                          });
}

bool SettingsDomainPersistent::ShouldLoadKey(const PropertyFlags& keyFlags,
                                             const PropertyFlags& settingsKind,
                                             const PropertyFlags& excludeMask)
{
    return keyFlags.ContainsAll(settingsKind) &&
           (keyFlags.attributes & AttributeNeverLoaded) == 0 &&
           EditionAllowsLoad(keyFlags.attributes) && !keyFlags.IsExcludedBy(excludeMask);
}

bool SettingsDomainPersistent::ShouldSaveToStorage(
    const std::wstring& key, const PropertyFlags& keyFlags, const PropertyValue& newValue,
    const PropertyValue& currentValue, bool doNotPersist, std::uint32_t defaultCount,
    const PropertyFlags& settingsKind, StorageInterface& storage) const
{
    if ((keyFlags.attributes & AttributeNeverWritten) != 0 || doNotPersist)
    {
        return false;
    }
    if (!keyFlags.SharesAny(settingsKind))
    {
        return false;
    }
    if (currentValue == newValue && defaultCount < 2)
    {
        return false;
    }
    if (!IsEditionWritePermitted(keyFlags.attributes, storage, key))
    {
        return false;
    }
    return !(settingsKind == kUserSettingsKind && ProcessSituation::IsRoot());
}

bool SettingsDomainPersistent::ShouldDeleteFromStorage(
    const std::wstring& key, const PropertyFlags& keyFlags, const PropertyValue& newValue,
    const PropertyValue& defaultValue, std::uint32_t defaultCount, StorageInterface& storage) const
{
    if (defaultCount != 1)
    {
        return false;
    }
    if (newValue == defaultValue)
    {
        return true;
    }
    if (m_settingsKind != kMachineSettingsKind || ProcessSituation::IsRoot() ||
        storage.GetUserScope() == 1)
    {
        return false;
    }
    try
    {
        const std::shared_ptr<StorageInterface> machine = CreateSettingsStorage(1, false);
        const PropertyValue stored = ReadFromStorage(*machine, key, keyFlags);
        return stored.Kind() != PropertyKindUndefined && stored == newValue;
    }
    catch (const CException&)
    {
        return false;
    }
}

void SettingsDomainPersistent::SetPropInternal(
    const std::wstring& key, std::uint32_t attributes, std::uint32_t valueType,
    const PropertyValue& newValue, const PropertyValue& currentValue,
    const PropertyValue& defaultValue, bool doNotPersist, std::uint32_t defaultCount,
    const PropertyFlags& settingsKind, const std::shared_ptr<StorageInterface>& storage,
    PropertyChangedBy changedBy)
{
    const PropertyFlags keyFlags(attributes, valueType);
    if (storage && ShouldSaveToStorage(key, keyFlags, newValue, currentValue, doNotPersist,
                                       defaultCount, settingsKind, *storage))
    {
        if (ShouldDeleteFromStorage(key, keyFlags, newValue, defaultValue, defaultCount, *storage))
        {
            try
            {
                storage->DeleteValue(key);
            }
            catch (const CEntryNotFoundException&)
            {
            }
            catch (const CException& error)
            {
                LogException(L"SettingsDomainPersistent::SetPropInternal() DeleteValue", error);
            }
        }
        else
        {
            try
            {
                // A value of another kind than the type holds throws boost::bad_get
                // to the caller, before anything is stored.
                WriteToStorage(*storage, key, keyFlags, newValue);
            }
            catch (const CException& error)
            {
                LogException(L"SettingsDomainPersistent::SetPropInternal() save to storage", error);
            }
        }
    }
    SetValue(key, newValue);
    SetChangedBy(key, changedBy);
}

namespace
{
// A key the storage holds but not as a value of the key's type (a text
// where a number belongs, a number beyond its type): the default applies.
// The value itself is not logged, it may be a secret.
void LogUnreadableValue(StorageInterface& storage, const std::wstring& key)
{
    bool present = false;
    try
    {
        present = storage.HasValue(key);
    }
    catch (const CException&)
    {
    }
    if (present)
    {
        Log(LogFormat(L"SettingsDomainPersistent::LoadFromStorage: the stored value of %1% is "
                      L"not of its type; the default is used") %
                key,
            LogLevelWarning);
    }
}
}  // namespace

bool SettingsDomainPersistent::LoadFromStorage(const std::shared_ptr<StorageInterface>& storage,
                                               const PropertyFlags& excludeMask,
                                               const std::shared_ptr<PropertyHandler>& handler)
{
    m_storage = storage;
    if (!storage)
    {
        return false;
    }
    try
    {
        storage->Load();
    }
    catch (const CException& error)
    {
        LogException(L"SettingsDomainPersistent::LoadFromStorage() load from storage", error);
    }
    handler->ForEachProperty(
        [&](const std::wstring& key, const std::shared_ptr<PropertyEntry>& entry,
            const PropertyValue&)
        {
            const PropertyFlags keyFlags = entry->GetFlags();
            if (!ShouldLoadKey(keyFlags, m_settingsKind, excludeMask))
            {
                return;
            }
            // A key the storage does not hold keeps its default. Asked first:
            // the typed read answers a missing key with an exception, and a
            // new home holds hardly any of the keys.
            bool held = true;
            try
            {
                held = storage->HasValue(key);
            }
            catch (const CException&)
            {
            }
            if (!held)
            {
                return;
            }
            try
            {
                const PropertyValue value = ReadFromStorage(*storage, key, keyFlags);
                if (value.Kind() == PropertyKindUndefined)
                {
                    return;
                }
                // A stored value passes the check a typed one does: the file
                // may be old, edited by hand or written by another program.
                if (!handler->AcceptsStoredValue(key, value))
                {
                    Log(LogFormat(L"SettingsDomainPersistent::LoadFromStorage: the stored value "
                                  L"%2% of %1% is out of its range; the default %3% is used") %
                            key % ValueToDumpText(value) %
                            ValueToDumpText(handler->GetDefaultValue(key)),
                        LogLevelWarning);
                    return;
                }
                SetValue(key, value);
            }
            catch (const CEntryNotFoundException&)
            {
                LogUnreadableValue(*storage, key);
            }
            catch (const CException& error)
            {
                LogException(L"SettingsDomainPersistent::LoadFromStorage", error);
            }
        },
        false);
    storage->Synchronize();
    return true;
}

void SettingsDomainPersistent::SetStorage(const std::shared_ptr<StorageInterface>& storage)
{
    m_storage = storage;
}

std::shared_ptr<StorageInterface> SettingsDomainPersistent::GetStorage() const
{
    return m_storage;
}

PropertyChangedBy SettingsDomainPersistent::GetChangedBy(const std::wstring& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_changedByMutex);
    const auto found = m_changedBy.find(key);
    return found == m_changedBy.end() ? ChangedByUser : found->second;
}

void SettingsDomainPersistent::SetChangedBy(const std::wstring& key, PropertyChangedBy changedBy)
{
    std::lock_guard<std::recursive_mutex> lock(m_changedByMutex);
    m_changedBy[key] = changedBy;
}

std::wstring SettingsDomainPersistent::Dump(bool withValues, const KeyFilter& filter) const
{
    std::wostringstream out;
    out << SettingsDomainBase::Dump(withValues, filter);
    std::lock_guard<std::recursive_mutex> lock(m_changedByMutex);
    for (const auto& entry : m_changedBy)
    {
        if (!filter || filter(entry.first))
        {
            out << L"\t\t\t" << entry.first << L": "
                << (entry.second == ChangedByLogic ? L"ChangedByLogic" : L"ChangedByUser") << L"\n";
        }
    }
    return out.str();
}

}  // namespace klhelper
