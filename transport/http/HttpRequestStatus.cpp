#include "transport/http/HttpRequestStatus.h"

#include <array>
#include <cstdlib>
#include <ostream>

namespace klasiolib
{
namespace
{

const std::array<std::wstring, 8>& StatusNames()
{
    static const std::array<std::wstring, 8> names = {L"Inactive", L"WaitForRetry", L"Enqueued",
                                                      L"Running",  L"Finished",     L"HardFailed",
                                                      L"Failed",   L"Cancelled"};
    return names;
}

std::size_t CheckedIndex(HttpRequestStatus status)
{
    const int value = static_cast<int>(status);
    if (value < 0 || value > static_cast<int>(HttpRequestStatus::Cancelled))
    {
        // A status nobody can have set: the request state is corrupt.
        std::abort();
    }
    return static_cast<std::size_t>(value);
}

}  // namespace

bool IsFinalStatus(HttpRequestStatus status)
{
    return CheckedIndex(status) >= static_cast<std::size_t>(HttpRequestStatus::Finished);
}

const std::wstring& HttpRequestStatusName(HttpRequestStatus status)
{
    return StatusNames()[CheckedIndex(status)];
}

std::wostream& operator<<(std::wostream& stream, HttpRequestStatus status)
{
    return stream << HttpRequestStatusName(status);
}

}  // namespace klasiolib
