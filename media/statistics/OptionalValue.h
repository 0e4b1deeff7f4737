#pragma once

#include <optional>

namespace klmultimedia
{

// A value or nothing.
template <class T>
using OptionalValue = std::optional<T>;

}  // namespace klmultimedia
