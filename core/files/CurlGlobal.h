#pragma once

namespace klhelper
{

// Initialises libcurl for the process the first time any caller asks, before
// its first easy or multi handle; curl_global_init itself is not thread-safe.
// Any thread.
void InitialiseCurlOnce();

}  // namespace klhelper
