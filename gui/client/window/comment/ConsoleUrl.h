#pragma once

#include <optional>
#include <string>

namespace klgui
{

// The addresses of the product's web console. Any thread.

// The label of the console installation in use, by the user setting
// "ConsoleUrlPrefix": 1 to 12 name the development and preview
// installations, 0 and every other value (a negative one too) the
// production console.
std::wstring GetConsoleUrlPrefix();

// The console's base address: "IDS_CONSOLE_URL_PREFIX" with the label. When
// the pattern does not take the label it logs "Error when formatting MCO
// URL." and fills it with the production label; none when that fails too.
std::optional<std::wstring> GetConsoleBaseUrl();

// The page on which the user comments a running session: the base address,
// "IDS_CONSOLE_COMMENT_DURING_URL_2_P4" filled with the session's console
// client GUID, the interface language, the "Version" setting (the three
// texts percent-encoded) and the platform number, then
// "&viewtype=Windows". None, with "KLCommentPopup::OnCreate: Bad format in
// url string" logged, when a pattern does not fit its values.
std::optional<std::wstring> ConsoleUrlWithClientGUID(const std::wstring& clientGUID);

}  // namespace klgui
