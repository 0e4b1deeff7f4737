#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide widget manager.
class CWidgetManager : public klhelper::ProcessWideInstance<CWidgetManager>
{
public:
};

}  // namespace klgui
