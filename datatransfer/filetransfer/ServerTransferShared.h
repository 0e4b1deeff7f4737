#pragma once

#include <string>

#include "core/text/TextConversion.h"

// What the download and the upload of the server thread
// (CFileTransferThreadServerDownload.cpp and ...Upload.cpp) both write:
// paths for the partner and the log.
namespace kldatatransceiver
{
namespace serverthread
{

inline std::wstring PathText(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}

}  // namespace serverthread
}  // namespace kldatatransceiver
