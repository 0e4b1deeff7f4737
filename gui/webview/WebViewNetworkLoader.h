#pragma once

#include <string>

namespace klgui
{

// Makes the embedded web views load what no in-process protocol answers
// over the program's HTTP client (on the I/O worker): redirects are handed
// back to the view, which follows them itself so that their cookies reach
// the in-memory store; libcurl's own cookie handling stays off. Server
// certificates are checked against `caCertificateFile` when one is given,
// else against the system's authorities. Any thread; replaces an earlier
// loader.
void InstallWebViewNetworkLoader(const std::string& caCertificateFile = std::string());
// The views load nothing over the network any more.
void RemoveWebViewNetworkLoader();

}  // namespace klgui
