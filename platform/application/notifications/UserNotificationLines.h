#pragma once

#include <string>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{

class UserNotificationCenter;

// The printed form of the user notification centre and its line: each
// delivered notice prints "[notification N] <title>: <text>", and
//   notification <N>      a click on the delivered notice N
// activates it, as a click on its message in the desktop's tray does.
// Registers the line; the centre prints through its delivery (Deliver).
// Any thread; the centre must outlive the line.
void RegisterUserNotificationLine(UserNotificationCenter& center);
// What the line does with the rest of it (`arguments`, the number).
WindowCommandAnswer ClickUserNotification(UserNotificationCenter& center,
                                          const std::string& arguments);

}  // namespace klplatform
