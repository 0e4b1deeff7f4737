#pragma once

#include <string>

// Where files of the interface go, and facts about files, for the file
// transfer, download and recording code. Any thread, no state.

// The user's downloads folder (UTF-8, no trailing slash).
std::string DownloadPath();
// The product's caches folder of the user; for a process of root, that of
// the user logged in at the console when there is one.
std::string CachesPath();
// `folder`/`name`.`extension` (no extension when it is empty) when no file
// of that name exists; otherwise the first free `name` 2, `name` 3, … with
// the same extension.
std::string AvailableFilePathWithName(const std::string& name, const std::string& extension,
                                      const std::string& folder);
// Marks the file as being written with this fraction (0 to 1) done, in its
// extended attribute "user.com.apple.progress.fractionCompleted" as "%f"
// text, or, at 1, removes the mark. Errors are ignored. (A file manager's
// creation-date convention for files in progress has no counterpart here.)
void ShowProgress(float progress, const std::string& path);

// The extended attribute that ShowProgress keeps.
inline constexpr const char* kProgressAttribute = "user.com.apple.progress.fractionCompleted";
