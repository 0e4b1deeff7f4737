#include "transport/connections/InteractiveTcpOptions.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klasiolib
{
namespace
{

// Not in the C library's headers of older systems; the kernel's number.
constexpr int kTcpRtoMinUs = 45;

struct Option
{
    const wchar_t* name;
    int level;
    int option;
    int value;
    klhelper::LogLevel failureLevel;
};

}  // namespace

void ApplyInteractiveTcpOptions(int socket, std::uint64_t connectionID, bool noDelay)
{
    const Option options[] = {
        {L"TCP_NODELAY", IPPROTO_TCP, TCP_NODELAY, 1, klhelper::LogLevelWarning},
        {L"TCP_THIN_LINEAR_TIMEOUTS", IPPROTO_TCP, TCP_THIN_LINEAR_TIMEOUTS, 1,
         klhelper::LogLevelVerbose},
        {L"TCP_RTO_MIN_US", IPPROTO_TCP, kTcpRtoMinUs,
         static_cast<int>(kMinRetransmissionTimeoutUs), klhelper::LogLevelVerbose},
    };
    for (const Option& option : options)
    {
        if (option.option == TCP_NODELAY && !noDelay)
        {
            continue;
        }
        if (::setsockopt(socket, option.level, option.option, &option.value, sizeof option.value) !=
            0)
        {
            const int error = errno;
            klhelper::Log(klhelper::LogFormat(L"Connection[%1%]: %2% not set: %3%") % connectionID %
                              option.name % klhelper::Utf8ToWString(std::strerror(error)),
                          option.failureLevel);
        }
    }
}

}  // namespace klasiolib
