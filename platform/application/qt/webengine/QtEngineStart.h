#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/application/qt/webengine/QtEngineWebView.h"

class QWebEngineProfile;

// What the web view (QtEngineWebView.cpp) and the engine's start
// (QtEngineStart.cpp) share: the in-process scheme, the views by number and
// the profiles of the two uses.
namespace klplatform
{

// The scheme of the in-process answers to a page's own requests (its
// pictures, scripts, style sheets): "kl-internal:<view>?<address>".
const char* const kInternalScheme = "kl-internal";

// The views by the number their in-process addresses carry. Main thread.
std::map<std::uint64_t, std::weak_ptr<QtEngineWebView>>& ViewsByNumber();

// The off-the-record profile of `use`, made on first use (QtEngineStart.cpp
// says what it blocks and answers). Main thread.
QWebEngineProfile* ProfileFor(WebViewUse use);

}  // namespace klplatform
