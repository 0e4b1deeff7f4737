#pragma once

#include <iosfwd>
#include <string>

namespace klasiolib
{

// Where one HTTP request stands. The numbers are part of the interface (log
// texts and callers compare them).
enum class HttpRequestStatus : int
{
    Inactive = 0,      // created, not started
    WaitForRetry = 1,  // an attempt ended and a retry is scheduled
    Enqueued = 2,      // start accepted; waiting for a free slot of the client
    Running = 3,       // transfer in progress
    Finished = 4,      // the transfer completed, whatever the HTTP status code
    HardFailed = 5,    // the transfer could not be set up
    Failed = 6,        // libcurl reported an error
    Cancelled = 7      // by the caller, cancel-all, or because the last handle went
};

// True for Finished, HardFailed, Failed and Cancelled: a request in one of
// them never changes again. A value outside the enumeration is a programming
// error and ends the process, here and in HttpRequestStatusName.
bool IsFinalStatus(HttpRequestStatus status);

// "Inactive", "WaitForRetry", …, "Cancelled".
const std::wstring& HttpRequestStatusName(HttpRequestStatus status);

std::wostream& operator<<(std::wostream& stream, HttpRequestStatus status);

}  // namespace klasiolib
