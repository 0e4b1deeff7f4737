#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/plist/PlistValue.h"
#include "settings/storage/PreferenceDomain.h"

namespace klhelper
{

// Carries the settings of the previous major version into a new preference
// domain. The old stored password "SecurityPasswordAES" is never copied under
// its own name; it is handed over under "Temp\SecurityPasswordExported",
// which the settings that consume it delete once they have taken it.
class StoragePlistImport
{
public:
    static constexpr const char* kAlwaysOnlineKey = "Always_Online";
    static constexpr const char* kOldPasswordKey = "SecurityPasswordAES";
    static constexpr const char* kExportedPasswordKey = "Temp\\SecurityPasswordExported";
    static constexpr const char* kDateKey = "Date";
    // How recent an export must be for the old password to be handed over.
    static constexpr std::int64_t kExportLifetimeSeconds = 7200;

    StoragePlistImport() = delete;

    static bool HasKey(const std::string& key, const std::string& applicationId,
                       PreferenceUserScope userScope, PreferenceHostScope hostScope);
    // More than one key: a domain with a single key counts as not existing.
    static bool StoragePlistExists(const std::string& applicationId, PreferenceUserScope userScope,
                                   PreferenceHostScope hostScope);
    // Copies every key of the legacy domain into the new one unless the new
    // one exists, or, without force, the legacy one holds "Always_Online".
    static void Import(const std::string& applicationId, PreferenceUserScope userScope,
                       PreferenceHostScope hostScope, const std::string& legacyApplicationId,
                       bool force);
    // Removes "Date" and "SecurityPasswordAES" from the domain; the password
    // is handed over first when "Date" is less than two hours old.
    static void MoveOldPassword(const std::string& applicationId, PreferenceUserScope userScope,
                                PreferenceHostScope hostScope);

    // Seconds since 1970 of an export date: a date value, or a text such as
    // "2024-05-01 12:00:00 +0000", "2024-05-01T12:00:00Z" or
    // "2024-05-01 12:00:00" (UTC). Nothing for anything else.
    static std::optional<std::int64_t> ParseExportDate(const PlistValue& value);
};

}  // namespace klhelper
