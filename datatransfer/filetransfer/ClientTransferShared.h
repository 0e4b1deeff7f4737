#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/files/FileManagerHelpers.h"
#include "core/text/TextConversion.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"

// What the files of the client thread (CFileTransferThreadClient*.cpp) share:
// sizes and paths for the log, the partner's find records and path lists.
namespace kldatatransceiver
{
namespace clientthread
{

inline std::wstring SizeText(std::uint64_t size)
{
    return klhelper::CFileManager::FormatFileSize(size, 0, klhelper::CFileManager::kNoDigitLimit,
                                                  1024, false);
}

inline std::wstring WideOf(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}

inline void CopyFindRecord(const klhelper::ByteArrayTuple& bytes, klhelper::WIN32_FIND_DATA& record)
{
    record = klhelper::WIN32_FIND_DATA();
    if (bytes.Length() != 0 && bytes.Data())
    {
        std::memcpy(&record, bytes.Data(), std::min<std::size_t>(bytes.Length(), sizeof(record)));
    }
}

// The partner's names: their kind is the partner's to know.
inline std::wstring PathListOf(const std::vector<std::string>& names)
{
    std::vector<classic::PathListEntry> entries;
    for (const auto& name : names)
    {
        entries.push_back({klhelper::Utf8ToWString(name), false});
    }
    return classic::EncodePathList(entries);
}

}  // namespace clientthread
}  // namespace kldatatransceiver
