#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide connection history.
class CConnectionHistoryManager : public klhelper::ProcessWideInstance<CConnectionHistoryManager>
{
public:
};

}  // namespace klgui
