#include "platform/desktop/XErrors.h"

#include <X11/Xlib.h>

#include <mutex>

namespace klplatform
{
namespace
{

thread_local bool tRefused = false;

int NoteError(Display*, XErrorEvent*)
{
    tRefused = true;
    return 0;
}

}  // namespace

void KeepXErrorsNonFatal()
{
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(NoteError); });
}

bool TakeXError()
{
    const bool refused = tRefused;
    tRefused = false;
    return refused;
}

}  // namespace klplatform
