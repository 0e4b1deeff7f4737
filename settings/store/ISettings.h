#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/policy/SettingsConverter.h"
#include "settings/store/PropertyEntry.h"

namespace klhelper
{

class BCommand;

// What the rest of the program uses of a settings object. Settings classes
// override SetProperty and SetPropertyFromCommand and add operations of
// their own.
class ISettings
{
public:
    using PropertyFunction = std::function<void(
        const std::wstring&, const std::shared_ptr<PropertyEntry>&, const PropertyValue&)>;

    virtual ~ISettings() = default;

    virtual boost::signals2::connection ConnectModifySetFunction(const std::wstring& key,
                                                                 const ModifySetSlot& slot) = 0;
    virtual boost::signals2::connection ConnectValueChanged(const std::wstring& key,
                                                            const ValueChangedSlot& slot) = 0;
    virtual boost::signals2::connection ConnectIntChanged(const std::wstring& key,
                                                          const IntChangedSlot& slot) = 0;
    virtual boost::signals2::connection ConnectBoolChanged(const std::wstring& key,
                                                           const BoolChangedSlot& slot) = 0;
    // Applies a settings command (type 3, class 1): key in text parameter 1,
    // value in parameter 2 with its type descriptor in parameter 5.
    virtual void SetPropertyFromCommand(const BCommand& command) = 0;
    // Connects the logger to "Logging", "Log_Level", "Log_Directory",
    // "Logging_Is_Paused" and "MaxLogFileSize".
    virtual void ConnectLoggingSettings() = 0;
    virtual boost::signals2::connection ConnectStringChanged(const std::wstring& key,
                                                             const StringChangedSlot& slot) = 0;
    // Raised when a key's enforced state changes; nothing raises it here.
    virtual boost::signals2::connection ConnectFlagChanged(const std::wstring& key,
                                                           const FlagChangedSlot& slot) = 0;
    // The setter: change handlers run synchronously afterwards with the
    // previous value, also when the value did not change.
    virtual void SetProperty(const std::wstring& key, const PropertyValue& value, bool doNotPersist,
                             PropertyChangedBy changedBy) = 0;
    virtual PropertyValue GetDefaultValue(const std::wstring& key) = 0;
    virtual PropertyFlags GetPropertyFlags(const std::wstring& key) = 0;
    virtual PropertyValue GetPropertyValue(const std::wstring& key) = 0;
    virtual std::wstring GetString(const std::wstring& key) = 0;
    virtual int GetInt(const std::wstring& key) = 0;
    virtual std::uint32_t GetUInt(const std::wstring& key) = 0;
    virtual std::int64_t GetInt64(const std::wstring& key) = 0;
    virtual std::uint64_t GetUInt64(const std::wstring& key) = 0;
    virtual double GetDouble(const std::wstring& key) = 0;
    virtual bool GetBool(const std::wstring& key) = 0;
    virtual ByteArrayTuple GetByteArrayPtrTuple(const std::wstring& key) = 0;
    virtual bool IsPropertyRegistered(const std::wstring& key) = 0;
    virtual bool IsEnforced(const std::wstring& key) = 0;
    virtual void ForEachProperty(const PropertyFunction& function, bool lock) = 0;
    virtual std::wstring GetSettingsTypeName() = 0;
    virtual int GetClientID() = 0;
    virtual std::wstring GetVersion() = 0;
    virtual bool HasEnforcedDomains() = 0;
    virtual std::vector<ConvertedSetting> Convert(const std::wstring& policyName,
                                                  const PropertyValue& value,
                                                  const bool& enforce) = 0;
};

}  // namespace klhelper
