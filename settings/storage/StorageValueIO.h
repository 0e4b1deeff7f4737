#pragma once

#include <memory>
#include <string>

#include "core/bytes/PropertyValue.h"
#include "settings/store/PropertyFlags.h"

namespace klhelper
{

class StorageInterface;

// The storage operation of a value-type word (compared as a whole; bools go
// as the integers 0 and 1, the encrypted types through the encrypted
// operations with the key's flags).

// The stored value, or the undefined value for a value type without an
// operation. The storage's exceptions pass through.
PropertyValue ReadFromStorage(StorageInterface& storage, const std::wstring& key,
                              const PropertyFlags& flags);
// False, with nothing written, for a value type without an operation. A value
// of another kind than the type holds throws boost::bad_get.
bool WriteToStorage(StorageInterface& storage, const std::wstring& key, const PropertyFlags& flags,
                    const PropertyValue& value);

}  // namespace klhelper
