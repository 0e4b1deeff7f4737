#pragma once

#include <optional>
#include <string>

namespace klplatform
{

// The parts of an absolute http(s) address as the web view and its cookie
// handling read them: "scheme://[user@]host[:port]/path?query#fragment".
// A plain value; any thread.
struct WebUrl
{
    // Lower case.
    std::string scheme;
    // Lower case; an IPv6 literal keeps its brackets.
    std::string host;
    // Empty when the address names none.
    std::string port;
    // "/" when the address has no path.
    std::string path;
    // Without the "?"; empty for none and for an empty query.
    std::string query;
    // Whether the authority held user information ("user@host").
    bool hasUserInfo = false;

    // Nothing for a text without "scheme://" or without a host.
    static std::optional<WebUrl> Parse(const std::string& text);

    // "scheme://host[:port]".
    std::string Origin() const;
    // The address `reference` names seen from this one: an absolute address
    // as it is, "//host/…" with this scheme, "/path" on this origin, any
    // other text relative to this path's folder.
    std::string Resolve(const std::string& reference) const;
};

}  // namespace klplatform
