#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "core/net/ProxyOptions.h"

namespace klhelper
{

// Synchronous HTTP(S) downloads. Each blocks the calling thread until the
// answer arrived or `timeoutSeconds` passed (a time-out of 0 or less stands
// for the default of 60 seconds). They answer 0 on success and 1 on failure;
// success means a complete answer with a status from 200 to 299. When
// `httpStatus` is given it receives the answer's HTTP status, 0 without an
// answer. Redirects are not followed. Any thread may call them. Server
// certificates are always verified; `caFile`, when not empty, names a PEM
// file of the authorities to trust instead of the system's.

// The body of a successful answer is written to `out`; nothing otherwise.
int LoadURLIntoStream(const std::wstring& url, std::ostream& out, int timeoutSeconds,
                      int* httpStatus = nullptr, const std::string& caFile = std::string());

// `output` is replaced by the body on success and left as it was otherwise.
int LoadFileFromURL(const std::wstring& url, std::string& output, int timeoutSeconds,
                    int* httpStatus = nullptr, const std::string& caFile = std::string());

// The same through an HTTP proxy when one is given: its user name and
// password, when present (also when empty), go to the proxy as Basic
// credentials.
int LoadFileFromURL(const std::wstring& url, std::string& output, int timeoutSeconds,
                    const std::optional<ProxyOptions>& proxy, int* httpStatus);

// The body goes into a new file beside `targetPath` which then replaces the
// target; on failure the target stays as it was (and is not created).
int LoadFileFromURL(const std::wstring& url, const std::wstring& targetPath, int timeoutSeconds,
                    int* httpStatus = nullptr, const std::string& caFile = std::string());

}  // namespace klhelper
