#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide meeting scheduler.
class CMeetingScheduler : public klhelper::ProcessWideInstance<CMeetingScheduler>
{
public:
};

}  // namespace klgui
