#include "core/files/HelperFuncs.h"

#include <filesystem>

#include "core/files/StdioFile.h"
#include "core/logging/Logging.h"
#include "core/system/RootUser.h"
#include "core/text/TextConversion.h"
#include "platform/files/PathComponents.h"

namespace klhelper
{
namespace HelperFuncs
{

void WriteToFile(const std::wstring& directory, const std::wstring& fileName,
                 const std::wstring& text)
{
    std::filesystem::path filePath;
    try
    {
        const std::filesystem::path folder(WStringToUtf8(directory));
        if (!std::filesystem::exists(folder))
        {
            std::filesystem::create_directories(folder);
        }
        filePath = klplatform::AppendPathComponent(folder.string(), WStringToUtf8(fileName));
    }
    catch (const std::filesystem::filesystem_error& error)
    {
        LogException(L"HelperFuncs::WriteToFile()", error);
        return;
    }

    // A user's files (the connection logs in the user's log folder) are the
    // user's alone: mode 0600, never through a link.
    const std::uint16_t flags =
        IsRootUser() ? FileOpenBinary : FileOpenBinary | FileOpenOwnNoFollow | FileOpenUserOnly;
    StdioFile file;
    if (!file.Open(Utf8ToWString(filePath.string()), FileOpenAppend, flags))
    {
        Log(L"HelperFuncs::WriteToFile() : Could not open file", LogLevelError);
        return;
    }
    const std::string bytes = WStringToUtf8(text);
    if (!bytes.empty() && !file.Write(bytes))
    {
        Log(L"HelperFuncs::WriteToFile() : Could not write the file", LogLevelError);
    }
    file.Close();
}

}  // namespace HelperFuncs
}  // namespace klhelper
