#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The support edition's contact-list command handling.
class CProcessBuddyCPH : public klhelper::ProcessWideInstance<CProcessBuddyCPH>
{
public:
    static void Disconnect() { Release(); }
};

}  // namespace klgui
