#pragma once

#include <string>

namespace klshared
{

// Why this process cannot share its desktop with an incoming session, in
// words for this machine's user and the partner; empty while it can. The
// desktop process sets it once it has chosen what it shares; the login
// refuses the partner with it (CLoginServer). Any thread.
void SetDesktopRefusal(std::wstring text);
std::wstring DesktopRefusal();

}  // namespace klshared
