#pragma once

namespace klhelper
{

// True when the name of the user running the process is "root"; worked out
// on the first call and remembered.
bool IsRootUser();

}  // namespace klhelper
