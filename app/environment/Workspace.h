#pragma once

#include <string>

// Opening files with the desktop's default application. Both wait until the
// desktop has been asked; false (and a log line) when that failed.

bool OpenFileWithWorkspace(const std::wstring& path);
// Opens the folder that contains `path`.
bool OpenParentFolderWithWorkspace(const std::wstring& path);
