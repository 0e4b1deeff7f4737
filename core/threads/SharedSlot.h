#pragma once

// Forwards to the holder's home for the files that still include it here.
#include "platform/process/SharedSlot.h"

namespace klhelper
{
using klplatform::SharedSlot;
}  // namespace klhelper
