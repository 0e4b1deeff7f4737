#pragma once

namespace klplatform
{

// The owner uid of the console device (the user logged in at the screen);
// -1 when the device cannot be examined.
int ConsoleUserId();

}  // namespace klplatform
