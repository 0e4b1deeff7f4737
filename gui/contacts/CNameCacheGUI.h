#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide name cache.
class CNameCacheGUI : public klhelper::ProcessWideInstance<CNameCacheGUI>
{
public:
    static void Create() { GetInstance(); }
};

}  // namespace klgui
