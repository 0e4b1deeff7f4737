#pragma once

#include "settings/userdefaults/KLUserDefaultsSettingsResolving.h"

namespace klshared
{

// The resolvers of the user-defaults mirror; the settings classes name the
// mirror's one interface in their own namespace.
using KLUserDefaultsSettingsResolving = ::KLUserDefaultsSettingsResolving;

}  // namespace klshared
