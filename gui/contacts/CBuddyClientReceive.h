#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide contact-list receiver.
class CBuddyClientReceive : public klhelper::ProcessWideInstance<CBuddyClientReceive>
{
public:
    static void Create() { GetInstance(); }
};

}  // namespace klgui
