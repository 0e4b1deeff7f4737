#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klgui
{

// The process-wide cache of account pictures.
class AccountPictureCacheOSX : public klhelper::ProcessWideInstance<AccountPictureCacheOSX>
{
public:
    static void ReleaseInstance() { Release(); }
};

}  // namespace klgui
