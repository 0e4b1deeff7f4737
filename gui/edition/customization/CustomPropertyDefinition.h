#pragma once

#include <string>

namespace klcustomizable
{

// One property of a custom configuration: the slash-joined key under which
// the configuration file holds it, and the value used when it does not.
template <typename T>
struct CustomPropertyDefinition
{
    CustomPropertyDefinition(std::wstring propertyKey, T value)
        : key(std::move(propertyKey)), defaultValue(std::move(value))
    {
    }
    std::wstring key;
    T defaultValue;
};

}  // namespace klcustomizable
