#pragma once

namespace klhelper
{

// True when the user running the process (by real user id) belongs to the
// group "admin"; worked out on the first call and remembered.
bool IsAdminUser();

}  // namespace klhelper
