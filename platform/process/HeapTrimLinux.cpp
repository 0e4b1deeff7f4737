#include "platform/process/HeapTrim.h"

#include <malloc.h>

namespace klplatform
{

void ReturnFreedHeapToSystem()
{
    // Every arena, and the free pages inside the heap as well as its top.
    ::malloc_trim(0);
}

}  // namespace klplatform
