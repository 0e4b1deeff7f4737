#pragma once

#include <string>
#include <vector>

namespace klgui
{

// What a preference property asks of an access-control record it holds:
// load it from and store it to the settings, compare it with another, and
// name the settings keys whose enforcement makes it read-only. Main thread.
class AccessControlWrapping
{
public:
    virtual ~AccessControlWrapping() = default;

    virtual void PullAccessControls() = 0;
    virtual void PushAccessControls() = 0;
    virtual bool IsEqualToAccessControl(const AccessControlWrapping& other) const = 0;
    virtual bool IsCustom() const = 0;
    virtual const std::vector<std::wstring>& KeysAffectingEnforced() const = 0;
};

}  // namespace klgui
