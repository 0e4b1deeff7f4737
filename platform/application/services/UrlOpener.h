#pragma once

#include <functional>
#include <string>

namespace klplatform
{

// Asks the desktop's default application to open the URL (UTF-8) through
// "xdg-open", started directly (no shell) with the URL as its only argument.
// Waits for xdg-open to finish; true when it started and reported success.
// While the desktop view runs, its own opener (which also reaches the
// desktop's portal and file manager where xdg-open is missing) takes the
// place of xdg-open.
bool OpenWithDefaultApplication(const std::string& url);

// The desktop view's opener of URLs: true when the desktop took the URL; it
// answers false on a thread where it cannot run, and xdg-open is tried
// then. An empty function clears it. Any thread.
using DesktopUrlOpener = std::function<bool(const std::string& url)>;
void SetDesktopUrlOpener(DesktopUrlOpener opener);

}  // namespace klplatform
