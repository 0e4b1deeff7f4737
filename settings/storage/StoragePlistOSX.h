#pragma once

#include <memory>
#include <optional>
#include <string>

#include "settings/storage/StoragePlistBase.h"

namespace klhelper
{

// The preference storage of the settings, with the factory that picks the
// preference domain for a settings kind and the process's situation:
//
//   user settings (kind 2)              current user, "com.kolmarinth.kolmarinth10"
//   machine settings, root or agent     any user,     "com.kolmarinth.kolmarinth10"
//   machine settings, otherwise         current user, "com.kolmarinth.kolmarinth10.Machine"
//
// Without an explicit application ID, a domain that holds no keys first
// receives the previous version's domain (ending in 9); the machine domain of
// a root or agent process imports by force and then runs the old-password
// step (see StoragePlistImport).
class StoragePlistOSX : public StoragePlistBase
{
public:
    static constexpr const char* kApplicationId = "com.kolmarinth.kolmarinth10";
    static constexpr const char* kMachineApplicationId = "com.kolmarinth.kolmarinth10.Machine";
    static constexpr const char* kLegacyApplicationId = "com.kolmarinth.kolmarinth9";
    static constexpr const char* kLegacyMachineApplicationId = "com.kolmarinth.kolmarinth9.Machine";

    // `kind` 2 asks for the current user's settings, any other value for the
    // machine settings.
    static std::shared_ptr<StoragePlistOSX> CreateStorage(
        int kind, const std::optional<std::string>& applicationId = std::nullopt);

    StoragePlistOSX(std::string applicationId, PreferenceUserScope userScope,
                    PreferenceHostScope hostScope);
};

// The storage of a settings kind (2 user settings, otherwise machine
// settings); the flag and the name have no influence on this platform.
std::shared_ptr<StorageInterface> CreateSettingsStorage(int kind, bool flag,
                                                        const std::wstring& name);
std::shared_ptr<StorageInterface> CreateSettingsStorage(int kind, bool flag);

// The preference storage of the machine for all users: the domain in which
// the service keeps the machine settings, as any process reads it (nothing
// is imported or moved on the way). Never none on this platform.
std::shared_ptr<StorageInterface> CreateSystemWideStorageInterface();

}  // namespace klhelper
