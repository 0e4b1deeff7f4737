#pragma once

#include <memory>
#include <optional>
#include <string>

#include "settings/plist/PlistValue.h"

namespace klinterprocessbase
{

// The system's database of authorization rights, as far as the login
// window's right is read and written. Results are 0 or a status of the
// authorization services.
class LoginRightsDatabase
{
public:
    virtual ~LoginRightsDatabase() = default;
    virtual int ReadRight(const std::string& name, klhelper::PlistValue& definition) = 0;
    virtual int WriteRight(const std::string& name, const klhelper::PlistValue& definition) = 0;
};

// The database of this machine; none here until one is installed (reading
// then fails, and the login right is left alone). Any thread.
std::shared_ptr<LoginRightsDatabase> GetLoginRightsDatabase();
void SetLoginRightsDatabase(std::shared_ptr<LoginRightsDatabase> database);

// The product's mechanism in the login window's right "system.login.console":
// "KolmarinthAuthPlugin:start", placed right before the first mechanism that
// begins with "loginwindow:login". Synchronous; no lock of its own.
class AuthorizationPluginHelper
{
public:
    static constexpr int kStatusInternal = -60008;  // the authorization services' internal error
    static constexpr int kStatusWrongType = -4960;  // a value missing or of the wrong type

    static void AddAuthPluginMechanism();
    static void RemoveAuthPluginMechanism();
    static bool ShouldAuthPluginBeAddedToDatabase();
    static bool ShouldAuthPluginBeRemovedFromDisk();
    static std::string AuthPluginMechanismEntry();

    // Reads the right; on 0 the definition and its mechanisms.
    static int RightsWithRightsDictionary(klhelper::PlistValue* rights,
                                          klhelper::PlistValue::ArrayType* mechanisms);
    // 0 for the string "evaluate-mechanisms"; kStatusInternal for another
    // non-empty string; kStatusWrongType when absent, empty or not a string.
    static int IsAuthorizationClassValid(const klhelper::PlistValue* value);
    // The array without the string; none when it does not hold it.
    static std::optional<klhelper::PlistValue::ArrayType> RemoveMechanismString(
        const std::string& mechanism, const klhelper::PlistValue::ArrayType& array);
    // The string inserted before the first element that begins with
    // `before`; none when no element does.
    static std::optional<klhelper::PlistValue::ArrayType> AddMechanismString(
        const std::string& mechanism, const klhelper::PlistValue::ArrayType& array,
        const std::string& before);

    static void ChangeAuthPluginMechanismWithRemove(bool remove);
};

}  // namespace klinterprocessbase
