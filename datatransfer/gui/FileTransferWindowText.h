#pragma once

#include <filesystem>
#include <string>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"

// What the files of the client's file-transfer window
// (FileTransferWindowClient*.cpp) share: translated and converted texts and
// paths joined for the log and the questions.
namespace klgui
{
namespace filetransferwindow
{

inline std::wstring Text(const wchar_t* id)
{
    return TranslateStringID(id);
}

inline std::wstring WideText(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}

// The path joined as the file-system library joins it.
inline std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
    {
        return name;
    }
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace filetransferwindow
}  // namespace klgui
