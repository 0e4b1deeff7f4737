#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace klplatform
{

// Local files as URLs, and lists of them in the "text/uri-list" form of the
// desktop's clipboard: one URL a line, lines ending in CR LF, "#" starting a
// comment line. Such a list comes from any application of the desktop or
// from a partner, so it is read strictly. Any thread.

// The longest list read: far above thousands of long paths, and small
// enough that a hostile clipboard cannot make this side hold much.
constexpr std::size_t kMaxFileUriListBytes = 4 * 1024 * 1024;

// "file://" and the path, every byte but ASCII letters, digits, "-._~" and
// "/" percent-escaped.
std::string FileUrlFromPath(const std::string& path);
// The path of "file:///…" or "file://localhost/…": nullopt for any other
// host or scheme, a character outside the URL set, an incomplete escape, a
// query or fragment, a path that is not absolute or that holds a control
// character (a NUL among them).
std::optional<std::string> PathFromFileUrl(const std::string& url);

// The paths' URLs, each line ended by CR LF.
std::string FileUriListOf(const std::vector<std::string>& paths);
// The paths of a list, in its order. Lines may also end in a bare LF (many
// programs write it so); comment and empty lines are skipped. nullopt when
// the list is longer than kMaxFileUriListBytes or any other line is not a
// file URL that PathFromFileUrl reads: a list is taken whole or not at all.
std::optional<std::vector<std::string>> ParseFileUriList(const std::string& list);

}  // namespace klplatform
