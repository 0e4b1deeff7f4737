#include "core/io/CloseOnExec.h"

#include <fcntl.h>

#include <cerrno>

namespace klhelper
{

void MarkCloseOnExec(int descriptor, boost::system::error_code& error)
{
    if (error)
    {
        return;
    }
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags < 0 || ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0)
    {
        error.assign(errno, boost::system::system_category());
    }
}

}  // namespace klhelper
