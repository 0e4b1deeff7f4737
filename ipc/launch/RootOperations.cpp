#include "ipc/launch/RootOperations.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/logging/Logging.h"
#include "core/system/RootUser.h"
#include "core/text/TextConversion.h"
#include "platform/files/AtomicFile.h"
#include "platform/process/ChildProcess.h"

namespace klinterprocessbase
{
namespace
{

constexpr unsigned kRootFileMode = 0644;

}  // namespace

bool RunPackageInstaller(const std::wstring& packagePath)
{
    if (!klhelper::IsRootUser() || packagePath.empty())
    {
        return false;
    }
    int error = 0;
    const bool started = klplatform::LaunchWithoutWaiting(
        {"installer", "-pkg", klhelper::ToUtf8(packagePath), "-target", "/"}, error);
    if (!started)
    {
        klhelper::Log(klhelper::LogFormat(L"RunPackageInstaller(): the installer could not be "
                                          L"started (error %1%)") %
                          error,
                      klhelper::LogLevelError);
    }
    return started;
}

bool WriteFileAsRoot(const std::wstring& path, const std::wstring& text)
{
    if (!klhelper::IsRootUser() || path.empty() || text.empty())
    {
        return false;
    }
    const std::string file = klhelper::ToUtf8(path);
    const int error =
        klplatform::ReplaceFileAtomically(file, klhelper::ToUtf8(text), kRootFileMode);
    if (error != 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"WriteFileAsRoot(): %1% not written (error %2%)") % path % error,
            klhelper::LogLevelError);
        return false;
    }
    // The file just written, not whatever a link put in its place.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
    {
        return false;
    }
    const bool owned = ::fchown(descriptor, 0, static_cast<gid_t>(-1)) == 0;
    ::close(descriptor);
    return owned;
}

}  // namespace klinterprocessbase
