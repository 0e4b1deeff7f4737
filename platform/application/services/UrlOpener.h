#pragma once

#include <string>

namespace klplatform
{

// Asks the desktop's default application to open the URL (UTF-8) through
// "xdg-open", started directly (no shell) with the URL as its only argument.
// Waits for xdg-open to finish; true when it started and reported success.
bool OpenWithDefaultApplication(const std::string& url);

}  // namespace klplatform
