#pragma once

// boost.signals2's connection handles, declared for headers that only name
// them: in a signature, a reference or behind a pointer. The definitions
// (<boost/signals2/connection.hpp>) cost seconds in every unit that parses
// them, so only the files that make, keep or end a connection include them.

namespace boost
{
namespace signals2
{
class connection;
class scoped_connection;
}  // namespace signals2
}  // namespace boost
