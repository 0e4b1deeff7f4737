#pragma once

#include <optional>
#include <string>
#include <vector>

namespace klplatform
{
class Pasteboard;
}

namespace klhelper
{

// Text and files on the headless pasteboard, in the core's wide strings.
// Any thread; each call is one step under the pasteboard's lock.

// A copy of plain text: the pasteboard is cleared and holds the text alone,
// as UTF-8.
void CopyTextToPasteboard(klplatform::Pasteboard& pasteboard, const std::wstring& text);
// The pasteboard's plain text (UTF-8, else UTF-16 without the terminating
// NULs); empty without one. A promised text is fetched.
std::wstring PasteboardString(klplatform::Pasteboard& pasteboard);
// A copy of files: the file-URL type with one URL per line, and the paths.
void CopyFilesToPasteboard(klplatform::Pasteboard& pasteboard,
                           const std::vector<std::string>& paths);

// "file://" and the path percent-encoded; and back (nullopt for anything
// but an absolute local file URL, or a path holding a control character):
// klplatform's rule (FileUriList.h), for the core's callers.
std::string FileUrlFromPath(const std::string& path);
std::optional<std::string> PathFromFileUrl(const std::string& url);

}  // namespace klhelper
