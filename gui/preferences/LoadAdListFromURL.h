#pragma once

#include <string>

namespace klgui
{

class CAdProxyHolder;

// Downloads the in-app message list, through the holder's proxy while its
// use-proxy flag is set and it has proxy data. A 407 answer of that proxy
// clears the flag for later downloads, unless the proxy changed while this
// download ran. Answers LoadFileFromURL's result (0: the list stands in
// `answer`). The holder's lock is held only around the two flag steps,
// never during the download. Blocks the calling thread (the list request's).
int LoadAdListFromURL(CAdProxyHolder& holder, const std::wstring& url, std::string& answer);

}  // namespace klgui
